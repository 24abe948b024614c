#pragma once

#include <string>
#include <string_view>

// A query text cut for a message: longer than 32 characters, it ends with "..." at the first
// white space at or after position 29 (or at its end).
std::string ShortenForMessage(std::string query);

// The lower-cased table name after " from " in a query (with its brackets when bracketed), or
// the query unchanged when it has no " from ". "select * from Groups where id=1" gives "groups".
std::string TableNameOf(std::string_view query);
