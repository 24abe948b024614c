// The dialect translator and the date reader take text from users and input files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_sql.h"
#include "platform/dbengine/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int mode = 0; mode < 3; ++mode) {
        dbengine::TranslateOptions options;
        options.target = mode == 1 ? dbengine::SqlTarget::kOdbc : dbengine::SqlTarget::kSqlite;
        options.extractLiterals = mode == 2;
        options.implicitNames = {"p1", "x y"};
        try {
            dbengine::TranslatedSql out = dbengine::TranslateSql(text, options);
            size_t markers = 0;
            for (char c : out.text) markers += c == '?';
            // Every binding is a marker; a marker may also have been in the text already.
            if (out.bindings.size() > markers) __builtin_trap();
            for (const dbengine::Binding& binding : out.bindings) {
                if (binding.parameter >= static_cast<int>(out.parameters.size())) __builtin_trap();
            }
        } catch (const dbengine::EngineFailure&) {
        }
    }
    double date = 0;
    if (dbengine::ParseDate(text, date)) {
        // What is read back from a date's text form is that date.
        std::string form = dbengine::DateText(date);
        double again = 0;
        if (!dbengine::ParseDate(form, again) || dbengine::DateText(again) != form)
            __builtin_trap();
    }
    return 0;
}
