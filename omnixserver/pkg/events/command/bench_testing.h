// What the command benchmarks share: a new event file in a private folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::command::benchtesting {

// A private folder with a new event file of the given name, removed at the end.
class EventFile {
 public:
  explicit EventFile(const std::string& name) {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir_ = tmpl;
    path_ = dir_ + "/" + name;
    sqlite::SQLite maker;
    maker.filename = path_;
    if (maker.Create()) abort();
  }
  ~EventFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace omnix::command::benchtesting
