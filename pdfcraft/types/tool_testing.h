// Test helpers: runs the PDF tools that readers of our files resemble (qpdf,
// poppler's pdftoppm and friends) with an argument vector, and reads the
// pictures they render. Included by tests only.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace omnix::pdfcraft::testing {

// What a tool printed and how it ended.
struct ToolResult {
  int status = -1;     // exit status, -1 when it could not run or was killed
  std::string output;  // standard output and standard error together
};

// True when the program is found on PATH.
inline bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::filesystem::path candidate = std::filesystem::path(p.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

inline ToolResult RunTool(const std::vector<std::string>& args) {
  ToolResult res;
  int fds[2];
  if (::pipe(fds) != 0) return res;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return res;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) res.output.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return res;
}

// A private folder for a test's files, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pdfcraft-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;  // the folder, empty when it could not be made
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PPM (P6) picture as pdftoppm writes it.
struct Picture {
  int width = 0;    // pixels
  int height = 0;   // pixels
  std::string rgb;  // three bytes per pixel, rows top down
  // The colour at (x, y) from the top-left corner, as 0xRRGGBB.
  unsigned At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<unsigned char>(rgb[i]) << 16 | static_cast<unsigned char>(rgb[i + 1]) << 8 |
           static_cast<unsigned char>(rgb[i + 2]);
  }
};

inline Picture ReadPPM(const std::filesystem::path& path) {
  Picture p;
  const std::string bytes = ReadFile(path);
  int maxval = 0;
  int used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &used) != 3) {
    return {};
  }
  const size_t start = static_cast<size_t>(used) + 1;
  const size_t size = static_cast<size_t>(p.width) * p.height * 3;
  if (bytes.size() < start + size) return {};
  p.rgb = bytes.substr(start, size);
  return p;
}

}  // namespace omnix::pdfcraft::testing
