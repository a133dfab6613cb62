// The fixture of the table accessors' tests: a store on a new, opened event
// file, and a connection of its own to the same file for writing fixtures
// and for looking at the columns as the file holds them. Never used by the
// programs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/database/sqlite/store_testing.h"

namespace omnix::sqlite::testing {

class AccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.filename = file_;
    store_.timing.busyTimeout = std::chrono::milliseconds(200);
    store_.errorCallback = [this](const errors::Error& err) {
      callbackErrors_.push_back(errors::Text(err));
    };
    ASSERT_EQ(store_.Create(), nullptr);
    ASSERT_EQ(store_.Open(), nullptr);
    raw_ = Raw(file_);
  }
  void TearDown() override {
    raw_->Close();
    EXPECT_EQ(store_.Close(), nullptr);
    // No accessor may leave a transaction open or fail to end one.
    EXPECT_TRUE(callbackErrors_.empty()) << callbackErrors_.front();
  }

  TempDir dir_;
  const std::string file_ = dir_.File("event.ses");
  SQLite store_;                             // the store under test
  std::shared_ptr<DB> raw_;                  // a connection of its own to the file
  std::vector<std::string> callbackErrors_;  // what errorCallback got, in order
};

}  // namespace omnix::sqlite::testing
