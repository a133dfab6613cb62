#include "omnixbase/omnixconn/uncpath/uncpath.h"

#include "lib/platform/settings_store.h"

namespace omnix::uncpath {

std::string Get(std::string_view fileName) {
  if (fileName.size() <= 2 || fileName[1] != ':' || fileName[2] != '\\') {
    return std::string(fileName);
  }
  char drive = fileName[0];
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  auto [t, err] =
      platform::ReadStoredText("HKEY_CURRENT_USER", std::string("Network\\") + drive, "RemotePath");
  // A store that cannot be read maps nothing, as a key that cannot be opened.
  if (err || !t.found) return std::string(fileName);
  return t.value + std::string(fileName.substr(2));
}

}  // namespace omnix::uncpath
