#include "lib/magiconn/read_scan.h"

#include <cstdint>
#include <vector>

#include "lib/log/log.h"

namespace omnix::magiconn {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Bytes asked for by one read, and the most ReadAll takes at once.
constexpr size_t kReadChunk = 4096;
constexpr size_t kClearChunk = 512;

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

errors::FieldList byteList(std::string_view s) {
  errors::FieldList out;
  out.reserve(s.size());
  for (unsigned char c : s) out.emplace_back(static_cast<int>(c));
  return out;
}

errors::Error withFields(const errors::Error& err, std::string_view cmd, std::string_view answer) {
  if (!err) return nullptr;
  return errors::Wrap(err, errors::Fields{{"category", "magiconn.ReadScan"},
                                          {"cmd", std::string(cmd)},
                                          {"commandBytes", byteList(cmd)},
                                          {"answer", std::string(answer)},
                                          {"answerBytes", byteList(answer)}});
}

// Reads and logs raw data until the stream ends or a read fails.
errors::Error readAll(Reader& r, milliseconds wait) {
  uint8_t buf[kClearChunk];
  for (;;) {
    auto [n, err] = r.Read(buf, wait);
    if (n > 0) {
      log::Msgf("clearing pipe to decoder: %s", std::string(reinterpret_cast<char*>(buf), n));
    }
    if (err) return err;
    if (n == 0) return nullptr;
  }
}

}  // namespace

SplitFunc GetScanLines(std::string lineTermRead, bool eofLine) {
  const bool defaultRule = lineTermRead.empty();
  std::string term = defaultRule ? std::string(1, '\n') : std::move(lineTermRead);
  return [term = std::move(term), defaultRule, eofLine](std::string_view data,
                                                        bool atEOF) -> SplitResult {
    if (atEOF && data.empty()) return {};
    if (const size_t i = data.find(term); i != std::string_view::npos) {
      return {i + term.size(), true};
    }
    if (defaultRule) {
      if (const size_t i = data.find('\r'); i != std::string_view::npos) return {i + 1, true};
    }
    if (eofLine && atEOF) return {data.size(), true};
    return {};
  };
}

size_t ClearWaiting(Reader& r) {
  uint8_t buf[kClearChunk];
  size_t total = 0;
  for (;;) {
    auto [n, err] = r.Read(buf, milliseconds(0));
    if (n > 0) {
      log::Msgf("clearing pipe to decoder: %s", std::string(reinterpret_cast<char*>(buf), n));
    }
    total += n;
    if (err || n == 0) return total;
  }
}

errors::Error ReadScan(Reader& r, ReadType rt, std::string_view suffix,
                       const std::shared_ptr<LineChannel>& lines, milliseconds timeout,
                       std::string_view lineTermRead, bool ignoreEmpty, bool eofLine, bool trim,
                       std::string_view cmd) {
  const milliseconds wait =
      (rt == ReadEternal || timeout <= milliseconds(0)) ? kNoTimeout : timeout;
  if (rt == ReadAll) {
    errors::Error err = readAll(r, wait);
    lines->Close();
    return withFields(err, cmd, "");
  }

  const SplitFunc split = GetScanLines(std::string(lineTermRead), eofLine);
  std::string data;    // read and not yet split
  std::string answer;  // every line of this answer, for the error's fields
  std::string buffer;  // the lines not yet sent as one text (with a suffix)
  bool ended = false;  // the stream ended or a read failed: split what is left
  bool timedOut = false;
  errors::Error readErr;
  std::vector<uint8_t> chunk(kReadChunk);

  // The next line, or false when none comes (end, failure or time-out).
  auto nextLine = [&](std::string& line) -> bool {
    const auto deadline =
        wait == kNoTimeout ? steady_clock::time_point::max() : steady_clock::now() + wait;
    for (;;) {
      const SplitResult res = split(data, ended);
      if (res.found) {
        line.assign(data, 0, res.advance);
        data.erase(0, res.advance);
        return true;
      }
      if (ended) return false;
      if (data.size() >= kMaxLineBytes) {
        readErr = errors::Errorf("line longer than %d bytes", kMaxLineBytes);
        return false;
      }
      milliseconds left = kNoTimeout;
      if (wait != kNoTimeout) {
        left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0)) {
          timedOut = true;
          return false;
        }
      }
      const size_t room = std::min(chunk.size(), kMaxLineBytes - data.size());
      auto [n, err] = r.Read(std::span(chunk.data(), room), left);
      data.append(reinterpret_cast<const char*>(chunk.data()), n);
      if (errors::Is(err, ErrReadTimeout())) {
        timedOut = true;
        return false;
      }
      if (err) {
        readErr = err;
        ended = true;
      } else if (n == 0) {
        ended = true;
      }
    }
  };

  std::string line;
  while (nextLine(line)) {
    if (rt != ReadEternal) answer += line;
    const std::string_view trimmed = trimSpace(line);
    if (trimmed.empty()) {
      if (rt == ReadOne && ignoreEmpty) {
        log::Msg("magiconn: ignored empty line");
        continue;
      }
      if (rt != ReadEternal) break;
    }
    buffer += line;
    if (!suffix.empty()) {
      if (trimmed.ends_with(suffix)) {
        lines->Send(trim ? std::string(trimSpace(buffer)) : buffer);
        buffer.clear();
      }
    } else {
      lines->Send(trim ? std::string(trimmed) : line);
      // A reader without end must not keep every line it ever passed on.
      if (rt == ReadEternal) buffer.clear();
    }
    if (rt == ReadOne) break;
  }
  lines->Close();
  return withFields(timedOut ? ErrReadTimeout() : readErr, cmd, answer);
}

bool WriteToConn(Conn& conn, std::string_view cmd, ReadType rt,
                 const std::shared_ptr<LineChannel>& lines,
                 const std::shared_ptr<ErrorChannel>& errs, milliseconds timeout,
                 std::string_view lineTermRead, bool ignoreEmpty, bool eofLine, bool trim) {
  auto [n, err] = conn.Write(std::span(reinterpret_cast<const uint8_t*>(cmd.data()), cmd.size()));
  if (!err && n < cmd.size()) err = errors::Errorf("short write: %d of %d bytes", n, cmd.size());
  if (err) {
    lines->Close();
    errs->Send(errors::Wrap(err));
    return false;
  }
  errs->Send(ReadScan(conn, rt, "", lines, timeout, lineTermRead, ignoreEmpty, eofLine, trim, cmd));
  return true;
}

}  // namespace omnix::magiconn
