// Helpers of the web handlers' tests: a response writer that keeps what was
// sent, and curl as the HTTP client of a test server. Never used by the
// programs.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/hxweb/httpio/httpio.h"

extern char** environ;

namespace omnix::httpio::testing {

// Keeps the status, the header as it was when the status went out, and the body.
class RecordingWriter final : public ResponseWriter {
 public:
  HeaderMap& Header() override { return header_; }
  void WriteHeader(int status) override {
    if (status_ != 0) return;
    status_ = status;
    sentHeader_ = header_;
  }
  errors::Result<size_t> Write(std::string_view bytes) override {
    if (status_ == 0) WriteHeader(200);
    body_.append(bytes);
    return {bytes.size(), nullptr};
  }
  int status() const { return status_; }
  const HeaderMap& sentHeader() const { return sentHeader_; }
  const std::string& body() const { return body_; }

 private:
  HeaderMap header_;      // the fields as the handler sets them
  HeaderMap sentHeader_;  // the fields when the status went out
  int status_ = 0;        // the status sent; 0 before
  std::string body_;      // every byte written
};

// One answer as curl received it.
struct CurlAnswer {
  int exitCode = -1;  // curl's exit status
  int status = 0;     // the HTTP status
  std::string head;   // the header block as received
  std::string body;   // the body bytes as received (not decompressed)

  // The value of the last header of that name ("" when missing).
  std::string Header(std::string_view name) const {
    std::istringstream in(head);
    std::string line, value;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t c = line.find(':');
      if (c == std::string::npos || !EqualFold(std::string_view(line).substr(0, c), name)) continue;
      value = line.substr(c + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    }
    return value;
  }
  bool HasHeader(std::string_view name) const {
    std::istringstream in(head);
    std::string line;
    while (std::getline(in, line)) {
      size_t c = line.find(':');
      if (c != std::string::npos && EqualFold(std::string_view(line).substr(0, c), name)) {
        return true;
      }
    }
    return false;
  }
};

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs curl (no shell) with the arguments and the URL; the header and the
// body go through files in a private temporary folder.
inline CurlAnswer Curl(const std::string& url, std::vector<std::string> args = {}) {
  CurlAnswer a;
  std::string dirTmpl = (std::filesystem::temp_directory_path() / "hxweb-curl-XXXXXX").string();
  if (!mkdtemp(dirTmpl.data())) return a;
  std::filesystem::path dir(dirTmpl);
  std::vector<std::string> argv = {"curl",
                                   "-s",
                                   "-S",
                                   "--max-time",
                                   "60",
                                   "-D",
                                   (dir / "head").string(),
                                   "-o",
                                   (dir / "body").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(url);
  std::vector<char*> cargv;
  for (auto& s : argv) cargv.push_back(s.data());
  cargv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, cargv.data(), environ) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    a.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  a.head = ReadAll(dir / "head");
  a.body = ReadAll(dir / "body");
  // The last status line counts (after a 100 Continue).
  std::istringstream in(a.head);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("HTTP/")) {
      size_t sp = line.find(' ');
      if (sp != std::string::npos) a.status = std::atoi(line.c_str() + sp + 1);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return a;
}

}  // namespace omnix::httpio::testing
