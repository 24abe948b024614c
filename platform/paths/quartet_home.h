#pragma once

#include <string>

// The folder that holds Quartet's state (the settings store, the secure channel's files):
// $QUARTET_HOME when set; otherwise /var/lib/quartet for root and
// ${XDG_DATA_HOME:-$HOME/.local/share}/quartet for other users.
std::string QuartetHome();

// Creates the home folder (and its parents) when missing; mode 0700 for a user's own home.
// Returns 0 or an errno code.
int EnsureQuartetHome();

// The folder for a run's temporary files: $TMPDIR when set, else the home's "tmp" folder,
// created (mode 0700) when missing. Returns 0 or an errno code.
int TemporaryFolder(std::string& folder);
