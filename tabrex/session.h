#pragma once

#include <cstdint>
#include <memory>

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine.h"

// The engine objects and the flags the driver keeps beside the settings. They live until the
// process ends.
struct EngineSession {
    std::unique_ptr<dbengine::Engine> engine;
    dbengine::Workspace* workspace = nullptr;
    std::unique_ptr<dbengine::Database> database;
    bool odbcTarget = false;  // opened through an ODBC connect string
    int32_t odbcSyntax =
        0;                  // 1: "odbc" or "bu*lk"; 2: for one transfer, after a pass-through retry
    int32_t batchSize = 0;  // statements per batch ("bu*lk"); 0 sends them one at a time
};

EngineSession& Session();
