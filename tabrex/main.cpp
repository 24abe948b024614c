/*
 * Passes the command line to TabrexMain and returns its result.
 */
#include "tabrex/driver.h"

int main(int argc, char** argv) {
    return TabrexMain(argc, argv);
}
