#pragma once

#include <optional>
#include <string>

// The run's process-wide settings: filled by the driver from the settings store, the
// browsers' proxy keys, the environment and the options; read by the URL, proxy and
// exchange code.
struct PagepullSettings {
    float timeout = 20;

    std::string httpProxy;   // host[:port]
    std::string httpsProxy;  // host[:port]
    int proxyUse = -2;       // -2 until a setting decides it, then 0 or 1
    std::string bypassList;  // names separated by ",", ";" or line feeds

    std::optional<std::string> mimeType;
    std::optional<std::string> userAgent = "Pagepull/2.1";
    std::optional<std::string> referer;
    std::optional<std::string> accept = "*/*";
    std::optional<std::string> language = "en";

    bool follow = true;
    std::string secureProtocols = "auto";  // "legacy", "modern" or "auto", any case
    std::string trustedRoots;              // a PEM or DER file; empty: the built-in roots
    bool verbose = false;
};

// The one settings record of the run.
PagepullSettings& Settings();

// With /verbose, writes "pagepull: " and the line to standard error.
void ReportVerbose(const std::string& line);
