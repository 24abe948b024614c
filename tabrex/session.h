#pragma once

#include <cstdint>
#include <memory>

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine.h"

// What EngineSession::odbcSyntax holds: off; on for the run ("odbc", "bu*lk"); on for the
// current transfer only, after a pass-through retry.
enum OdbcSyntax : int32_t { kOdbcSyntaxOff = 0, kOdbcSyntaxOn = 1, kOdbcSyntaxThisTransfer = 2 };

// The engine objects and the flags the driver keeps beside the settings. They live until the
// process ends.
struct EngineSession {
    std::unique_ptr<dbengine::Engine> engine;
    dbengine::Workspace* workspace = nullptr;
    std::unique_ptr<dbengine::Database> database;
    bool odbcTarget = false;  // opened through an ODBC connect string
    int32_t odbcSyntax = kOdbcSyntaxOff;
    int32_t batchSize = 0;  // statements per batch ("bu*lk"); 0 sends them one at a time
};

EngineSession& Session();
