#include "omnixbase/job/job.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/json/json.h"
#include "omnixbase/job/ascii.h"

namespace omnix::job {

namespace {

// The process-wide job counter. 32 bits because the clients' job numbers
// are 32-bit; it wraps to negative numbers like theirs.
std::atomic<int32_t> maxJobID{0};

// A decimal integer, or `fallback` for anything else.
int64_t IntOr(std::string_view s, int64_t fallback) {
  // Plain digits that always fit are the usual case and need no error value.
  if (!s.empty() && s.size() <= 18) {
    int64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    if (i == s.size()) return v;
  }
  auto [v, err] = helpers::ParseInt(s, 10, 64);
  return err ? fallback : v;
}

int64_t IntOrZero(std::string_view s) { return IntOr(s, 0); }
int64_t IntOrMinusOne(std::string_view s) { return IntOr(s, -1); }

// A body is read in pieces of this size at first and then in pieces as big
// as what has arrived, so memory follows the bytes that really come, never
// the length a request merely claims.
constexpr size_t kBodyChunk = 64 * 1024;

errors::Error Refusal(std::string msg) {
  return errors::New(std::move(msg), errors::ErrNo(kRefusedErrNo));
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// A header value written as it is must not end its line early.
void AppendOneLine(std::string& out, std::string_view v) {
  for (const char c : v) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

int64_t NextJobID() {
  const int32_t before = maxJobID.fetch_add(1, std::memory_order_relaxed);
  // Computed unsigned: the step past the largest value wraps instead of
  // overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(before) + 1u);
}

OmnixJob NewOmnixJob() {
  OmnixJob job;
  job.ID = NextJobID();
  job.ReceptionTime = Clock::now();
  return job;
}

std::string decodeParam(std::string_view s) {
  if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        out.push_back(next == '\\' ? '\\' : next == 'n' ? '\n' : '\r');
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

std::string encodeParam(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (const char c : s) {
    switch (c) {
      case '\\':
        out.append("\\\\");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\n':
        out.append("\\n");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

double JobSeconds(Clock::duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) /
         1000.0;
}

// ---- Answers ---------------------------------------------------------------

namespace detail {

std::unique_ptr<JobResult> Respond(const AnswerBasis& b, int64_t result, std::string data) {
  auto r = std::make_unique<JobResult>();
  r->ServerID = b.id;
  r->JobID = b.foreign_id;
  r->WaitingTime = JobSeconds(b.start - b.reception);
  r->ExecutionTime = JobSeconds(Clock::now() - b.start);
  r->Result = result;
  r->Data = std::move(data);
  return r;
}

std::unique_ptr<JobResultReader> RespondReader(const AnswerBasis& b, int64_t result,
                                               std::unique_ptr<Reader> data,
                                               int64_t content_length) {
  auto r = std::make_unique<JobResultReader>();
  r->ServerID = b.id;
  r->JobID = b.foreign_id;
  r->WaitingTime = JobSeconds(b.start - b.reception);
  r->ExecutionTime = JobSeconds(Clock::now() - b.start);
  r->Result = result;
  r->Data = std::move(data);
  r->ContentLength = content_length;
  return r;
}

std::unique_ptr<JobResult> RespondError(const AnswerBasis& b, const errors::Error& err) {
  if (!err) return Respond(b, ResponseNone, {});
  const int64_t no = errors::No(err);
  const int64_t code = no > 0 ? -no : no < 0 ? no : Error500InternalServerError;
  std::string body = "{\"error\":";
  json::AppendString(body, errors::Text(err));
  body.push_back('}');
  return Respond(b, code, std::move(body));
}

}  // namespace detail

// ---- Reading requests ------------------------------------------------------

namespace {

// NewOmnixJobFromHTTP into a result the caller holds, so that the job is
// built in place instead of being moved through every return.
void FillJob(const Request& req, BufferedReader& body, const ParserLimits& limits,
             errors::Result<ParsedJob>& res) {
  ParsedJob& out = res.value;
  OmnixJob& job = out.job;
  job.ID = NextJobID();
  job.ReceptionTime = Clock::now();
  out.refused = req.refused();

  // "/1/22" splits into "", "1", "22": category and sub-category need at
  // least two slashes; further segments are ignored.
  const std::string_view path = req.path();
  if (const size_t s1 = path.find('/'); s1 != std::string_view::npos) {
    if (const size_t s2 = path.find('/', s1 + 1); s2 != std::string_view::npos) {
      const size_t s3 = path.find('/', s2 + 1);
      job.Category = static_cast<Category>(IntOrZero(path.substr(s1 + 1, s2 - s1 - 1)));
      job.SubCategory = IntOrZero(
          path.substr(s2 + 1, s3 == std::string_view::npos ? std::string_view::npos : s3 - s2 - 1));
    }
  }

  // Walked from the last header to the first so that the first value of a
  // repeated header (or of one parameter number sent twice) is the one that
  // stays.
  std::string_view conn_name;
  std::string_view user_agent;
  for (size_t i = req.header_count(); i-- > 0;) {
    const std::string_view name = req.header_name(i);
    const std::string_view value = req.header_value(i);
    // Names are told apart by length first: most requests have few headers
    // but every one of them passes here.
    bool known = true;
    switch (name.size()) {
      case 4:
        known = EqualFoldToken(name, "user");
        if (known) job.UserNameForHistory = decodeParam(value);
        break;
      case 5:
        known = EqualFoldToken(name, "jobid");
        if (known) job.ForeignID = IntOrZero(value);
        break;
      case 8:
        known = EqualFoldToken(name, "connname");
        if (known) conn_name = value;
        break;
      case 10:
        known = EqualFoldToken(name, "user-agent");
        if (known) user_agent = value;
        break;
      case 13:
        known = EqualFoldToken(name, "authorization");
        if (known) job.AuthToken = value;
        break;
      default:
        known = false;
    }
    if (known) continue;
    if (name.size() < 5 || !EqualFoldToken(name.substr(0, 5), "param")) continue;
    // Numbers that do not read, and negative ones, leave the header out.
    const std::string_view number = name.substr(5);
    const int64_t n = number.empty() ? -1 : IntOrMinusOne(number);
    if (n < 0) continue;
    if (n > limits.max_param_index) {
      if (!out.refused) {
        out.refused = Refusal(helpers::Sprintf("parameter number %d above the limit of %d", n,
                                               limits.max_param_index));
      }
      continue;
    }
    if (out.refused) continue;
    const auto index = static_cast<size_t>(n);
    if (job.Param.size() <= index) job.Param.resize(index + 1);
    job.Param[index] = decodeParam(value);
  }
  // The clients escape both names like parameters; a forwarding server
  // escapes them again, so they are kept unescaped here. An explicit ConnName
  // wins over a library's User-Agent.
  if (!conn_name.empty()) {
    job.ConnectionName = decodeParam(conn_name);
  } else {
    job.ConnectionName = std::string(user_agent);
  }

  const int64_t length = req.content_length();
  if (!out.refused && length > limits.max_body_bytes) {
    out.refused = Refusal(helpers::Sprintf("request body of %d bytes above the limit of %d bytes",
                                           length, limits.max_body_bytes));
  }
  if (out.refused) {
    // Read past the body so that the next request is found; nothing kept.
    job.Param.clear();
    res.err = body.Discard(length);
    return;
  }
  size_t have = 0;
  const auto want = static_cast<size_t>(length);
  while (have < want) {
    if (job.DataBytes.size() == have) {
      job.DataBytes.resize(have + std::min(want - have, std::max(kBodyChunk, have)));
    }
    auto [n, err] = body.Read(job.DataBytes.data() + have, job.DataBytes.size() - have);
    if (err) {
      job.DataBytes.resize(have);
      res.err = errors::Is(err, ErrEOF) ? ErrUnexpectedEOF : err;
      return;
    }
    have += n;
  }
}

}  // namespace

errors::Result<ParsedJob> NewOmnixJobFromHTTP(const Request& req, BufferedReader& body,
                                              const ParserLimits& limits) {
  errors::Result<ParsedJob> res;
  FillJob(req, body, limits, res);
  return res;
}

void ConnectionContext::Apply(OmnixJob& job) {
  if (job.UserNameForHistory.empty()) {
    job.UserNameForHistory = User;
  } else {
    User = job.UserNameForHistory;
  }
  if (job.ConnectionName.empty()) {
    job.ConnectionName = Name;
  } else {
    Name = job.ConnectionName;
  }
}

errors::Result<ParsedJob> ReadJob(BufferedReader& r, Request& scratch, ConnectionContext& names,
                                  const ParserLimits& limits) {
  errors::Result<ParsedJob> res;
  res.err = ReadRequest(r, limits, scratch);
  if (res.err) return res;
  FillJob(scratch, r, limits, res);
  if (!res.err && !res.value.refused) names.Apply(res.value.job);
  return res;
}

// ---- Writing requests ------------------------------------------------------

std::string VOmnixJob::CreateHTTP() const {
  std::string out;
  out.reserve(160);
  out.append(ContentLength > 0 ? "POST /" : "GET /");
  AppendInt(out, Category);
  out.push_back('/');
  AppendInt(out, SubCategory);
  out.append(" HTTP/1.1\r\n");
  if (ContentLength > 0) {
    out.append("Content-Length:");
    AppendInt(out, ContentLength);
    out.append("\r\n");
  }
  if (!UserNameForHistory.empty()) {
    out.append("User:").append(encodeParam(UserNameForHistory)).append("\r\n");
  }
  if (!ConnectionName.empty()) {
    out.append("ConnName:").append(encodeParam(ConnectionName)).append("\r\n");
  }
  if (!AuthToken.empty()) {
    out.append("Authorization: ");
    AppendOneLine(out, AuthToken);
    out.append("\r\n");
  }
  out.append("JobID:");
  AppendInt(out, ForeignID);
  out.append("\r\n");
  for (size_t i = 0; i < Param.size(); ++i) {
    out.append("Param");
    AppendInt(out, static_cast<int64_t>(i));
    out.push_back(':');
    out.append(encodeParam(Param[i]));
    out.append("\r\n");
  }
  out.append("\r\n");
  return out;
}

errors::Result<int64_t> VOmnixJob::WriteTo(Writer* w) {
  if (w == nullptr) return {0, ErrWriterNil};
  if (ContentLength > 0 && !Data) {
    // The head would promise bytes that never come and the peer would take
    // the next request for them.
    return {0,
            errors::Errorf("job %d: content length %d without a body stream", ID, ContentLength)};
  }
  auto [n, err] = w->Write(CreateHTTP());
  int64_t written = static_cast<int64_t>(n);
  if (err || ContentLength <= 0) return {written, err};
  char buf[kBodyChunk / 2];
  int64_t left = ContentLength;
  while (left > 0) {
    auto [k, rerr] = Data->Read(buf, static_cast<size_t>(std::min<int64_t>(left, sizeof buf)));
    if (k > 0) {
      auto [m, werr] = w->Write(std::string_view(buf, k));
      written += static_cast<int64_t>(m);
      if (werr) return {written, werr};
      left -= static_cast<int64_t>(k);
    } else {
      return {written, errors::Is(rerr, ErrEOF) ? ErrUnexpectedEOF : rerr};
    }
  }
  return {written, nullptr};
}

}  // namespace omnix::job
