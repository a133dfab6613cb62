#include "lib/helpers/logwriter/logwriter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lib/log/log.h"
#include "lib/log/testing.h"

namespace omnix::logwriter {
namespace {

using Queue = helpers::Channel<std::string>;

// The room the event server gives its window's queue.
constexpr size_t kRoom = 10;

TEST(ChannelWriterTest, FullQueueDropsTheNewestAndStillReportsTheLength) {
  auto ch = std::make_shared<Queue>(kRoom);
  ChannelWriter w(ch);
  for (size_t i = 0; i < kRoom + 1; ++i) {
    const std::string text = "record " + std::to_string(i) + "\n";
    auto [n, err] = w.Write(text);
    EXPECT_EQ(n, text.size());
    EXPECT_EQ(err, nullptr);
  }
  EXPECT_EQ(ch->Len(), kRoom);
  EXPECT_EQ(*w.GetChannel()->TryReceive(), "record 0\n");
  // Room again: the next write goes in, behind the others.
  w.Write("record 11\n");
  std::string last;
  while (auto t = ch->TryReceive()) last = *t;
  EXPECT_EQ(last, "record 11\n");
}

TEST(ChannelWriterTest, WritesAfterCloseAreDropped) {
  auto ch = std::make_shared<Queue>(kRoom);
  ChannelWriter w(ch);
  w.Write("before");
  w.Close();
  auto [n, err] = w.Write("after");
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(err, nullptr);
  // The reader gets what was waiting, then the end of the queue.
  EXPECT_EQ(ch->Receive(), "before");
  EXPECT_EQ(ch->Receive(), std::nullopt);
}

TEST(ChannelWriterTest, WritesRacingWithCloseNeverFail) {
  auto ch = std::make_shared<Queue>(kRoom);
  ChannelWriter w(ch);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(w.Write("x").value, 1u);
        if (i % 16 == 0) ch->TryReceive();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  w.Close();
  for (auto& t : writers) t.join();
  EXPECT_TRUE(ch->Closed());
  EXPECT_LE(ch->Len(), kRoom);
  EXPECT_FALSE(ch->TrySend("late"));
}

TEST(ChannelWriterTest, OneJSONLinePerLogRecord) {
  log::testhook::ResetWriters();
  auto ch = std::make_shared<Queue>(kRoom);
  auto w = std::make_shared<ChannelWriter>(ch);
  log::SetWriter("guiLogWriter", log::FormatJSON, log::InfoLevel, log::WithOutput(w));
  log::SetDefaultWriter(log::FormatJSON, log::PanicLevel);  // keeps the console quiet
  log::Msg("first");
  log::Debug().Msg("below the writer's level");
  log::Warn().Msg("second");
  log::testhook::ResetWriters();
  w->Close();
  std::vector<std::string> texts;
  while (auto t = ch->Receive()) texts.push_back(*t);
  ASSERT_EQ(texts.size(), 2u);
  for (const std::string& t : texts) {
    EXPECT_TRUE(t.starts_with("{\"log_level\":")) << t;
    EXPECT_TRUE(t.ends_with("}\n")) << t;
  }
  EXPECT_NE(texts[0].find("\"msg\":\"first\""), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("\"msg\":\"second\""), std::string::npos) << texts[1];
}

}  // namespace
}  // namespace omnix::logwriter
