#include "omnixserver/pkg/events/memdb/gen/tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lib/log/testing.h"

namespace omnix::gen {
namespace {

using log::testhook::Capture;

TEST(LoadTableTest, LogsConvertsAndWraps) {
  auto la = NewLogAugmentor();
  la->SetEventID("EV1");
  struct Case {
    LoadLines lines;
    bool fail;
    std::vector<std::string> want;     // texts that must be logged / in the error
    std::vector<std::string> missing;  // texts that must not be logged
  };
  const Case cases[] = {
      {{"contests"}, false, {"Start loading contests", "Contests loaded [2]", "EV1"}, {}},
      {{"results", "", false}, false, {"Results loaded [2]"}, {"Start loading"}},
      {{"timing point rules", "Timing points rules loaded [%d]"},
       false,
       {"Timing points rules loaded [2]"},
       {}},
      {{"contests"}, true, {"could not load contests: disk gone"}, {"loaded ["}},
      {{"participants", "", true, false}, true, {"disk gone"}, {"could not load"}},
  };
  for (const Case& c : cases) {
    Capture cap;
    auto [items, err] = LoadTable(
        *la, c.lines,
        [&]() -> errors::Result<std::vector<int>> {
          if (c.fail) return {{}, errors::New("disk gone")};
          return {{1, 2}, nullptr};
        },
        [](int v) { return std::to_string(v * 10); });
    std::string all = cap.text() + (err ? errors::Text(err) : "");
    for (const auto& w : c.want) EXPECT_NE(all.find(w), std::string::npos) << w << " in " << all;
    for (const auto& m : c.missing) EXPECT_EQ(all.find(m), std::string::npos) << m << " in " << all;
    if (c.fail) {
      EXPECT_TRUE(err);
      EXPECT_TRUE(items.empty());
    } else {
      ASSERT_FALSE(err);
      EXPECT_EQ(items, (std::vector<std::string>{"10", "20"}));
    }
    if (c.fail && c.lines.wrap) {
      EXPECT_EQ(errors::Text(err), "could not load contests: disk gone");
    }
  }
}

TEST(LoadTableTest, NotFoundCarriesNumberAndEvent) {
  auto la = NewLogAugmentor();
  la->SetEventID("EV9");
  errors::Error err = NotFound("contest 7 not found", kErrNoNotFound, *la);
  EXPECT_EQ(errors::Text(err), "contest 7 not found");
  EXPECT_EQ(errors::No(err), -404);
  auto fields = errors::GetFields(err);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("eventID"), errors::FieldValue("EV9"));
}

}  // namespace
}  // namespace omnix::gen
