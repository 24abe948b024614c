#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The lines of a .reg file as UTF-8 text. The first bytes tell the encoding: FF FE is
// UTF-16LE, EF BB BF UTF-8; any other file is 8-bit text, read as the caller says.
namespace registry::regfile {

enum class Encoding { Utf16, Utf8, Windows1252 };

// Longest line taken, in the file's own bytes: a longer one is no .reg file (and would
// otherwise cost memory without bound).
constexpr size_t kMaxLineBytes = size_t{256} << 20;

class RegInput {
  public:
    // `eightBit` is how 8-bit text without a UTF-8 mark is read (Utf8 or Windows1252).
    RegInput(FILE* in, Encoding eightBit) : in_(in), encoding_(eightBit) {}

    // The next line, without its line end (LF or CR LF) and without the byte order mark;
    // false at the end of the input or when reading failed (error()).
    bool Next(std::string& line);

    // The number of the line Next gave last, from 1.
    size_t lineNumber() const { return lineNumber_; }
    Encoding encoding() const { return encoding_; }
    // Whether the 8-bit text read so far is UTF-8.
    bool validUtf8() const { return validUtf8_; }
    // 0; an errno code of the read; EBADMSG for UTF-16 cut in half a unit; EOVERFLOW for a
    // line over kMaxLineBytes.
    int error() const { return error_; }

  private:
    bool Fill();
    void Decode(std::string_view raw, std::string& line);
    // Decodes the text from at_ to `end` as the next line, without a trailing CR.
    void TakeLine(size_t end, size_t unit, std::string& line);

    FILE* in_;
    Encoding encoding_;
    bool started_ = false;
    bool validUtf8_ = true;
    int error_ = 0;
    size_t lineNumber_ = 0;
    std::string buffer_;
    size_t at_ = 0;
};

// Whether `text` is UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(std::string_view text);

// Windows-1252 text as UTF-8; the five bytes it leaves undefined stand for the control
// characters of the same number.
std::string TextFromWindows1252(std::string_view text);

}  // namespace registry::regfile
