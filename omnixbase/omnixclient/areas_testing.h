// Definitions the area tests put into a fresh event through the event API:
// a contest, a finish line with two results and participants.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient::testing {

// Runs one route and expects it to succeed; the answer's text.
inline std::string MustExec(const std::shared_ptr<omnixconn::OmnixConn>& c,
                            const std::string& route, const std::string& body = "") {
  auto [code, data, err] = c->Exec(route, body);
  EXPECT_EQ(err, nullptr) << route << ": " << errors::Text(err);
  return omnixconn::ReadAll(data.get()).value;
}

// Contest 1 "Run"; timing point "Finish" with the results 1 "Lap1" and
// 2 "Lap2" taken there.
inline void AddFinishLine(const std::shared_ptr<omnixconn::OmnixConn>& c) {
  MustExec(c, "contests/save", R"({"ID":1,"Name":"Run"})");
  MustExec(c, "timingpoints/save", R"({"Name":"Finish"})");
  MustExec(
      c, "results/save",
      R"([{"ID":1,"Name":"Lap1","Location":"Finish"},{"ID":2,"Name":"Lap2","Location":"Finish"}])");
}

}  // namespace omnix::omnixclient::testing
