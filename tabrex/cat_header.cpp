#include "tabrex/cat_header.h"

#include "tabrex/formats/escapes.h"
#include "tabrex/settings.h"

namespace {

struct WrittenHeader {
    char rowDelim = '\n';
    char colDelim = ',';
    char stringDelim = '"';
    bool tailDelim = false;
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

// One delimiter as a header value: \n for a line feed, \11 for a tab, ...
void AddDelimiter(std::string& header, std::string_view key, char delimiter) {
    header += key;
    EncodeEscapesTo(&delimiter, 1, '\r', '\n', '\\', header);
    header += "\r\n";
}

}  // namespace

void WriteCatHeader(FILE* out, std::string_view sectionName) {
    const TransferSettings& settings = Settings();
    WrittenHeader& written = Written();
    std::string header;
    AddLine(header, "INPUT");
    AddLine(header, "MULTIDELIM=" + settings.outputDelim);
    if (settings.format == FormatKind::kEscaped) AddLine(header, "FORMAT=ESC");
    if (settings.format == FormatKind::kFixed) AddLine(header, "FORMAT=FIXED");
    if (settings.rowDelim != written.rowDelim) {
        AddDelimiter(header, "ROWDELIM=", settings.rowDelim);
        written.rowDelim = settings.rowDelim;
    }
    if (settings.colDelim != written.colDelim) {
        AddDelimiter(header, "COLDELIM=", settings.colDelim);
        written.colDelim = settings.colDelim;
    }
    if (settings.stringDelim != written.stringDelim) {
        AddDelimiter(header, "STRINGDELIM=", settings.stringDelim);
        written.stringDelim = settings.stringDelim;
    }
    if (settings.tailDelim != written.tailDelim) {
        AddLine(header, settings.tailDelim ? "TAILDELIM=1" : "TAILDELIM=0");
        written.tailDelim = settings.tailDelim;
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
    if (header == written.options) {
        header = "INPUT\r\n";
    } else {
        written.options = header;
    }
    AddLine(header, "QUERY=" + std::string(sectionName));
    header += "\r\n";
    std::fwrite(header.data(), 1, header.size(), out);
}
