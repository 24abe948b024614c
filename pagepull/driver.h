#pragma once

// The whole pagepull run: settings, options, the fetch and authorisation loop, the outcome
// record. Returns the exit code.
int RunPagepull(int argc, char** argv);
