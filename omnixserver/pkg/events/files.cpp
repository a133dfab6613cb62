#include "omnixserver/pkg/events/files.h"

#include <filesystem>
#include <mutex>

#include "lib/helpers/unicode.h"

namespace omnix::events {

namespace fs = std::filesystem;

namespace {

std::mutex configMu;
FileConfig& Config() {
  static FileConfig config;
  return config;
}

errors::Error Refused() {
  return errors::New("file must be an .omnix file inside the event folder", errors::ErrNo{400});
}

}  // namespace

errors::Error SetFileConfig(const std::string& eventDir, int64_t maxUploadBytes) {
  std::error_code ec;
  fs::create_directories(eventDir, ec);
  fs::path canon = fs::canonical(eventDir, ec);
  if (ec) return errors::Errorf("event folder %s: %s", eventDir, ec.message());
  if (!fs::is_directory(canon)) return errors::Errorf("event folder %s is not a folder", eventDir);
  std::lock_guard lock(configMu);
  Config() = {canon.string(), maxUploadBytes > 0 ? maxUploadBytes : kDefaultMaxUploadBytes};
  return nullptr;
}

FileConfig GetFileConfig() {
  std::lock_guard lock(configMu);
  return Config();
}

errors::Result<std::string> ResolveEventPath(std::string_view given) {
  FileConfig cfg = GetFileConfig();
  if (cfg.eventDir.empty() || given.empty()) return {"", Refused()};
  std::string name(given);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.find('\0') != std::string::npos) return {"", Refused()};
  fs::path p(name);
  for (const fs::path& part : p) {
    if (part == "..") return {"", Refused()};
  }
  fs::path root(cfg.eventDir);
  fs::path full = p.is_absolute() ? p : root / p;
  std::string ext = helpers::ToLower(full.extension().string());
  if (ext != kEventFileExt || full.stem().empty()) return {"", Refused()};
  // Symbolic links among the existing parts are followed before the check,
  // so a link inside the folder cannot lead out of it.
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(full, ec);
  if (ec) return {"", Refused()};
  auto [rootEnd, canonIt] = std::mismatch(root.begin(), root.end(), canon.begin(), canon.end());
  if (rootEnd != root.end() || canonIt == canon.end()) return {"", Refused()};
  // The file itself, when it exists, must be a regular file (not a folder).
  if (fs::exists(canon, ec) && !fs::is_regular_file(canon, ec)) return {"", Refused()};
  return {canon.string(), nullptr};
}

}  // namespace omnix::events
