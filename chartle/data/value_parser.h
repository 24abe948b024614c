#pragma once

#include <memory>
#include <string>
#include <vector>

enum class ParserKind { Numeric = 2, Date = 3, Text = 4 };

// Turns a column's cells into doubles and its values back into label text.
class ValueParser {
  public:
    virtual ~ValueParser() = default;
    virtual ParserKind Kind() const = 0;
    virtual double Parse(const std::string& text) = 0;
    virtual std::string Format(double value) const = 0;

    // The label format; empty means the kind's default. Numbers take a printf pattern with one
    // conversion, dates a strftime pattern.
    std::string format;
};

// Numbers, as value x scale + offset; "%g" without a format.
class NumericParser : public ValueParser {
  public:
    ParserKind Kind() const override { return ParserKind::Numeric; }
    double Parse(const std::string& text) override;
    std::string Format(double value) const override;

    double scale = 1;
    double offset = 0;
};

// Seconds since 1970, or -1 for a cell that is no date. Without a format a label shows the
// date ("%x"), the time of day when it has one ("%X"), or both ("%c") from the year 2100 on.
class DateParser : public ValueParser {
  public:
    ParserKind Kind() const override { return ParserKind::Date; }
    double Parse(const std::string& text) override;
    std::string Format(double value) const override;
};

// Each cell stands for itself: its value is its position in the column's list of texts.
class TextParser : public ValueParser {
  public:
    ParserKind Kind() const override { return ParserKind::Text; }
    double Parse(const std::string& text) override;
    std::string Format(double value) const override;

    std::vector<std::string> texts;
};

// A date label: `seconds` in local time through the strftime `pattern`.
std::string FormatDate(double seconds, const std::string& pattern);

// A cell read as a number: an optional leading "$", a decimal number, and thousands groups
// after commas (1,234,567 is 1234567). `used` receives how many characters were read, `money`
// whether a "$" led. An empty or unreadable text is 0.
double ParseNumber(const std::string& text, size_t* used = nullptr, bool* money = nullptr);
