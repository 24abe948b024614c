#pragma once

// Every keyword tabrex reads from its command line, wherever it reads it: the driver, the
// format options and the commands. Kept in one list so that a mistyped option is refused
// before anything is opened; a new option is added here too.
inline constexpr const char* kTabrexKeywords[] = {
    "?",           "h*elp",        "v*ersion",   "odbc",          "bu*lk",        "v*alidate",
    "ig*nore",     "d*atabase",    "tx*ns",      "tr*ansactions", "us*ername",    "pas*sword",
    "m*ultidelim", "log*file",     "q*uery",     "s*ql",          "a*ppend",      "o*utputfile",
    "in*putfile",  "tab*le",       "r*ename",    "link",          "par*ameters",  "f*ormat",
    "fix*ed",      "pad*char",     "r*owdelim",  "c*oldelim",     "str*ingdelim", "tail*delim",
    "upd*ate",     "syn*chronize", "ti*mestamp", "n*ames",        "cr*eate",
};
