// The UNC form of a path on a mapped network drive: "N:\e\a.omnix" with
// drive N mapped to "\\srv\share" becomes "\\srv\share\e\a.omnix". The
// mappings are read from the settings store (key "Network\<drive>", value
// "RemotePath" under HKEY_CURRENT_USER); any other name stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace omnix::uncpath {

std::string Get(std::string_view fileName);

}  // namespace omnix::uncpath
