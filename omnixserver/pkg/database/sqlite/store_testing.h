// Helpers shared by the store's tests. Never used by the programs.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/log.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/database/sqlite/driver.h"

namespace omnix::sqlite::testing {

// A private folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-sqlite-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;  // the folder
};

inline bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A connection of its own to a file, beside any store: for building
// fixtures and for looking at what other connections committed.
inline std::shared_ptr<DB> Raw(const std::string& path) {
  auto [db, err] = DB::Open("file:" + path, DB::Options{std::chrono::milliseconds(2000)});
  EXPECT_EQ(err, nullptr);
  return db;
}

// Runs statements on the connection; fails the test when they fail.
inline void MustExec(const std::shared_ptr<DB>& db, std::string_view sql) {
  auto [res, err] = db->Exec(sql);
  EXPECT_EQ(err, nullptr) << sql << ": " << errors::Text(err);
}

// One integer from a query, or -1 when it fails.
inline int64_t QueryInt(const std::shared_ptr<DB>& db, std::string_view sql) {
  int64_t v = -1;
  auto err = db->QueryRow(sql).Scan(&v);
  EXPECT_EQ(err, nullptr) << sql << ": " << errors::Text(err);
  return v;
}

// One text from a query, or "<error>" when it fails.
inline std::string QueryText(const std::shared_ptr<DB>& db, std::string_view sql) {
  std::string v = "<error>";
  auto err = db->QueryRow(sql).Scan(&v);
  EXPECT_EQ(err, nullptr) << sql << ": " << errors::Text(err);
  return v;
}

// Runs SQL on every connection opened while the object lives, as soon as
// the connection is open: TEMP triggers made there let a test make the
// store's own statements fail, since a file carrying triggers is refused.
class OnEveryConnection {
 public:
  explicit OnEveryConnection(std::string sql) {
    SQL() = std::move(sql);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Run));
  }
  ~OnEveryConnection() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Run));
    SQL().clear();
  }
  OnEveryConnection(const OnEveryConnection&) = delete;
  OnEveryConnection& operator=(const OnEveryConnection&) = delete;

 private:
  static std::string& SQL() {
    static std::string sql;  // what Run runs
    return sql;
  }
  static int Run(sqlite3* db, const char**, const void*) {
    return sqlite3_exec(db, SQL().c_str(), nullptr, nullptr, nullptr);
  }
};

// Captures log records as JSON lines for the life of the object.
class LogCapture {
 public:
  LogCapture() { log::SetDefaultWriter(log::WithOutput(out_), log::FormatJSON, log::DebugLevel); }
  ~LogCapture() { log::testhook::ResetWriters(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Records() const { return out_->Writes(); }
  // How many records hold the text.
  size_t Count(std::string_view text) const {
    size_t n = 0;
    for (const auto& r : Records()) n += r.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  std::shared_ptr<log::testhook::CaptureWriter> out_ =
      std::make_shared<log::testhook::CaptureWriter>();  // the records written
};

}  // namespace omnix::sqlite::testing
