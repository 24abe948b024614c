#include "common/crc_exception.h"
#include "common/top_level.h"
#include "tabrex/commands.h"

// The input and output commands land separately; until then they end the run as a failure.
void RunInput() {
    throw MakeError(kUnknownErrorNumber);
}

void RunOutput() {
    throw MakeError(kUnknownErrorNumber);
}
