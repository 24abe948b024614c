#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "resources/catalogue.h"

// How a program loads and formats its catalogue texts.
struct MessageStyle {
    size_t loadBuffer = 2048;  // texts longer than loadBuffer - 1 characters are cut
    size_t formatLimit = 0;    // longest formatted text; 0 for no limit of its own
};

// Installs the program's catalogue; called once at start-up, before any message is made.
void UseCatalogue(Catalogue catalogue, MessageStyle style = {});

const MessageStyle& CurrentMessageStyle();

// Copies the catalogue text of `number` into `text`; false when there is none.
bool LoadMessage(int32_t number, std::string& text);

// A value for a placeholder: text or a number.
class MessageArg {
  public:
    MessageArg(const char* text) : text_(text ? text : "(null)") {}
    MessageArg(const std::string& text) : text_(text) {}
    MessageArg(std::string_view text) : text_(text) {}
    MessageArg(int number) : number_(number), isNumber_(true) {}
    MessageArg(long number) : number_(number), isNumber_(true) {}
    MessageArg(long long number) : number_(static_cast<long>(number)), isNumber_(true) {}
    MessageArg(unsigned number) : number_(number), isNumber_(true) {}

    // The value as the placeholder prints it.
    std::string Text() const;

  private:
    std::string_view text_;
    long number_ = 0;
    bool isNumber_ = false;
};

// Substitutes `values` in order into the well-formed placeholders of `pattern` ("%s", "%d",
// "%ld", and "%%" for one "%"). Every other "%" prints as it stands, so stray ones in catalogue
// texts never consume values or print garbage; a placeholder without a value prints nothing.
// The result is cut to `capacity` - 1 characters.
std::string FormatMessageText(std::string_view pattern, std::span<const MessageArg> values,
                              size_t capacity);
