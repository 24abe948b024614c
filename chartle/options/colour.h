#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Red in bits 0-7, green in 8-15, blue in 16-23; kTransparent stands for no colour.
using ColourValue = int32_t;

inline constexpr ColourValue kTransparent = 0x1000000;
inline constexpr ColourValue kBlack = 0x000000;
inline constexpr ColourValue kWhite = 0xFFFFFF;

// A colour name (by its first letters, any case) or a number with base prefixes; anything
// else is black.
ColourValue ParseColour(const char* text);

// Fill pattern states of a series, in the order the cycle moves through them.
inline constexpr int kPatternSolid = 1;
inline constexpr int kPatternDashed = 2;
inline constexpr int kPatternDotted = 3;
inline constexpr int kPatternDashDot = 4;

// The series colours of a run. When the list is used up it starts again with the next pattern,
// so later series stay distinguishable.
struct ColourCycle {
    std::vector<ColourValue> list = DefaultColourList();
    size_t position = 0;
    int patternState = kPatternSolid;

    static std::vector<ColourValue> DefaultColourList();
};

// The run's one colour cycle.
ColourCycle& TheColourCycle();

// Replaces the cycle's list from a file of colours (one a line) or from a list separated by
// "," or ";". A value that yields no colour keeps the list as it is.
void ParseColourList(const char* value);

// The next series colour and its pattern state.
void NextColour(ColourValue& colour, int& patternState);
