/*
 * Maps pagepull's message numbers to printf-style texts in a table private to this file, which one
 * function hands out. The numbers belong to this program alone: 2 is a host name error here, but
 * the usage text in hivewand's table.
 */
#include "resources/pagepull_catalogue.h"

namespace {

// Arguments must follow the order and type of the placeholders: 65 takes the host, the bytes
// received and the bytes expected, as in "after 512 of 2048 bytes". Texts 21 and 32 are ordinary
// literals because their \n must become a line break; a raw string would print the backslash and
// the n.
const CatalogueEntry kEntries[] = {
    {2, R"(Error resolving host name '%s'.)"},
    {3, R"(Error connecting to host '%s'.)"},
    {4, R"(Error sending request string to socket.)"},
    {5, R"(Error receving data from socket.)"},
    {15, R"(Error writing data to socket.)"},
    {19, R"(Unknown option '%s'.)"},
    {21,
     "USAGE: pagepull url path\n"
     "        /post=file /user=user /pass=password /mime=mime /proxy=proxy /quiet"},
    {23, R"(Error initializing socket layer.)"},
    {31, R"(Authorization failed '%s'.)"},
    {32, "HTTP %d %s.\nReported by '%s'."},
    {33, R"(URL '%s'. No address specified.)"},
    {34, R"(URL '%s'. Only HTTP is supported.)"},
    {35, R"(URL '%s'. Port must be a positive integer, or empty.)"},
    {36, R"(Host '%s' responded without an HTTP status line.)"},
    {37, R"(Host '%s' did not reply.)"},
    {38, R"(Host '%s' redirected more than 20 times in a row.)"},
    {39, R"(Host '%s' sent a response head that is too long.)"},
    {40, R"(URL '%s' is too long.)"},
    {42, R"(Cannot write to file '%s'.)"},
    {43, R"(Cannot read from file '%s'.)"},
    {44, R"(POST data from '%s' is longer than %ld bytes.)"},
    {45, R"(Cannot store POST data from '%s' in '%s': %s.)"},
    {51, R"(Error connecting to proxy '%s'.)"},
    {52, R"(Error requesting proxy connection on %s.)"},
    {53, R"(Pagepull - A quick command-line web tool. Version 2.1 build 48)"},
    {60, R"(TLS connection to '%s' failed: %s.)"},
    {61, R"(Certificate of '%s' failed verification: %s.)"},
    {62, R"(Certificate of '%s' does not name that host: %s.)"},
    {63, R"(Host '%s' offers no TLS version from 1.2 on: %s.)"},
    {64, R"(Secure protocols '%s' unknown: use legacy, modern or auto.)"},
    {65, R"(Host '%s' closed the connection after %ld of %ld bytes.)"},
    {70, R"(Cannot read trusted roots from '%s': %s.)"},
};

}  // namespace

// The array converts to a Catalogue on return; it has static storage, so its entries outlive any
// caller.
Catalogue PagepullCatalogue() {
    return kEntries;
}
