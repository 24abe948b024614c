/*
 * Hands the command line to RunChartle and returns its result as exit status.
 */
#include "chartle/driver.h"

int main(int argc, char** argv) {
    return RunChartle(argc, argv);
}
