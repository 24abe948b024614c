/*
 * Hands the command line to RunPagepull and exits with its result.
 */
#include "pagepull/driver.h"

int main(int argc, char** argv) {
    return RunPagepull(argc, argv);
}
