#include "lib/helpers/logwriter/buffered.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/log.h"
#include "lib/log/testing.h"

namespace omnix::logwriter {
namespace {

using Clock = std::chrono::steady_clock;

// A file that keeps every write and lets a test wait for writes, and that
// can be held shut so that the writer's task hangs in a write.
class FakeFile final : public log::Writer {
 public:
  errors::Result<size_t> Write(std::string_view bytes) override {
    std::unique_lock lock(mu_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    writes_.emplace_back(bytes);
    when_.push_back(Clock::now());
    changed_.notify_all();
    return {bytes.size(), nullptr};
  }

  // Waits until n writes have been made; false after 30 s.
  bool WaitForWrites(size_t n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return writes_.size() >= n; });
  }
  // Holds every following write until Release; WaitUntilHanging waits for
  // the first write to arrive.
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  bool WaitUntilHanging() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    changed_.notify_all();
  }
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }
  Clock::time_point WhenFirst() const {
    std::lock_guard lock(mu_);
    return when_.at(0);
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> writes_;      // one element per write
  std::vector<Clock::time_point> when_;  // when each write came
  bool held_ = false;                    // writes wait for Release
  bool entered_ = false;                 // a write has begun
};

std::string Record(int i) { return "record " + std::to_string(i) + "\n"; }

TEST(BufferedLogWriterTest, AFewRecordsReachTheFileInOneWriteASecondAfterTheLast) {
  auto file = std::make_shared<FakeFile>();
  auto w = NewBufferedLogWriter(file);
  for (int i = 0; i < 3; ++i) {
    auto [n, err] = w->Write(Record(i));
    EXPECT_EQ(n, Record(i).size());
    EXPECT_EQ(err, nullptr);
  }
  const Clock::time_point last = Clock::now();
  ASSERT_TRUE(file->WaitForWrites(1));
  // The quiet time is measured on a clock of the scheduler's tick.
  EXPECT_GE(file->WhenFirst() - last, std::chrono::milliseconds(950));
  EXPECT_EQ(file->Writes(), std::vector<std::string>{Record(0) + Record(1) + Record(2)});
  w->Close();
  EXPECT_EQ(file->Writes().size(), 1u);
}

TEST(BufferedLogWriterTest, BlocksOfAThousandRecordsAtMostAndNothingLost) {
  auto file = std::make_shared<FakeFile>();
  auto w = NewBufferedLogWriter(file);
  constexpr int kRecords = 2500;
  std::string all;
  for (int i = 0; i < kRecords; ++i) {
    w->Write(Record(i));
    all += Record(i);
  }
  // A full block is written at once, without the quiet time.
  ASSERT_TRUE(file->WaitForWrites(1));
  w->Close();  // the rest now
  std::string written;
  for (const std::string& block : file->Writes()) {
    size_t records = 0;
    for (char c : block) records += c == '\n';
    EXPECT_LE(records, BufferedLogWriter::kBlockRecords);
    EXPECT_EQ(block.back(), '\n') << "records are never split";
    written += block;
  }
  EXPECT_EQ(written, all);
  // After Close a record is dropped, and still answered with its length.
  auto [n, err] = w->Write("late\n");
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(written.find("late"), std::string::npos);
}

TEST(BufferedLogWriterTest, ACallerWaitsOnlyWhileTheQueueIsFull) {
  auto file = std::make_shared<FakeFile>();
  file->Hold();
  auto w = NewBufferedLogWriter(file);
  // The first full block is taken and hangs in the held file; then the
  // queue takes its room without waiting.
  int i = 0;
  for (; i < static_cast<int>(BufferedLogWriter::kBlockRecords); ++i) w->Write(Record(i));
  ASSERT_TRUE(file->WaitUntilHanging());
  for (size_t k = 0; k < BufferedLogWriter::kQueueRoom; ++k, ++i) w->Write(Record(i));
  // One more waits for the file.
  std::atomic<bool> released{false};
  std::atomic<bool> returnedBeforeRelease{false};
  std::thread caller([&] {
    w->Write(Record(i));
    returnedBeforeRelease = !released.load();
  });
  released = true;
  file->Release();
  caller.join();
  EXPECT_FALSE(returnedBeforeRelease.load());
  w->Close();
  std::string written;
  for (const std::string& block : file->Writes()) written += block;
  std::string all;
  for (int k = 0; k <= i; ++k) all += Record(k);
  EXPECT_EQ(written, all);
}

TEST(BufferedLogWriterTest, RecordsOfConcurrentCallersStayWhole) {
  auto file = std::make_shared<FakeFile>();
  auto w = NewBufferedLogWriter(file);
  constexpr int kThreads = 8, kEach = 700;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kEach; ++k) w->Write("thread " + std::to_string(t) + " record\n");
    });
  }
  for (auto& t : threads) t.join();
  w->Close();
  std::string written;
  for (const std::string& block : file->Writes()) written += block;
  std::vector<int> perThread(kThreads);
  size_t start = 0;
  for (size_t end = written.find('\n'); end != std::string::npos;
       start = end + 1, end = written.find('\n', start)) {
    const std::string line = written.substr(start, end - start);
    int t = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d record", &t), 1) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ++perThread[static_cast<size_t>(t)];
  }
  EXPECT_EQ(start, written.size());
  for (int n : perThread) EXPECT_EQ(n, kEach);
}

TEST(BufferedLogWriterTest, ServesAsTheOutputOfALogWriter) {
  auto file = std::make_shared<FakeFile>();
  auto w = NewBufferedLogWriter(file);
  log::testhook::ResetWriters();
  log::SetDefaultWriter(log::FormatPlain, log::InfoLevel, log::WithOutput(w));
  log::Info().Msg("first");
  log::Info().Msg("second");
  log::testhook::ResetWriters();
  w->Close();
  ASSERT_EQ(file->Writes().size(), 1u);
  const std::string text = file->Writes()[0];
  EXPECT_NE(text.find("first"), std::string::npos);
  EXPECT_LT(text.find("first"), text.find("second"));
}

}  // namespace
}  // namespace omnix::logwriter
