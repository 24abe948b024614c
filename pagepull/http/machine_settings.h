#pragma once

#include <string>

#include "platform/registry/registry.h"

inline constexpr char kSettingsKeyPath[] = "Software\\Brimwell\\Pagepull";

// Fills Settings() from the tool's own key (when open), then, while the proxy use flag is
// still unset, from the Netscape and Internet Explorer keys of the current user and from the
// http_proxy, https_proxy and no_proxy environment variables; a flag still unset ends as 0.
// Changes to the "DefaultPath" folder when one is set. Returns the "DefaultUsername" value.
std::string ReadMachineSettings(const registry::Key& settingsKey);
