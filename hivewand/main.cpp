/*
 * Passes the command line on and makes RunHivewand's result the exit code.
 */
#include "hivewand/driver.h"

int main(int argc, char** argv) {
    return RunHivewand(argc, argv);
}
