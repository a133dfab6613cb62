// The fixture of the route tests: a private folder with an event folder, an
// event file prepared beforehand, the real program started on a free port of
// 127.0.0.1 with that event opened, and a client of the job protocol.
//
//   class MyRoutesTest : public testclient::RouteTest {
//     void Prepare(const std::string& path) override { ... write the event ... }
//   };
//   TEST_F(MyRoutesTest, X) { Answer a = Call("data/count"); ... }
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/helpers/general/general.h"
#include "omnixserver/cmd/omnixserver2/test_client.h"

namespace omnix::testclient {

// The whole content of a file; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A request URI: the route and the query pairs, values escaped.
inline std::string URI(std::string route,
                       const std::vector<std::pair<std::string, std::string>>& query) {
  for (size_t i = 0; i < query.size(); ++i) {
    route += (i == 0 ? "?" : "&") + query[i].first + "=" + helpers::URLEscape(query[i].second);
  }
  return route;
}

class RouteTest : public ::testing::Test {
 protected:
  // Writes the event file "race.omnix" that the server opens.
  virtual void Prepare(const std::string& path) = 0;
  // Flags of the program beyond its port, address and folders.
  virtual std::vector<std::string> ExtraFlags() const { return {}; }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("omnix_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "events");
    Prepare((dir_ / "events" / "race.omnix").string());
    if (HasFatalFailure()) return;
    port_ = FreePort();
    std::vector<std::string> flags = {"-port=" + std::to_string(port_), "-address=127.0.0.1",
                                      "-eventDir=" + (dir_ / "events").string(),
                                      "-workingDir=" + dir_.string()};
    for (std::string& f : ExtraFlags()) flags.push_back(std::move(f));
    program_ = std::make_unique<Program>(OMNIX_SERVER_EXE, flags, dir_.string());
    ASSERT_TRUE(program_->WaitListening(port_)) << FileBytes(dir_ / "stderr.txt");
    client_ = std::make_unique<Client>(port_);
    // Opening answers 0 with the event ID as its text.
    Answer a = client_->Call(Job{1, 1, 1, {"race.omnix"}, "", ""});
    ASSERT_EQ(a.result, 0) << a.data;
    ASSERT_FALSE(a.data.empty());
  }
  void TearDown() override {
    client_.reset();
    if (program_ && !program_->Exited(std::chrono::milliseconds(0))) {
      program_->Signal(SIGTERM);
      EXPECT_TRUE(program_->Exited(std::chrono::seconds(30)));
      EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
    }
    program_.reset();
    std::filesystem::remove_all(dir_);
  }
  // One request of the event API.
  Answer Call(const std::string& uri, const std::string& body = "") {
    return client_->Call(Job{21, 1, ++id_, {uri}, body, ""});
  }

  std::filesystem::path dir_;
  int port_ = 0;
  int64_t id_ = 10;
  std::unique_ptr<Program> program_;
  std::unique_ptr<Client> client_;
};

}  // namespace omnix::testclient
