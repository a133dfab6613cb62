#include "omnixserver/pkg/server/config/config.h"

#include <filesystem>
#include <system_error>

#include "lib/log/log.h"

namespace omnix::config {

namespace {

// The executable's path, taken while the process starts so that nothing done
// later (a change of directory, a replaced file) changes the answer.
std::string exePathAtStart() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return p.lexically_normal().string();
}

const std::string& startExePath() {
  static const std::string path = exePathAtStart();
  return path;
}

// Forces the path to be read during static initialisation.
[[maybe_unused]] const std::string& g_readAtStart = startExePath();

// Written once by the start-up before any task reads it.
std::string g_workingDir;

}  // namespace

std::string getOsWorkingDir() {
  const std::string& exe = startExePath();
  std::string dir = exe.empty() ? "" : std::filesystem::path(exe).parent_path().string();
  log::Msgf("workdir: %s", dir);
  return dir;
}

void InitWorkingDir(std::string_view flag) {
  g_workingDir = flag.empty() ? getOsWorkingDir() : std::string(flag);
}

const std::string& WorkingDir() { return g_workingDir; }

}  // namespace omnix::config
