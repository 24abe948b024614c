#include "tabrex/input_batch.h"

#include "platform/dbengine/constants.h"

void StatementBatch::Add(std::string_view statement) {
    // Each statement keeps its ";" before the line end: a line end alone does not part two
    // statements for most data sources.
    text_.append(statement);
    text_ += '\r';
    if (++count_ >= size_) Flush();
}

void StatementBatch::Flush() {
    if (count_ == 0) return;
    std::string text;
    text.swap(text_);
    count_ = 0;
    database_.Execute(text, dbengine::kSqlPassThrough);
    text.clear();
    text_.swap(text);  // keeps the buffer for the next batch
}
