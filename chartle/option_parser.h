#pragma once

#include <cstdint>

#include "chartle/data/row_splitter.h"
#include "chartle/options/chart_options.h"

enum class ParseOutcome {
    Continue,     // the record is filled; go on to draw
    PagePrinted,  // a help page or the version line was printed: the run ends with 0
};

// One pass of option lookups, in their fixed order, over the arguments registered with SetArgs.
// An argument file (the "args" option, or the first positional argument) runs a second pass
// over its lines. Raises errors 11, 17 and 18, and the font file errors.
ParseOutcome ParseChartOptions(ChartOptions& options);

// Frees the texts that parsing cut out of option values, for callers that parse many command
// lines in one process. Options parsed before must no longer be used.
void ReleaseKeptTexts();

// "colour[:thickness]" (or ";" or ","): an empty colour part keeps the colour; no thickness
// gives `defaultThickness`; a null value (option absent) turns the line off.
void ParseLineSpec(const char* value, uint16_t defaultThickness, uint16_t& thickness,
                   ColourValue& colour);

// Tokens separated by ";", "," or ":": a "%" format, "v"/"h" for the direction, a font name,
// or a colour. Fields not named keep their values.
void ParseFontSpec(const char* value, FontSpec& spec);

// Tokens as for fonts, plus alignment words and the caption text, quoted or not.
void ParseCaptionSpec(const char* value, CaptionSpec& spec);

// Chooses the row splitter, delimiter and quote from the coldelim option's value (or null).
void ParseColumnDelimiter(const char* value, SplitterSettings& settings);
