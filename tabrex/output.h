#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dbengine/recordset.h"
#include "platform/dbengine/variant.h"
#include "tabrex/commands.h"

// Opens the recordset of the query setting: a stored query with the parameter values, a table,
// or an SQL text; read-only gives a forward-only snapshot, else an updatable dynaset. A failure
// is raised with `number` and the shortened query in front.
std::unique_ptr<dbengine::Recordset> OpenSource(int32_t number, bool readOnly);

// The names row (when names are on) and every row of the recordset, through the format hooks.
void WriteRecordset(FILE* out, dbengine::Recordset& recordset);

// The text of one value: null for a null or empty value, which writes nothing. Texts give
// their bytes as stored; other values the engine's text form, built in `scratch` (numbers in
// the C locale, booleans -1 and 0, dates as 2026-12-22 10:30:00).
const std::string* ValueText(const dbengine::Variant& value, std::string& scratch);
