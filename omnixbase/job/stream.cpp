#include "omnixbase/job/stream.h"

#include <algorithm>
#include <cstring>

namespace omnix::job {

const errors::Error ErrEOF = errors::Foreign("EOF");
const errors::Error ErrUnexpectedEOF = errors::Foreign("unexpected EOF");

errors::Result<size_t> Writer::WriteParts(std::span<const std::string_view> parts) {
  size_t total = 0;
  for (const auto p : parts) total += p.size();
  std::string joined;
  joined.reserve(total);
  for (const auto p : parts) joined.append(p);
  return Write(joined);
}

errors::Result<int64_t> Copy(Writer& w, Reader& r) {
  // Large enough that a file answer moves in few system calls, small enough
  // to live on any thread's stack.
  constexpr size_t kCopyChunk = 32 * 1024;
  char buf[kCopyChunk];
  int64_t written = 0;
  for (;;) {
    auto [n, rerr] = r.Read(buf, sizeof buf);
    if (n > 0) {
      auto [m, werr] = w.Write(std::string_view(buf, n));
      written += static_cast<int64_t>(m);
      if (werr) return {written, werr};
    }
    if (rerr) {
      if (errors::Is(rerr, ErrEOF)) return {written, nullptr};
      return {written, rerr};
    }
  }
}

errors::Result<int64_t> CopyN(Writer& w, Reader& r, int64_t n) {
  constexpr size_t kCopyChunk = 32 * 1024;  // as Copy
  char buf[kCopyChunk];
  int64_t written = 0;
  while (written < n) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(n - written, kCopyChunk));
    auto [k, rerr] = r.Read(buf, want);
    if (k > 0) {
      auto [m, werr] = w.Write(std::string_view(buf, k));
      written += static_cast<int64_t>(m);
      if (werr) return {written, werr};
    }
    if (rerr && written < n) {
      return {written, errors::Is(rerr, ErrEOF) ? ErrUnexpectedEOF : rerr};
    }
  }
  return {written, nullptr};
}

errors::Result<size_t> StringReader::Read(char* p, size_t n) {
  if (pos_ >= data_.size()) return {0, ErrEOF};
  const size_t k = std::min({n, chunk_, data_.size() - pos_});
  std::memcpy(p, data_.data() + pos_, k);
  pos_ += k;
  return {k, nullptr};
}

errors::Result<size_t> StringWriter::Write(std::string_view data) {
  out_.append(data);
  return {data.size(), nullptr};
}

errors::Result<size_t> StringWriter::WriteParts(std::span<const std::string_view> parts) {
  size_t total = 0;
  for (const auto p : parts) total += p.size();
  out_.reserve(out_.size() + total);
  for (const auto p : parts) out_.append(p);
  return {total, nullptr};
}

BufferedReader::BufferedReader(Reader& r, size_t size) : r_(r) {
  buf_.resize(size == 0 ? kDefaultSize : size);
}

errors::Error BufferedReader::Fill() {
  pos_ = end_ = 0;
  auto [n, err] = r_.Read(buf_.data(), buf_.size());
  end_ = n;
  return n > 0 ? nullptr : err;
}

errors::Error BufferedReader::AppendLine(std::string& out, size_t max, bool& truncated) {
  truncated = false;
  size_t taken = 0;      // bytes of the line seen so far, kept or not
  bool cr_held = false;  // a CR ended the previous chunk and was not yet kept
  for (;;) {
    if (pos_ == end_) {
      if (auto err = Fill()) {
        if (errors::Is(err, ErrEOF)) return taken == 0 && !cr_held ? ErrEOF : ErrUnexpectedEOF;
        return err;
      }
    }
    const char* start = buf_.data() + pos_;
    const size_t avail = end_ - pos_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    size_t len = lf ? static_cast<size_t>(lf - start) : avail;
    pos_ += lf ? len + 1 : len;
    if (cr_held && len > 0) {
      // The CR held back was inside the line after all.
      if (taken < max) out.push_back('\r');
      ++taken;
      cr_held = false;
    }
    if (lf && len > 0 && start[len - 1] == '\r') {
      --len;
    } else if (!lf && len > 0 && start[len - 1] == '\r') {
      // It may end the line if the LF comes with the next chunk.
      --len;
      cr_held = true;
    }
    const size_t keep = taken < max ? std::min(len, max - taken) : 0;
    out.append(start, keep);
    taken += len;
    if (taken > max) truncated = true;
    if (lf) return nullptr;
  }
}

errors::Result<size_t> BufferedReader::Read(char* p, size_t n) {
  if (pos_ == end_) {
    // A read as large as the buffer skips it: no point in copying twice.
    if (n >= buf_.size()) return r_.Read(p, n);
    if (auto err = Fill()) return {0, err};
  }
  const size_t k = std::min(n, end_ - pos_);
  std::memcpy(p, buf_.data() + pos_, k);
  pos_ += k;
  return {k, nullptr};
}

errors::Error BufferedReader::Discard(int64_t n) {
  while (n > 0) {
    if (pos_ == end_) {
      if (auto err = Fill()) return errors::Is(err, ErrEOF) ? ErrUnexpectedEOF : err;
    }
    const size_t k = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(end_ - pos_)));
    pos_ += k;
    n -= static_cast<int64_t>(k);
  }
  return nullptr;
}

}  // namespace omnix::job
