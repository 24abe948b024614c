#pragma once

#include "common/help_page.h"

// Every keyword pagepull reads from its command line, in the order it reads them. An option
// that names none of them is refused before anything is fetched, and "--help" shows each
// one; a new option is added here and to kPagepullOptionHelp.
inline constexpr const char* kPagepullKeywords[] = {
    "v*ersion", "post",        "t*imeout", "u*sername", "p*assword", "mim*e-type",
    "age*nt",   "user-age*nt", "ref*erer", "acc*ept",   "lang*uage", "pr*oxy",
    "fol*llow", "fo*llow",     "q*uiet",   "l*ength",   "sec*ure",   "verb*ose",
};

// What "--help" says of each keyword.
inline constexpr OptionHelp kPagepullOptionHelp[] = {
    {"v*ersion", nullptr, "the version line"},
    {"post", "[FILE]", "POST the file (none or \"-\": standard input)"},
    {"t*imeout", "SECONDS", "the longest wait for the server (20, at least 1)"},
    {"u*sername", "NAME", "the user name for Basic authorisation"},
    {"p*assword", "WORD", "the password for Basic authorisation"},
    {"mim*e-type", "TYPE", "the type of a POST body (a form)"},
    {"age*nt", "TEXT", "the User-Agent sent (Pagepull/2.1)"},
    {"user-age*nt", "TEXT", "the same as /agent"},
    {"ref*erer", "URL", "the Referer sent"},
    {"acc*ept", "TYPES", "the Accept sent (*/*)"},
    {"lang*uage", "TAGS", "the Accept-Language sent (en)"},
    {"pr*oxy", "HOST:PORT", "the proxy to go through (\"-\" or /noproxy: none)"},
    {"fol*llow", nullptr, "the same as /follow"},
    {"fo*llow", nullptr, "follow redirects (on)"},
    {"q*uiet", nullptr, "never ask for credentials, show no progress"},
    {"l*ength", nullptr, "send Content-length with a POST (on)"},
    {"sec*ure", "auto|legacy|modern", "https: SSL then TLS, SSL alone, TLS alone"},
    {"verb*ose", nullptr, "a line on standard error for each connection"},
};
