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

void Pipe::Write(std::string_view chunk, OmnixConn& conn) {
  std::unique_lock lock(mu_);
  if (abandoned_ || failed_) return;
  buf_.emplace_back(chunk);
  bufLen_ += static_cast<int64_t>(chunk.size());
  cv_.notify_all();
  auto newest = [&] {
    return jobID_ == conn.lastJobID_.load() || jobID_ == conn.lastForwardedJobID_.load();
  };
  while (bufLen_ > static_cast<int64_t>(kHoldBackBytes) && !abandoned_ && conn.connected_ &&
         newest()) {
    cv_.wait_for(lock, kHoldBackRecheck);
  }
  if (abandoned_) return;
  const int64_t limit = conn.resultBufferLimit_.load();
  if (bufLen_ > limit) {
    failed_ = errors::New("job result body larger than the buffer limit of " +
                          std::to_string(limit) + " bytes");
    buf_.clear();
    frontOff_ = 0;
    bufLen_ = 0;
    cv_.notify_all();
  }
}

void Pipe::CutOff() {
  std::lock_guard lock(mu_);
  cutOff_ = true;
  cv_.notify_all();
}

void Pipe::Abandon() {
  std::lock_guard lock(mu_);
  abandoned_ = true;
  buf_.clear();
  frontOff_ = 0;
  bufLen_ = 0;
  cv_.notify_all();
}

errors::Result<size_t> Pipe::Read(char* p, size_t n) {
  std::unique_lock lock(mu_);
  if (n == 0) return {0, nullptr};
  cv_.wait(lock, [&] { return bytesLeft_ <= 0 || !buf_.empty() || cutOff_ || failed_; });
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
  lock.unlock();
  cv_.notify_all();
  return {k, nullptr};
}

}  // namespace omnix::omnixconn
