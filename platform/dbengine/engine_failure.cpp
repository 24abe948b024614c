/*
 * Throws engine errors by number: 3024 becomes code 0x800A0BD0.
 */
#include "platform/dbengine/engine_failure.h"

namespace dbengine {

void Fail(int32_t jetNumber, std::string description) {
    throw EngineFailure(FailureCode(jetNumber), std::move(description));
}

}  // namespace dbengine
