#include "lib/helpers/rpanic/rpanic.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/log/log.h"
#include "lib/log/testing.h"

namespace omnix::rpanic {
namespace {

// Collects the messages of the info-level records written during a test.
class RPanicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::testhook::ResetWriters();
    log::SetDefaultWriter(log::FormatJSON, log::InfoLevel, log::WithOutput(capture_));
  }
  void TearDown() override { log::testhook::ResetWriters(); }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& rec : capture_->Writes()) {
      const boost::json::object o = boost::json::parse(rec).as_object();
      EXPECT_EQ(o.at("log_level").as_string(), "info") << rec;
      out.emplace_back(o.at("msg").as_string());
    }
    return out;
  }

  std::shared_ptr<log::testhook::CaptureWriter> capture_ =
      std::make_shared<log::testhook::CaptureWriter>();
};

[[gnu::noinline]] void ThrowFromDeepInside(int depth) {
  if (depth == 0) throw std::runtime_error("boom");
  ThrowFromDeepInside(depth - 1);
  asm volatile("");  // keeps the recursion from becoming a loop
}

TEST_F(RPanicTest, NoPanicNoRecordNoFollowUp) {
  int after = 0;
  const int got = HandlerWithAfterFunc("Ranking.Update", [&] { ++after; }).Run([] { return 7; });
  EXPECT_EQ(got, 7);
  EXPECT_EQ(after, 0);
  EXPECT_TRUE(capture_->Writes().empty());
}

TEST_F(RPanicTest, PanicBecomesOneRecordWithTaskStackAndValue) {
  bool returned = false;
  Guard("connection.run", [] { ThrowFromDeepInside(2); });
  returned = true;  // the process and the caller go on
  EXPECT_TRUE(returned);
  const auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  const std::string& m = msgs[0];
  EXPECT_TRUE(m.starts_with("Panic recover in connection.run:\n")) << m;
  EXPECT_TRUE(m.ends_with("\nboom")) << m;
  // The stack is the thrower's: it starts at the throw.
  constexpr std::string_view kHeader = "Panic recover in connection.run:\n";
  EXPECT_TRUE(std::string_view(m)
                  .substr(kHeader.size())
                  .starts_with("omnix::rpanic::(anonymous namespace)::ThrowFromDeepInside(int)"))
      << m;
}

TEST_F(RPanicTest, PanicValuesInTextForm) {
  struct Case {
    const char* name;
    std::function<void()> panic;
    std::string want;  // the end of the message
  } cases[] = {
      {"std::exception", [] { throw std::logic_error("bad state"); }, "bad state"},
      {"text", [] { throw std::string("a text value"); }, "a text value"},
      {"C text", [] { throw "a C text"; }, "a C text"},
      {"other type", [] { throw 42; }, "exception of type int"},
      {"index out of range",
       [] {
         std::vector<int> v(3);
         (void)v.at(5);
       },
       "(which is 5) >= this->size() (which is 3)"},
  };
  for (const Case& c : cases) {
    Guard(c.name, c.panic);
  }
  const auto msgs = Messages();
  ASSERT_EQ(msgs.size(), std::size(cases));
  for (size_t i = 0; i < msgs.size(); ++i) {
    EXPECT_TRUE(msgs[i].starts_with(std::string("Panic recover in ") + cases[i].name + ":\n"))
        << msgs[i];
    EXPECT_TRUE(msgs[i].ends_with(cases[i].want)) << msgs[i];
  }
}

TEST_F(RPanicTest, FollowUpRunsAfterAPanicAndResultsKeepTheirDefault) {
  std::string answer;
  const int got = HandlerWithAfterFunc("Event.ProcessJob", [&] {
                    answer = "Panic handled in Event.ProcessJob";
                  }).Run([]() -> int { throw std::runtime_error("x"); });
  EXPECT_EQ(got, 0);
  EXPECT_EQ(answer, "Panic handled in Event.ProcessJob");
  EXPECT_EQ(Messages().size(), 1u);
}

// The guard as a function-try-block: the results keep what they had.
int CountUntilPanic(std::vector<int>& seen) try {
  for (int i = 0;; ++i) seen.push_back(std::vector<int>{1, 2, 3}.at(i));
} catch (...) {
  Handler("ContestChanged").Recover();
  return static_cast<int>(seen.size());
}

TEST_F(RPanicTest, FunctionTryBlockForm) {
  std::vector<int> seen;
  EXPECT_EQ(CountUntilPanic(seen), 3);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].starts_with("Panic recover in ContestChanged:\n"));
}

TEST_F(RPanicTest, RecoverOutsideACatchDoesNothing) {
  int after = 0;
  HandlerWithAfterFunc("idle", [&] { ++after; }).Recover();
  EXPECT_EQ(after, 0);
  EXPECT_TRUE(capture_->Writes().empty());
}

TEST_F(RPanicTest, PanicOnAnotherThreadLeavesTheProcessRunning) {
  std::thread t([] { Guard("listener", [] { ThrowFromDeepInside(1); }); });
  t.join();
  // Carried over from another thread: the stack is the guard's own.
  std::exception_ptr carried;
  std::thread([&] {
    try {
      ThrowFromDeepInside(0);
    } catch (...) {
      carried = std::current_exception();
    }
  }).join();
  Guard("carried", [&] { std::rethrow_exception(carried); });
  const auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_NE(msgs[0].find("ThrowFromDeepInside"), std::string::npos) << msgs[0];
  EXPECT_TRUE(msgs[1].starts_with("Panic recover in carried:\n")) << msgs[1];
  EXPECT_TRUE(msgs[1].ends_with("boom")) << msgs[1];
}

}  // namespace
}  // namespace omnix::rpanic
