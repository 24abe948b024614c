#include "platform/registry/regfile/reg_input.h"

#include <cerrno>

#include "platform/registry/hive/hive_text.h"

namespace registry::regfile {
namespace {

constexpr size_t kBlock = 65536;

// Windows-1252 from 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

}  // namespace

bool IsUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
        unsigned char first = byte(0);
        size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (first < 0x80) {
            ++at;
            continue;
        } else if (first >= 0xc2 && first <= 0xdf) {
            length = 2;
        } else if (first >= 0xe0 && first <= 0xef) {
            length = 3;
            if (first == 0xe0) low = 0xa0;
            if (first == 0xed) high = 0x9f;
        } else if (first >= 0xf0 && first <= 0xf4) {
            length = 4;
            if (first == 0xf0) low = 0x90;
            if (first == 0xf4) high = 0x8f;
        } else {
            return false;
        }
        if (text.size() - at < length) return false;
        for (size_t i = 1; i < length; ++i) {
            unsigned char next = byte(i);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return false;
        }
        at += length;
    }
    return true;
}

std::string TextFromWindows1252(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        units += byte >= 0x80 && byte < 0xa0 ? kHighControls[byte - 0x80] : char16_t{byte};
    }
    return hive::TextFromUtf16(hive::UnitsToUtf16(units));
}

bool RegInput::Fill() {
    if (error_ != 0 || std::feof(in_)) return false;
    buffer_.erase(0, at_);
    at_ = 0;
    size_t old = buffer_.size();
    buffer_.resize(old + kBlock);
    size_t got = std::fread(buffer_.data() + old, 1, kBlock, in_);
    buffer_.resize(old + got);
    if (std::ferror(in_)) error_ = errno != 0 ? errno : EIO;
    return got > 0;
}

void RegInput::Decode(std::string_view raw, std::string& line) {
    switch (encoding_) {
        case Encoding::Utf16:
            line = hive::TextFromUtf16(raw);
            return;
        case Encoding::Utf8:
            if (validUtf8_ && !IsUtf8(raw)) validUtf8_ = false;
            line.assign(raw);
            return;
        case Encoding::Windows1252:
            line = TextFromWindows1252(raw);
            return;
    }
}

void RegInput::TakeLine(size_t end, size_t unit, std::string& line) {
    std::string_view raw(buffer_.data() + at_, end - at_);
    if (raw.size() >= unit && raw[raw.size() - unit] == '\r' && (unit == 1 || raw.back() == '\0')) {
        raw.remove_suffix(unit);
    }
    Decode(raw, line);
    ++lineNumber_;
}

bool RegInput::Next(std::string& line) {
    if (!started_) {
        started_ = true;
        while (buffer_.size() < 3 && Fill()) {
        }
        if (buffer_.starts_with("\xff\xfe")) {
            encoding_ = Encoding::Utf16;
            at_ = 2;
        } else if (buffer_.starts_with("\xef\xbb\xbf")) {
            encoding_ = Encoding::Utf8;
            at_ = 3;
        }
    }
    size_t unit = encoding_ == Encoding::Utf16 ? 2 : 1;
    size_t scan = at_;
    for (;;) {
        size_t end = scan;
        if (unit == 1) {
            end = buffer_.find('\n', scan);
        } else {
            for (end = scan; end + 1 < buffer_.size(); end += 2) {
                if (buffer_[end] == '\n' && buffer_[end + 1] == '\0') break;
            }
            if (end + 1 >= buffer_.size()) end = std::string::npos;
        }
        if (end != std::string::npos) {
            TakeLine(end, unit, line);
            at_ = end + unit;
            return true;
        }
        scan = buffer_.size() - (buffer_.size() - at_) % unit;
        if (buffer_.size() - at_ > kMaxLineBytes) {
            error_ = EOVERFLOW;
            return false;
        }
        size_t before = at_;
        if (!Fill()) break;
        scan -= before;
    }
    if (error_ != 0) return false;
    if (at_ == buffer_.size()) return false;
    if ((buffer_.size() - at_) % unit != 0) {
        error_ = EBADMSG;
        return false;
    }
    // A last line without a line end.
    TakeLine(buffer_.size(), unit, line);
    at_ = buffer_.size();
    return true;
}

}  // namespace registry::regfile
