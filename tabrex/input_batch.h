#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dbengine/database.h"

// Statements sent to the data source `size` at a time, each on its own line, as one
// pass-through text. A text that was sent is gone from the batch even when it failed, so no
// statement is ever sent twice.
class StatementBatch {
  public:
    StatementBatch(dbengine::Database& database, int32_t size) : database_(database), size_(size) {}

    // `statement` ends with ";"; a carriage return follows it.
    void Add(std::string_view statement);
    // Sends what is pending.
    void Flush();

  private:
    dbengine::Database& database_;
    int32_t size_;
    int32_t count_ = 0;
    std::string text_;
};
