#include "omnixbase/omnixclient/chipfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "omnixbase/omnixclient/def_fake_testing.h"

namespace omnix::omnixclient {
namespace {

using testing::FakeEvent;

struct ChipFileFake : ::testing::Test {
  ChipFileFake() : chips(ev.conn, ev.cache) {
    ev.Answer("settings/getsettings", R"({"ChipFileSearchTransponder":true})");
  }
  std::string Identification(const std::string& t) {
    auto [m, err] = chips.GetIdentification(t);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return m.found ? m.text : "(none)";
  }
  std::string Transponder(const std::string& i) {
    auto [m, err] = chips.GetTransponder(i);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return m.found ? m.text : "(none)";
  }

  FakeEvent ev;
  ChipFile chips;
};

TEST_F(ChipFileFake, LooksUpWithoutRegardToCase) {
  ev.Answer("chipfile/get", "T1;42\r\nt2;43\r\n");
  EXPECT_EQ(chips.Count().value, 2);
  EXPECT_EQ(Identification("t1"), "42");
  EXPECT_EQ(Identification("T2"), "43");
  EXPECT_EQ(Identification("T3"), "(none)");
  EXPECT_EQ(Transponder("43"), "t2");
  EXPECT_TRUE(chips.ModeSearchTransponder().value);
  // The setting first, then the file; once.
  EXPECT_EQ(ev.Routes(),
            (std::vector<std::string>{"settings/getsettings?name=ChipFileSearchTransponder",
                                      "chipfile/get"}));
}

TEST_F(ChipFileFake, LinesOfTheFile) {
  struct Case {
    std::string file;            // as the server answers it
    size_t entries;              // lines kept
    std::string transponder;     // looked up
    std::string identification;  // what it gives
    std::string ident;           // looked up the other way
    std::string codes;           // what that gives
  };
  const std::vector<Case> cases = {
      {"T1;42\r\nT2;42", 2, "t1", "42", "42", "T1;T2"},
      {"T1;42\r\nT1;43", 2, "T1", "43", "42", "T1"},
      {"T1\r\nT1;42;x\r\n\r\nT2;7", 1, "T1", "(none)", "7", "T2"},
      {"äb;Müller\r\n", 1, "ÄB", "Müller", "MÜLLER", "äb"},
  };
  int64_t counter = 5;
  for (const Case& c : cases) {
    ev.Answer("chipfile/get", c.file);
    ASSERT_TRUE(ev.PushSettingsCounter(++counter));
    auto [items, err] = chips.Get();
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(items->size(), c.entries) << c.file;
    EXPECT_EQ(Identification(c.transponder), c.identification) << c.file;
    EXPECT_EQ(Transponder(c.ident), c.codes) << c.file;
  }
}

TEST_F(ChipFileFake, SaveSendsTheLinesAndLeavesTheCopyUntilTheCounterMoves) {
  ev.Answer("chipfile/get", "A;1\r\n");
  ASSERT_EQ(chips.Count().value, 1);
  ASSERT_EQ(chips.Save({{"T1", "42"}, {"T2", "43"}}), nullptr);
  ev.Answer("chipfile/get", "T1;42\r\nT2;43");
  auto jobs = ev.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[2].headers["Param0"], "chipfile/save");
  EXPECT_EQ(jobs[2].body, "T1;42\r\nT2;43");

  auto old = chips.Get();
  ASSERT_EQ(old.value->size(), 1u);
  EXPECT_EQ(old.value->front().Vodiruvizad, "A");
  ASSERT_TRUE(ev.PushSettingsCounter(6));
  auto fresh = chips.Get();
  ASSERT_EQ(fresh.value->size(), 2u);
  EXPECT_EQ(old.value->size(), 1u);  // what a caller holds never changes
}

TEST_F(ChipFileFake, AFailedReadIsTriedAgain) {
  ev.Answer("chipfile/get", R"({"error":"locked"})", -500);
  ev.Answer("settings/getsettings", "{}");
  auto [n, err] = chips.Count();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "locked");
  ev.Answer("chipfile/get", "A;1");
  EXPECT_EQ(chips.Count().value, 1);
  EXPECT_FALSE(chips.ModeSearchTransponder().value);  // an absent setting is false
  EXPECT_EQ(ev.Routes().size(), 4u);
}

TEST_F(ChipFileFake, ReadersAndASaveAtOnce) {
  ev.Answer("chipfile/get", "T1;42\r\nT2;43");
  ASSERT_EQ(chips.Count().value, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto [m, err] = chips.GetIdentification("t2");
        if (err || m.text != "43") ++wrong;
      }
    });
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(chips.Save({{"T1", "42"}, {"T2", "43"}}), nullptr);
  EXPECT_TRUE(ev.PushSettingsCounter(6));
  EXPECT_EQ(chips.Count().value, 2);  // read again by now, once
  for (int i = 0; i < 10; ++i) EXPECT_EQ(chips.Save({{"T1", "42"}, {"T2", "43"}}), nullptr);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  int gets = 0;
  for (const std::string& r : ev.Routes()) gets += r == "chipfile/get";
  EXPECT_EQ(gets, 2) << ::testing::PrintToString(ev.Routes());
}

}  // namespace
}  // namespace omnix::omnixclient
