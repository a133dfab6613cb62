#include "omnixbase/omnixconn/pipe.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixconn {

namespace {

// How often a held-back writer looks whether its job is still the newest;
// sending another job gives no signal to the pipe.
constexpr auto kHoldBackRecheck = std::chrono::milliseconds(1);
// A held-back writer goes on once the reader has brought the unread bytes
// down to this, so that it is not woken for every chunk the reader takes.
constexpr int64_t kResumeBytes = static_cast<int64_t>(kHoldBackBytes / 2);

class PipeReader final : public job::Reader {
 public:
  explicit PipeReader(std::shared_ptr<Pipe> p) : p_(std::move(p)) {}
  ~PipeReader() override { p_->Abandon(); }
  errors::Result<size_t> Read(char* p, size_t n) override { return p_->Read(p, n); }

 private:
  std::shared_ptr<Pipe> p_;  // the body
};

}  // namespace

std::unique_ptr<job::Reader> Pipe::NewReader() {
  return std::make_unique<PipeReader>(shared_from_this());
}

void Pipe::Write(std::string chunk, OmnixConn& conn) {
  std::unique_lock lock(mu_);
  if (abandoned_ || failed_ || chunk.empty()) return;
  bufLen_ += static_cast<int64_t>(chunk.size());
  buf_.push_back(std::move(chunk));
  if (readerWaiting_) {
    lock.unlock();
    readable_.notify_one();
    lock.lock();
  }
  auto newest = [&] {
    return jobID_ == conn.lastJobID_.load() || jobID_ == conn.lastForwardedJobID_.load();
  };
  if (bufLen_ > static_cast<int64_t>(kHoldBackBytes)) {
    while (bufLen_ > kResumeBytes && !abandoned_ && conn.connected_ && newest()) {
      writerWaiting_ = true;
      drained_.wait_for(lock, kHoldBackRecheck);
      writerWaiting_ = false;
    }
  }
  if (abandoned_) return;
  const int64_t limit = conn.resultBufferLimit_.load();
  if (bufLen_ > limit) {
    failed_ = errors::New("job result body larger than the buffer limit of " +
                          std::to_string(limit) + " bytes");
    buf_.clear();
    frontOff_ = 0;
    bufLen_ = 0;
    lock.unlock();
    readable_.notify_all();
  }
}

void Pipe::CutOff() {
  {
    std::lock_guard lock(mu_);
    cutOff_ = true;
  }
  readable_.notify_all();
}

void Pipe::Abandon() {
  {
    std::lock_guard lock(mu_);
    abandoned_ = true;
    buf_.clear();
    frontOff_ = 0;
    bufLen_ = 0;
  }
  readable_.notify_all();
  drained_.notify_all();
}

errors::Result<size_t> Pipe::Read(char* p, size_t n) {
  std::unique_lock lock(mu_);
  if (n == 0) return {0, nullptr};
  while (bytesLeft_ > 0 && buf_.empty() && !cutOff_ && !failed_) {
    readerWaiting_ = true;
    readable_.wait(lock);
    readerWaiting_ = false;
  }
  if (bytesLeft_ <= 0) return {0, job::ErrEOF};
  if (failed_) return {0, failed_};
  if (buf_.empty()) return {0, job::ErrUnexpectedEOF};
  std::string& front = buf_.front();
  const size_t k = std::min(n, front.size() - frontOff_);
  std::memcpy(p, front.data() + frontOff_, k);
  frontOff_ += k;
  if (frontOff_ == front.size()) {
    buf_.pop_front();
    frontOff_ = 0;
  }
  bufLen_ -= static_cast<int64_t>(k);
  bytesLeft_ -= static_cast<int64_t>(k);
  if (bytesLeft_ < 0) bytesLeft_ = 0;
  const bool wakeWriter = writerWaiting_ && bufLen_ <= kResumeBytes;
  lock.unlock();
  if (wakeWriter) drained_.notify_one();
  return {k, nullptr};
}

}  // namespace omnix::omnixconn
