#pragma once

enum class ImageFormat { kGif, kPng, kSvg };

struct OutputFormat {
    ImageFormat format;
    const char* name;
    const char* suffix;  // of the output names that choose it (any case); null for the default
};

// The formats chartle writes, the default first.
inline constexpr OutputFormat kOutputFormats[] = {
    {ImageFormat::kGif, "GIF", nullptr},
    {ImageFormat::kPng, "PNG", ".png"},
    {ImageFormat::kSvg, "SVG", ".svg"},
};

// The format whose suffix ends the output name, else the default (also for standard output).
ImageFormat FormatForOutput(const char* path);
