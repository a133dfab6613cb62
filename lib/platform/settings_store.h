// The settings store: what the system keeps in the Windows registry on its
// original platform, here a JSON file under the user's configuration folder
// with the same root names, key paths and value names:
//
//   {"HKEY_CURRENT_USER": {"Network\\N": {"RemotePath": "\\\\srv\\share"}}}
//
// Key paths and value names match without regard to letter case, as the
// registry's do. Only reading of text values is offered so far.
#pragma once

#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::platform {

// The file the store is kept in: $XDG_CONFIG_HOME/omnix/settings-store.json,
// or ~/.config/omnix/settings-store.json; a path set with
// SetSettingsStorePath replaces it (tests, other users).
std::string SettingsStorePath();
void SetSettingsStorePath(std::string path);

// A text value.
struct StoredText {
  std::string value;   // the text, when found
  bool found = false;  // whether key and value exist
};

// Reads the text value under root and key. A missing file, key or value is
// not found and no error; a file that cannot be read or parsed, or a value
// that is no text, is an error.
errors::Result<StoredText> ReadStoredText(std::string_view root, std::string_view key,
                                          std::string_view valueName);

}  // namespace omnix::platform
