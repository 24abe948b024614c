/*
 * Turns failures of different kinds into numbered CRCException messages, so that callers can log
 * them and derive an exit code in one way.
 */
#include "tabrex/engine_error.h"

#include <string>

#include "common/top_level.h"

CRCException* EngineError(int32_t code, const std::string& description) {
    if (code == dbengine::kEngineNotRegistered) {
        return MakeError(200, static_cast<long>(code),
                         "DAO not installed/registered on this machine.");
    }
    return MakeError(200, static_cast<long>(code), description);
}

CRCException* EngineError(const dbengine::EngineFailure& failure) {
    return EngineError(failure.code(), failure.description());
}

CRCException* WrapErrorWith(CRCException* error, int32_t number,
                            std::initializer_list<MessageArg> values) {
    const int32_t keptNumber = error->number;
    std::string kept = std::move(error->message);
    CRCException* front = MakeErrorWith(number, values);
    front->message += kept;
    // The cause's number wins: 56 put in front of 200 shows both texts in that order but still
    // reports 200.
    front->number = keptNumber;
    return front;
}

CaughtFailure CatchFailure() {
    try {
        // Rethrows the exception being handled to sort it by type; with none being handled, this
        // ends the program.
        throw;
    } catch (CRCException* error) {
        return {error, error->number, false};
    } catch (const dbengine::EngineFailure& failure) {
        return {EngineError(failure), failure.code(), false};
    } catch (...) {
        return {MakeError(kUnknownErrorNumber), kUnknownErrorNumber, true};
    }
}
