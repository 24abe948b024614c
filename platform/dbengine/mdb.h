#pragma once

// mdbtools.h includes glib.h inside its extern "C" block, which C++ headers that glib pulls in
// do not survive; glib included first is skipped there by its guard.
#include <glib.h>
#include <mdbsql.h>
#include <mdbtools.h>
