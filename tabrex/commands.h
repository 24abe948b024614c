#pragma once

// The three commands, each reading its own options from what the driver left.
void RunInput();
void RunOutput();
void RunSql();
