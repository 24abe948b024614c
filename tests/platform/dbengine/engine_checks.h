#pragma once

#include <functional>
#include <string>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {

// The engine failure number an action throws; 0 when it succeeds.
inline int32_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EngineFailure& failure) {
        return failure.number();
    }
    return 0;
}

// Every row left in the recordset, fetched `perFetch` rows at a time: "a,b;c,d;".
inline std::string Texts(Recordset& rs, int32_t perFetch = 2) {
    std::string out;
    RowBlock block;
    while (rs.GetRows(perFetch, block) > 0) {
        for (int32_t r = 0; r < block.rows; ++r) {
            for (int32_t f = 0; f < block.fields; ++f) {
                out += (f ? "," : "") + VariantText(block.at(f, r));
            }
            out += ";";
        }
    }
    return out;
}

}  // namespace dbengine
