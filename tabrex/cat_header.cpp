#include "tabrex/cat_header.h"

#include "tabrex/formats/escapes.h"
#include "tabrex/settings/settings.h"

namespace {

struct WrittenHeader {
    char rowDelim = '\n';
    char colDelim = ',';
    char stringDelim = '"';
    bool tailDelim = false;
    bool names = true;
    std::string options;  // the previous header up to its query line
};

WrittenHeader& Written() {
    static WrittenHeader written;
    return written;
}

void AddLine(std::string& header, std::string_view line) {
    header += line;
    header += "\r\n";
}

// One delimiter as a header value: \n for a line feed, \11 for a tab, \r for a carriage
// return, \; for a semicolon: coded as the reader decodes option values, so that every
// character reads back (";" would end the value, a bare carriage return would be dropped).
void AddDelimiter(std::string& header, std::string_view key, char delimiter) {
    header += key;
    EncodeEscapesTo(&delimiter, 1, ';', '\n', '\\', header);
    header += "\r\n";
}

}  // namespace

void WriteCatHeader(FILE* out, std::string_view sectionName) {
    const TransferSettings& settings = Settings();
    WrittenHeader& written = Written();
    std::string header;
    AddLine(header, "INPUT");
    // A delimiter that begins with a line feed is written "\n...", as the reader takes it.
    const std::string& delimiter = settings.outputDelim;
    AddLine(header, "MULTIDELIM=" + (!delimiter.empty() && delimiter[0] == '\n'
                                         ? "\\n" + delimiter.substr(1)
                                         : delimiter));
    if (settings.format == FormatKind::kEscaped) AddLine(header, "FORMAT=ESC");
    if (settings.format == FormatKind::kFixed) {
        AddLine(header, "FORMAT=FIXED");
        // The reader needs the columns, and the pad when it is not a blank.
        if (settings.fixedSpec) AddLine(header, "FIXED=" + *settings.fixedSpec);
        if (settings.padChar != ' ') AddDelimiter(header, "PADCHAR=", settings.padChar);
    }
    if (settings.rowDelim != written.rowDelim) {
        AddDelimiter(header, "ROWDELIM=", settings.rowDelim);
        written.rowDelim = settings.rowDelim;
    }
    if (settings.colDelim != written.colDelim) {
        AddDelimiter(header, "COLDELIM=", settings.colDelim);
        written.colDelim = settings.colDelim;
    }
    // Only csv has a string delimiter; the reader refuses one for the other formats.
    const bool quoted =
        settings.format != FormatKind::kEscaped && settings.format != FormatKind::kFixed;
    if (quoted && settings.stringDelim != written.stringDelim) {
        AddDelimiter(header, "STRINGDELIM=", settings.stringDelim);
        written.stringDelim = settings.stringDelim;
    }
    if (settings.tailDelim != written.tailDelim) {
        AddLine(header, settings.tailDelim ? "TAILDELIM=1" : "TAILDELIM=0");
        written.tailDelim = settings.tailDelim;
    }
    // Whether a names row leads the section: the reader assumes one in csv and escaped text.
    // A fixed section starts without one; when every column has a name its first line is one.
    const bool names = settings.names != 0;
    if (settings.format == FormatKind::kFixed) {
        const bool allNamed =
            settings.fixedColumns.allNamed && !settings.fixedColumns.columns.empty();
        if (names && !allNamed) AddLine(header, "NAMES");
        written.names = names || allNamed;
    } else if (names != written.names) {
        AddLine(header, names ? "NAMES" : "NONAMES");
        written.names = names;
    }
    if (settings.synchronize) AddLine(header, "SYNCHRONIZE");
    if (!settings.updateList) {
        AddLine(header, "NOUPDATE");
    } else if (settings.updateList->empty()) {
        AddLine(header, "UPDATE");
    } else {
        AddLine(header, "UPDATE=" + *settings.updateList);
    }
    if (!settings.timestampField.empty()) {
        AddLine(header, settings.timestampField == "timestamp"
                            ? std::string("TIMESTAMP")
                            : "TIMESTAMP=" + settings.timestampField);
    }
    // The reader guesses the format of each section anew, so a header naming one stays whole.
    const bool namesFormat =
        settings.format == FormatKind::kEscaped || settings.format == FormatKind::kFixed;
    if (header == written.options && !namesFormat) {
        header = "INPUT\r\n";
    } else {
        written.options = header;
    }
    AddLine(header, "QUERY=" + std::string(sectionName));
    header += "\r\n";
    std::fwrite(header.data(), 1, header.size(), out);
}
