// Every route of the event API, asked once with no parameters over the job
// protocol of the real program: each one answers through its command, none
// as an unknown command, and the server keeps serving after all of them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "omnixserver/cmd/omnixserver2/test_client.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::Job;
using testclient::Program;

const std::string kExe = OMNIX_SERVER_EXE;

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AllRoutes, EveryRouteAnswersThroughItsCommand) {
  const fs::path dir = fs::temp_directory_path() / ("omnix_all_routes_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "events");
  {
    sqlite::SQLite maker;
    maker.filename = (dir / "events" / "race.omnix").string();
    ASSERT_EQ(maker.Create(), nullptr);
  }
  const int port = testclient::FreePort();
  Program program(kExe,
                  {"-port=" + std::to_string(port), "-address=127.0.0.1",
                   "-eventDir=" + (dir / "events").string(), "-workingDir=" + dir.string()},
                  dir.string());
  ASSERT_TRUE(program.WaitListening(port)) << FileBytes(dir / "stderr.txt");
  auto client = std::make_unique<Client>(port);
  ASSERT_GT(client->Call(Job{1, 1, 1, {"race.omnix"}, "", ""}).result, 0);

  std::vector<std::string> unknown;
  int64_t id = 10;
  for (const api::Route& r : api::AllRoutes()) {
    const Answer a = client->Call(Job{21, 1, ++id, {std::string(r.name)}, "", ""});
    if (a.data.find("command unknown") != std::string::npos) unknown.emplace_back(r.name);
  }
  EXPECT_EQ(unknown, std::vector<std::string>{});
  // A route outside the table is still unknown, and the server still serves.
  const Answer none = client->Call(Job{21, 1, ++id, {"nosuch/route"}, "", ""});
  EXPECT_EQ(none.result, -404);
  EXPECT_EQ(none.data, R"({"error":"command unknown"})");
  EXPECT_GT(client->Call(Job{21, 1, ++id, {"data/count"}, "", ""}).result, 0);

  client.reset();
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.Exited(std::chrono::seconds(15)));
  EXPECT_EQ(program.code, 0) << FileBytes(dir / "stderr.txt");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace omnix::omnixserver2
