#include "omnixbase/omnixclient/file.h"

#include <zlib.h>

#include <array>
#include <charconv>

#include "lib/helpers/query.h"
#include "model/decimal/decimal.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {

// The file jobs of category 1.
constexpr int64_t kSubCopy = 6;
constexpr int64_t kSubGetFile = 7;
// The server's answer for a route it does not know.
constexpr int64_t kCommandUnknown = -404;

// The whole text as a decimal int; anything else fails.
errors::Result<int> parseInt(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) {
    return {0, errors::Errorf("invalid integer %q", std::string(s))};
  }
  return {v, nullptr};
}

// A reader over bytes held in memory.
class OwnedReader final : public job::Reader {
 public:
  explicit OwnedReader(std::string data) : r_(std::move(data)) {}
  errors::Result<size_t> Read(char* p, size_t n) override { return r_.Read(p, n); }

 private:
  job::StringReader r_;  // the inflated file
};

class Base64Reader final : public job::Reader {
 public:
  explicit Base64Reader(std::unique_ptr<job::Reader> in) : in_(std::move(in)) {}

  errors::Result<size_t> Read(char* p, size_t n) override {
    while (out_.size() - outPos_ == 0) {
      if (err_) return {0, err_};
      fill();
    }
    size_t k = std::min(n, out_.size() - outPos_);
    std::copy_n(out_.data() + outPos_, k, p);
    outPos_ += k;
    return {k, nullptr};
  }

 private:
  static int value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  }

  // Decodes the next piece of input into out_, or sets err_.
  void fill() {
    out_.clear();
    outPos_ = 0;
    char buf[48 * 1024];
    auto [n, rerr] = in_->Read(buf, sizeof buf);
    for (size_t i = 0; i < n && !err_; ++i) take(static_cast<unsigned char>(buf[i]), offset_ + i);
    offset_ += n;
    if (err_ || !rerr) return;
    if (!errors::Is(rerr, job::ErrEOF)) {
      err_ = errors::Wrap(rerr);
    } else if (have_ != 0) {
      err_ = errors::WithMsg(job::ErrUnexpectedEOF, "base64 data ends inside a group");
    } else {
      err_ = job::ErrEOF;
    }
  }

  void take(unsigned char c, int64_t at) {
    if (c == '\r' || c == '\n') return;
    if (padded_ && have_ == 0) {
      err_ = errors::Errorf("illegal base64 data at input byte %d", at);
      return;
    }
    if (c == '=') {
      // Padding may only fill the last one or two places of a group.
      if (have_ < 2) {
        err_ = errors::Errorf("illegal base64 data at input byte %d", at);
        return;
      }
      ++pads_;
      group_[have_++] = 0;
      padded_ = true;
    } else {
      int v = value(c);
      if (v < 0 || padded_) {
        err_ = errors::Errorf("illegal base64 data at input byte %d", at);
        return;
      }
      group_[have_++] = static_cast<uint8_t>(v);
    }
    if (have_ < 4) return;
    const uint32_t bits = (uint32_t{group_[0]} << 18) | (uint32_t{group_[1]} << 12) |
                          (uint32_t{group_[2]} << 6) | group_[3];
    const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                           static_cast<char>(bits)};
    out_.append(bytes, 3 - pads_);
    have_ = 0;
    pads_ = 0;
  }

  std::unique_ptr<job::Reader> in_;  // the Base64 text
  std::string out_;                  // decoded bytes not yet handed out
  size_t outPos_ = 0;                // bytes of out_ handed out
  std::array<uint8_t, 4> group_{};   // the six-bit values of the current group
  int have_ = 0;                     // values in group_
  int pads_ = 0;                     // "=" in the current group
  bool padded_ = false;              // padding was seen: only line breaks may follow
  int64_t offset_ = 0;               // input bytes before the current piece
  errors::Error err_;                // the end or the failure, once known
};

}  // namespace

SteadyNow RealSteadyNow() {
  return [] { return std::chrono::steady_clock::now(); };
}

std::unique_ptr<job::Reader> NewBase64Reader(std::unique_ptr<job::Reader> in) {
  return std::make_unique<Base64Reader>(std::move(in));
}

errors::Result<std::string> InflateAll(job::Reader& in, int64_t maxBytes) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return {{}, errors::New("unzip failed: zlib initialisation")};
  struct Ender {
    z_stream* zs;
    ~Ender() { inflateEnd(zs); }
  } ender{&zs};

  std::string out;
  char inBuf[64 * 1024];
  char outBuf[256 * 1024];
  bool headerChecked = false;
  std::string head;  // the first two bytes, checked before inflating
  for (;;) {
    auto [n, rerr] = in.Read(inBuf, sizeof inBuf);
    if (n == 0 && rerr) {
      if (errors::Is(rerr, job::ErrEOF)) {
        if (!headerChecked) return {{}, errors::WithMsg(job::ErrUnexpectedEOF, "unzip failed")};
        return {{}, errors::WithMsg(job::ErrUnexpectedEOF, "event file ends early")};
      }
      return {{}, errors::Wrap(rerr)};
    }
    size_t off = 0;
    if (!headerChecked) {
      size_t k = std::min<size_t>(2 - head.size(), n);
      head.append(inBuf, k);
      if (head.size() == 2) {
        const auto b0 = static_cast<unsigned char>(head[0]);
        const auto b1 = static_cast<unsigned char>(head[1]);
        if ((b0 & 0x0f) != 8 || (b0 >> 4) > 7 || ((b0 << 8) | b1) % 31 != 0) {
          return {{}, errors::New("unzip failed: zlib: invalid header")};
        }
        headerChecked = true;
        zs.next_in = reinterpret_cast<Bytef*>(head.data());
        zs.avail_in = 2;
        zs.next_out = reinterpret_cast<Bytef*>(outBuf);
        zs.avail_out = sizeof outBuf;
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
          return {{}, errors::Errorf("unzip failed: zlib: %s", zs.msg ? zs.msg : "bad header")};
        }
      }
      off = k;
      if (!headerChecked) continue;
    }
    zs.next_in = reinterpret_cast<Bytef*>(inBuf + off);
    zs.avail_in = static_cast<uInt>(n - off);
    do {
      zs.next_out = reinterpret_cast<Bytef*>(outBuf);
      zs.avail_out = sizeof outBuf;
      int rc = inflate(&zs, Z_NO_FLUSH);
      const size_t got = sizeof outBuf - zs.avail_out;
      if (static_cast<int64_t>(out.size() + got) > maxBytes) {
        return {{}, errors::Errorf("event file inflates to more than %d bytes", maxBytes)};
      }
      out.append(outBuf, got);
      if (rc == Z_STREAM_END) return {std::move(out), nullptr};
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) {
        return {{}, errors::Errorf("zlib: %s", zs.msg ? zs.msg : "invalid data")};
      }
    } while (zs.avail_in > 0 || zs.avail_out == 0);
    if (rerr) {
      if (errors::Is(rerr, job::ErrEOF)) {
        return {{}, errors::WithMsg(job::ErrUnexpectedEOF, "event file ends early")};
      }
      return {{}, errors::Wrap(rerr)};
    }
  }
}

File::File(std::shared_ptr<omnixconn::OmnixConn> conn, SteadyNow now)
    : omnix_(std::move(conn)), now_(std::move(now)) {}

errors::Result<int> File::UserID() {
  const int32_t known = userID_.load();
  if (known >= 0) return {known, nullptr};
  omnixconn::ExecResult r = omnix_->Exec("file/owner", "");
  int id = 0;
  if (r.err && errors::No(r.err) == kCommandUnknown) {
    id = 0;
  } else {
    auto [text, err] = ReadAnswerText(std::move(r));
    if (err) return {0, std::move(err)};
    auto [v, perr] = parseInt(text);
    if (perr) return {0, std::move(perr)};
    id = v;
  }
  userID_.store(id);
  return {id, nullptr};
}

errors::Result<int> File::Copy() {
  auto [text, err] = ReadAnswerText(omnix_->ExecCommand2(job::CatFile, kSubCopy, {}, ""));
  if (err) return {0, std::move(err)};
  auto [v, perr] = parseInt(text);
  if (perr) return {0, errors::WithMsg(perr, "unexpected response copying file: " + text)};
  return {v, nullptr};
}

errors::Result<std::unique_ptr<job::Reader>> File::GetFile(bool zipped, bool returnEncoded,
                                                           const std::string& largeSettings) {
  omnixconn::ExecResult r =
      omnix_->ExecCommand2(job::CatFile, kSubGetFile, {zipped ? "2" : "0", largeSettings}, "");
  if (r.err) return {nullptr, std::move(r.err)};
  std::unique_ptr<job::Reader> body = std::move(r.data);
  if (!body) body = std::make_unique<OwnedReader>(std::string());
  if (returnEncoded) return {std::move(body), nullptr};
  if (!zipped) return {NewBase64Reader(std::move(body)), nullptr};
  auto [bytes, err] = InflateAll(*body, maxInflated_.load());
  if (err) return {nullptr, std::move(err)};
  // The rest of a body that ended in error is discarded by the connection.
  return {std::make_unique<OwnedReader>(std::move(bytes)), nullptr};
}

errors::Result<date::Time> File::ServerTime() {
  const auto t0 = now_();
  auto [res, err] = omnix_->ExecHTTP("file/servertime", "");
  if (err) return {{}, std::move(err)};
  auto [text, rerr] = omnixconn::ReadAll(res->Data.get());
  if (rerr) return {{}, errors::Wrap(rerr)};
  const auto elapsed = now_() - t0;
  auto [parsed, perr] = date::ParseTimeInLocation(kServerTimeLayout, text, date::Location::Local());
  if (perr) return {{}, std::move(perr)};
  // The server's waiting counts in whole milliseconds, as it reports them.
  const auto waiting = std::chrono::milliseconds(static_cast<int64_t>(res->WaitingTime * 1000));
  const date::Duration correction = (std::chrono::duration_cast<date::Duration>(waiting) -
                                     std::chrono::duration_cast<date::Duration>(elapsed)) /
                                    2;
  const date::Time result = parsed.Add(correction);
  const int64_t mid = omnix_->ModJobIDSettings();
  std::lock_guard lock(serverTimeMux_);
  haveServerTime_ = true;
  lastCall_ = now_();
  lastServerTime_ = result;
  lastServerTimeMID_ = mid;
  return {result, nullptr};
}

errors::Result<date::Time> File::ServerTimeCached() {
  const int64_t mid = omnix_->ModJobIDSettings();
  {
    std::lock_guard lock(serverTimeMux_);
    if (haveServerTime_) {
      const auto fresh =
          mid == lastServerTimeMID_ ? std::chrono::seconds(60) : std::chrono::seconds(10);
      const auto passed = now_() - lastCall_;
      if (passed < fresh) {
        return {lastServerTime_.Add(std::chrono::duration_cast<date::Duration>(passed)), nullptr};
      }
    }
  }
  return ServerTime();
}

errors::Error File::SetDecoderTime(const decimal::Decimal& t) {
  return CheckAnswer(omnix_->Exec("file/setdecodertime?time=" + t.ToString(), ""));
}

errors::Result<std::string> File::CheckExpression(const std::string& expression, bool returnTree) {
  return ReadAnswerText(
      omnix_->Exec("file/checkexpression?expression=" + helpers::QueryEscape(expression) +
                       (returnTree ? "&returntree=1" : "&returntree=0"),
                   ""));
}

}  // namespace omnix::omnixclient
