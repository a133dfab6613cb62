#include <algorithm>
#include <filesystem>
#include <system_error>

#include "serial/serial.h"

namespace omnix::serial {

namespace fs = std::filesystem;

errors::Result<std::vector<std::string>> GetPortsList(std::string_view classDir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fs::path(classDir), ec);
  if (ec == std::errc::no_such_file_or_directory) return {names, nullptr};
  if (ec) return {{}, NewPortError(ErrorEnumeratingPorts)};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    std::error_code ignore;
    // Virtual terminals, pseudo-terminals and the console have no device link.
    if (!fs::exists(entry / "device", ignore)) continue;
    // A port no driver claims cannot be opened.
    if (!fs::exists(entry / "device" / "driver", ignore)) continue;
    // The legacy 8250 driver registers placeholder ports (ttyS0 to ttyS31)
    // whether or not a UART is there; they all hang off its platform device.
    const fs::path target = fs::read_symlink(entry / "device", ignore);
    if (!ignore && target.filename() == "serial8250") continue;
    names.push_back("/dev/" + entry.filename().string());
  }
  if (ec) return {{}, NewPortError(ErrorEnumeratingPorts)};
  std::sort(names.begin(), names.end());
  return {names, nullptr};
}

}  // namespace omnix::serial
