#pragma once

#include <string>
#include <string_view>
#include <vector>

// A query text cut for a message: longer than 32 characters, it ends with "..." at the first
// white space at or after position 29 (or at its end).
std::string ShortenForMessage(std::string query);

// The lower-cased table name after " from " in a query (with its brackets when bracketed), or
// the query unchanged when it has no " from ". "select * from Groups where id=1" gives "groups".
std::string TableNameOf(std::string_view query);

// The queries of a query list: split at each ";" outside quoted literals ('...'), quoted names
// ("...") and bracketed names ([...]), with the escapes of option values ("\;" is a ";" that
// never splits). What follows a last ";" is no query when it is only white space.
std::vector<std::string> SplitQueryList(std::string_view text);
