#pragma once

#include <string>

#include "platform/registry/registry.h"

enum DialogResult { kDialogOk = 1, kDialogCancel = 2 };

// The longest user name or password taken from the prompt.
inline constexpr size_t kMaxCredentialLength = 31;

// Asks on the terminal for a user name (offering `user`) and a password. On OK both strings
// hold what was typed and the user name is stored as "DefaultUsername" under `settingsKey`.
// Sixty seconds without a key press, Escape, Ctrl-C, the end of input, or no terminal at all
// give Cancel and change nothing.
//
// Test hook: the environment variable PAGEPULL_PROMPT_TIMEOUT (seconds) shortens the wait, so
// tests need not sit through the full minute.
int CredentialsDialog(const registry::Key& settingsKey, std::string& user, std::string& password);
