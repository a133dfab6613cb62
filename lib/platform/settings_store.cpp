#include "lib/platform/settings_store.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "lib/json/codec.h"

namespace omnix::platform {

namespace {

std::mutex pathMu;         // guards pathOverride
std::string pathOverride;  // set by SetSettingsStorePath

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

template <class M>
const typename M::mapped_type* findFold(const M& m, std::string_view name) {
  for (const auto& [k, v] : m) {
    if (equalFold(k, name)) return &v;
  }
  return nullptr;
}

}  // namespace

std::string SettingsStorePath() {
  {
    std::lock_guard lock(pathMu);
    if (!pathOverride.empty()) return pathOverride;
  }
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    return std::string(x) + "/omnix/settings-store.json";
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/omnix/settings-store.json";
}

void SetSettingsStorePath(std::string path) {
  std::lock_guard lock(pathMu);
  pathOverride = std::move(path);
}

errors::Result<StoredText> ReadStoredText(std::string_view root, std::string_view key,
                                          std::string_view valueName) {
  const std::string path = SettingsStorePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, nullptr};  // no store yet: nothing is set
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return {{}, errors::New("cannot read settings store " + path)};
  // Values are texts, numbers or lists; they are kept as raw JSON until one
  // is asked for.
  std::map<std::string, std::map<std::string, std::map<std::string, json::RawJSON>>> store;
  if (errors::Error err = json::Unmarshal(ss.str(), store)) {
    return {{}, errors::WithMsg(err, "cannot parse settings store " + path)};
  }
  const auto* keys = findFold(store, root);
  if (!keys) return {{}, nullptr};
  const auto* values = findFold(*keys, key);
  if (!values) return {{}, nullptr};
  const auto* raw = findFold(*values, valueName);
  if (!raw) return {{}, nullptr};
  StoredText t;
  if (raw->IsAbsent() || raw->To(t.value)) {
    return {{}, errors::New("settings store value " + std::string(valueName) + " is no text")};
  }
  t.found = true;
  return {std::move(t), nullptr};
}

}  // namespace omnix::platform
