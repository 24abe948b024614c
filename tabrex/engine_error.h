#pragma once

#include <cstdint>

#include "common/crc_exception.h"
#include "platform/dbengine/engine_failure.h"

// Message 200 for an engine failure: "DAO#<code>, <description>" with the signed code.
CRCException* EngineError(const dbengine::EngineFailure& failure);
CRCException* EngineError(int32_t code, const std::string& description);

// Puts message `number` with `values` in front of the error's message; the error keeps its
// own number.
CRCException* WrapErrorWith(CRCException* error, int32_t number,
                            std::initializer_list<MessageArg> values);

template <class... Values>
CRCException* WrapError(CRCException* error, int32_t number, const Values&... values) {
    return WrapErrorWith(error, number, {MessageArg(values)...});
}

// What the failure being handled comes to (call it inside a catch block): a raised error as it
// is, with its number for the exit code; an engine failure as message 200, with the engine's
// code; anything else as 999, marked `unknown`.
struct CaughtFailure {
    CRCException* error;
    int32_t exitCode;
    bool unknown;
};
CaughtFailure CatchFailure();
