// Every route of the event API, asked once with no parameters over the job
// protocol of the real program: each one answers through its command, none
// as an unknown command, and the server keeps serving after all of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::omnixserver2 {
namespace {

using testclient::Answer;

class AllRoutesTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override {
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
  }
};

TEST_F(AllRoutesTest, EveryRouteAnswersThroughItsCommand) {
  std::vector<std::string> unknown;
  for (const api::Route& r : api::AllRoutes()) {
    const Answer a = Call(std::string(r.name));
    if (a.data.find("command unknown") != std::string::npos) unknown.emplace_back(r.name);
  }
  EXPECT_EQ(unknown, std::vector<std::string>{});
  // A route outside the table is still unknown, and the server still serves.
  const Answer none = Call("nosuch/route");
  EXPECT_EQ(none.result, -404);
  EXPECT_EQ(none.data, R"({"error":"command unknown"})");
  EXPECT_GT(Call("data/count").result, 0);
}

}  // namespace
}  // namespace omnix::omnixserver2
