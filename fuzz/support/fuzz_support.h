#pragma once

#include <string>

// What every fuzz target shares (linked into each by quartet_fuzz_target): the program's own
// output discarded while libFuzzer and the sanitizers report on a saved copy of standard
// error, the leak suppressions the targets need, and scratch space under $TMPDIR.

// A target's set-up before the first input, where it needs one (a weak symbol: define it in
// the target).
extern "C" void FuzzSetUp();

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when the process
// ends.
std::string FuzzScratchDir(const std::string& name);
