// Fixtures shared by the tests of the table objects of an open event: a new
// event file in a private temporary folder, an open store on it, and the
// event's log augmentor. Never used by the programs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::memdbtest {

// A private folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-memdb-XXXXXX";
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

// A new event file "event.ses" with every table, and an open store on it.
// Reopen() closes the store and opens a new one on the same file, so a test
// can check that a change reached the file.
class EventFile {
 public:
  EventFile() : path_(dir_.File("event.ses")) {
    sqlite::SQLite maker;
    maker.filename = path_;
    errors::Error err = maker.Create();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    Reopen();
  }
  ~EventFile() {
    if (store_) store_->Close();
  }
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;

  void Reopen() {
    if (store_) store_->Close();
    store_ = std::make_shared<sqlite::SQLite>();
    store_->filename = path_;
    errors::Error err = store_->Open();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    // A trigger whose table was dropped since is gone, as in the file.
    for (const std::string& sql : refusals_) store_->Exec(sql);
  }

  // Removes a table from the file, so that every later statement on it fails.
  errors::Error Drop(const std::string& table) { return store_->Exec("DROP TABLE " + table).err; }
  // Makes the store refuse `what` ("INSERT", "UPDATE" or "DELETE") on `table`
  // with the message "refused", for the rows where `when` holds (every row when
  // it is empty). The trigger is named after the two, so a test can set one
  // for each statement of a table. It is a TEMP trigger of the store's
  // connection, made again by Reopen: a file that carries triggers itself is
  // refused on open.
  errors::Error Refuse(const std::string& what, const std::string& table,
                       const std::string& when = "") {
    std::string sql = "CREATE TEMP TRIGGER refuse_" + what + "_" + table + " BEFORE " + what +
                      " ON main." + table + (when.empty() ? "" : " WHEN " + when) +
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    errors::Error err = store_->Exec(sql).err;
    if (!err) refusals_.push_back(std::move(sql));
    return err;
  }

  // The store as the table objects take it.
  std::shared_ptr<database::Connection> db() const { return store_; }
  // The store itself, for statements a test runs directly.
  sqlite::SQLite& store() const { return *store_; }
  const std::string& path() const { return path_; }
  const TempDir& dir() const { return dir_; }
  std::shared_ptr<gen::LogAugmentor> la() const { return la_; }

 private:
  TempDir dir_;                            // holds the file
  std::string path_;                       // the event file
  std::shared_ptr<sqlite::SQLite> store_;  // the open store
  std::vector<std::string> refusals_;      // the triggers of Refuse, made again on each open
  std::shared_ptr<gen::LogAugmentor> la_ = gen::NewLogAugmentor();  // the event's augmentor
};

}  // namespace omnix::memdbtest
