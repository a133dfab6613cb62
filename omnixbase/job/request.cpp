#include "omnixbase/job/request.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "lib/helpers/format/format.h"
#include "omnixbase/job/ascii.h"

namespace omnix::job {

namespace {

// How much of a bad line an error message quotes: enough to recognise it,
// never a whole megabyte in a log record.
constexpr size_t kQuoteMax = 80;

std::string_view Excerpt(std::string_view s) { return s.substr(0, kQuoteMax); }

// The characters of an HTTP token (header names and methods), as a table:
// every header name passes here byte by byte.
constexpr auto kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 32] = true;
  for (const char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool IsToken(std::string_view s) {
  // Without an early exit: names are short and valid, and the loop stays
  // free of branches.
  bool ok = !s.empty();
  for (const char c : s) ok &= kTokenChars[static_cast<unsigned char>(c)];
  return ok;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool IsVersion(std::string_view p) {
  return p.size() == 8 && p.substr(0, 5) == "HTTP/" && p[5] >= '0' && p[5] <= '9' && p[6] == '.' &&
         p[7] >= '0' && p[7] <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// The path of a request target: origin form "/a/b?q", the asterisk form, or
// absolute form "scheme://host/a/b?q" (a scheme without "//" has no path).
errors::Error DecodePath(std::string_view target, std::string& path) {
  path.clear();
  std::string_view raw;
  if (target == "*") {
    raw = target;
  } else if (!target.empty() && target[0] == '/') {
    raw = target.substr(0, target.find('?'));
  } else {
    size_t i = 0;
    const auto alpha = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    while (i < target.size() &&
           (alpha(target[i]) ||
            (i > 0 && ((target[i] >= '0' && target[i] <= '9') || target[i] == '+' ||
                       target[i] == '-' || target[i] == '.')))) {
      ++i;
    }
    if (i == 0 || i >= target.size() || target[i] != ':') {
      return errors::Errorf("invalid request target %q", Excerpt(target));
    }
    std::string_view rest = target.substr(i + 1);
    if (rest.substr(0, 2) == "//") {
      rest = rest.substr(2);
      const size_t slash = rest.find_first_of("/?");
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      raw = rest.substr(0, rest.find('?'));
    }
  }
  if (raw.find('%') == std::string_view::npos) {
    path.assign(raw);
    return nullptr;
  }
  path.reserve(raw.size());
  for (size_t i = 0;;) {
    const size_t pct = raw.find('%', i);
    path.append(raw.substr(i, pct - i));
    if (pct == std::string_view::npos) return nullptr;
    const int hi = pct + 2 < raw.size() ? HexValue(raw[pct + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(raw[pct + 2]) : -1;
    if (lo < 0) return errors::Errorf("invalid URL escape %q", Excerpt(raw.substr(pct, 3)));
    path.push_back(static_cast<char>(hi * 16 + lo));
    i = pct + 3;
  }
}

// A Content-Length value: decimal digits only, within 63 bits.
bool ParseLength(std::string_view s, int64_t& n) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  const auto res = std::from_chars(s.data(), s.data() + s.size(), n);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

errors::Error Refusal(std::string msg) {
  return errors::New(std::move(msg), errors::ErrNo(kRefusedErrNo));
}

}  // namespace

void Request::Clear() {
  head_.clear();
  path_.clear();
  method_ = target_ = proto_ = Span{};
  headers_.clear();
  content_length_ = 0;
  has_content_length_ = false;
  refused_ = nullptr;
}

std::string_view Request::Get(std::string_view name, bool* found) const {
  for (const Header& h : headers_) {
    if (EqualFold(Part(h.name), name)) {
      if (found) *found = true;
      return Part(h.value);
    }
  }
  if (found) *found = false;
  return {};
}

// The pieces of ReadRequest, shared by its two ways of reading: lines are
// views into the bytes they were read from, `off` is where a line starts in
// req.head_ once the head is kept there.
class RequestParser {
 public:
  // The first line: method, target, version; the decoded path.
  static errors::Error FirstLine(Request& req, std::string_view line) {
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || !IsToken(line.substr(0, sp1)) ||
        !IsVersion(line.substr(sp2 + 1)) || sp2 == sp1 + 1) {
      return errors::Errorf("malformed HTTP request %q", Excerpt(line));
    }
    req.method_ = {0, sp1};
    req.target_ = {sp1 + 1, sp2 - sp1 - 1};
    req.proto_ = {sp2 + 1, line.size() - sp2 - 1};
    return DecodePath(line.substr(sp1 + 1, sp2 - sp1 - 1), req.path_);
  }

  // One header line, not empty: its name and trimmed value. A truncated
  // line (only its first bytes are at hand) may lack the colon.
  static errors::Error HeaderLine(Request& req, std::string_view line, bool truncated,
                                  std::string_view& name, std::string_view& value) {
    if (line[0] == ' ' || line[0] == '\t') {
      // Folded continuation lines are obsolete and no client writes them.
      return errors::Errorf("malformed header line %q", Excerpt(line));
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      if (!truncated) return errors::Errorf("malformed header line %q", Excerpt(line));
      name = value = {};
      return nullptr;
    }
    name = line.substr(0, colon);
    if (!IsToken(name)) return errors::Errorf("malformed header name %q", Excerpt(name));
    value = TrimBlanks(line.substr(colon + 1));
    // The framing headers are looked at whatever the limits say: without
    // them the next request could not be found.
    if (EqualFoldToken(name, "content-length")) {
      int64_t n = 0;
      if (truncated || !ParseLength(value, n)) {
        return errors::Errorf("bad Content-Length %q", Excerpt(value));
      }
      if (req.has_content_length_ && n != req.content_length_) {
        return errors::Errorf("conflicting Content-Length headers %d and %d", req.content_length_,
                              n);
      }
      req.content_length_ = n;
      req.has_content_length_ = true;
    } else if (EqualFoldToken(name, "transfer-encoding")) {
      return errors::Errorf("unsupported Transfer-Encoding %q", Excerpt(value));
    }
    return nullptr;
  }

  static void Keep(Request& req, std::string_view line, size_t off, std::string_view name,
                   std::string_view value) {
    req.headers_.push_back({{off, name.size()},
                            {off + static_cast<size_t>(value.data() - line.data()), value.size()}});
  }

  // The usual case: the whole head is already buffered and within every
  // limit. It is parsed where it lies and then kept with one copy. Gives
  // false, with req and r untouched, when the slow way must read it.
  static bool Buffered(BufferedReader& r, const ParserLimits& limits, Request& req,
                       errors::Error& err) {
    const std::string_view window = r.Peek();
    size_t pos = 0;
    bool first = true;
    for (;;) {
      const auto* lf =
          static_cast<const char*>(std::memchr(window.data() + pos, '\n', window.size() - pos));
      if (lf == nullptr) break;
      const size_t end = static_cast<size_t>(lf - window.data());
      std::string_view line = window.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > limits.max_line_bytes) break;
      if (first) {
        if ((err = FirstLine(req, line))) return true;
        first = false;
      } else if (line.empty()) {
        if (end + 1 > limits.max_head_bytes) break;
        req.head_.assign(window.data(), end + 1);
        r.Skip(end + 1);
        return true;
      } else {
        if (req.headers_.size() >= limits.max_header_count) break;
        std::string_view name, value;
        if ((err = HeaderLine(req, line, false, name, value))) return true;
        Keep(req, line, pos, name, value);
      }
      pos = end + 1;
    }
    req.Clear();
    return false;
  }

  static errors::Error Read(BufferedReader& r, const ParserLimits& limits, Request& req) {
    req.Clear();
    // A clean end between requests is told apart here, before any byte.
    if (auto err = r.FillEmpty()) return err;
    errors::Error err;
    if (Buffered(r, limits, req, err)) return err;
    return Streamed(r, limits, req);
  }

  // Line by line through the read buffer, enforcing the limits: what lies
  // past a limit is read and dropped.
  static errors::Error Streamed(BufferedReader& r, const ParserLimits& limits, Request& req) {
    std::string& head = req.head_;
    bool truncated = false;

    if (auto err = r.AppendLine(head, limits.max_line_bytes, truncated)) return err;
    if (truncated) {
      // Too long to keep, but the head can still be framed: refuse it.
      head.clear();
      req.refused_ =
          Refusal(helpers::Sprintf("request line longer than %d bytes", limits.max_line_bytes));
    } else if (auto err = FirstLine(req, head)) {
      return err;
    }

    for (;;) {
      const size_t start = head.size();
      if (auto err = r.AppendLine(head, limits.max_line_bytes, truncated)) {
        return errors::Is(err, ErrEOF) ? ErrUnexpectedEOF : err;
      }
      const std::string_view line = std::string_view(head).substr(start);
      if (line.empty()) return nullptr;
      std::string_view name, value;
      if (auto err = HeaderLine(req, line, truncated, name, value)) return err;

      bool keep = false;
      if (truncated) {
        if (!req.refused_) {
          req.refused_ =
              Refusal(helpers::Sprintf("header line longer than %d bytes", limits.max_line_bytes));
        }
      } else {
        if (!req.refused_ && req.headers_.size() >= limits.max_header_count) {
          req.refused_ =
              Refusal(helpers::Sprintf("more than %d header lines", limits.max_header_count));
        } else if (!req.refused_ && head.size() > limits.max_head_bytes) {
          req.refused_ =
              Refusal(helpers::Sprintf("request head longer than %d bytes", limits.max_head_bytes));
        }
        // Past a limit only the first job number is kept, so that the
        // refusal reaches the job that waits for it.
        bool have_job_id = false;
        if (req.refused_ && EqualFoldToken(name, "jobid")) req.Get("jobid", &have_job_id);
        keep = !req.refused_ || (EqualFoldToken(name, "jobid") && !have_job_id);
      }
      if (keep) {
        Keep(req, line, start, name, value);
      } else {
        head.resize(start);
      }
    }
  }
};

errors::Error ReadRequest(BufferedReader& r, const ParserLimits& limits, Request& req) {
  return RequestParser::Read(r, limits, req);
}

}  // namespace omnix::job
