#include "omnixbase/job/result.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "lib/json/json.h"

namespace omnix::job {

const errors::Error ErrWriterNil = errors::Foreign("writer nil");

namespace {

constexpr std::string_view kStatusLine = "HTTP/1.1 200 OK\r\n";
constexpr std::string_view kCRLF = "\r\n";

// The most bytes PutSeconds writes: 17 significant digits, sign, point and
// a three-digit exponent, or up to four zeros after the point.
constexpr size_t kMaxSecondsChars = 32;
// The most bytes of an answer head: the status line, two times and four
// 64-bit integers with their names, the empty line.
constexpr size_t kMaxAnswerHead = 256;

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* PutInt(char* p, int64_t v) { return std::to_chars(p, p + 20, v).ptr; }

// Times of answers are whole milliseconds (JobSeconds) below a million
// seconds; for those the shortest form is simply the milliseconds with the
// point three places in and trailing zeros dropped, which spares the general
// float conversion. Gives nullptr for any other value.
char* PutMilliseconds(char* p, double s) {
  if (!(s > -1e6 && s < 1e6) || s == 0) return nullptr;
  const int64_t ms = std::llround(s * 1000);
  if (static_cast<double>(ms) / 1000.0 != s) return nullptr;
  uint64_t u = ms < 0 ? static_cast<uint64_t>(-ms) : static_cast<uint64_t>(ms);
  if (ms < 0) *p++ = '-';
  p = std::to_chars(p, p + 20, u / 1000).ptr;
  unsigned frac = static_cast<unsigned>(u % 1000);
  if (frac != 0) {
    *p++ = '.';
    char digits[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10)};
    size_t n = 3;
    while (digits[n - 1] == '0') --n;
    p = Put(p, std::string_view(digits, n));
  }
  return p;
}

char* PutSeconds(char* p, double s) {
  // Spelled out because the float forms of the standard library name these
  // "nan" and "inf", and the clients read the upper-case forms.
  if (std::isnan(s)) return Put(p, "NaN");
  if (std::isinf(s)) return Put(p, s > 0 ? "+Inf" : "-Inf");
  if (s == 0 && !std::signbit(s)) {
    *p = '0';
    return p + 1;
  }
  if (char* end = PutMilliseconds(p, s)) return end;
  // The shortest round-trip digits in exponent form tell the decimal exponent;
  // "d.ddde+XX" is already the exponent form wanted.
  const auto sci = std::to_chars(p, p + kMaxSecondsChars, s, std::chars_format::scientific);
  const char* e = static_cast<const char*>(std::memchr(p, 'e', sci.ptr - p));
  int exp = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), sci.ptr, exp);
  if (exp < -4 || exp >= 6) return sci.ptr;
  return std::to_chars(p, p + kMaxSecondsChars, s, std::chars_format::fixed).ptr;
}

char* PutIntHeader(char* p, std::string_view name, int64_t v) {
  p = Put(p, name);
  p = PutInt(p, v);
  return Put(p, kCRLF);
}

// The head shared by both answer records, into a buffer of kMaxAnswerHead.
size_t PutAnswerHead(char* buf, int64_t job_id, int64_t server_id, double waiting, double execution,
                     int64_t result, int64_t length) {
  char* p = Put(buf, kStatusLine);
  p = PutIntHeader(p, "JobID:", job_id);
  p = PutIntHeader(p, "ServerID:", server_id);
  p = Put(p, "WaitingTime:");
  p = PutSeconds(p, waiting);
  p = Put(p, kCRLF);
  p = Put(p, "ExecutionTime:");
  p = PutSeconds(p, execution);
  p = Put(p, kCRLF);
  p = PutIntHeader(p, "Result:", result);
  p = PutIntHeader(p, "Content-Length:", length);
  p = Put(p, kCRLF);
  return static_cast<size_t>(p - buf);
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  out.append(buf, PutInt(buf, v));
}

void AppendIntHeader(std::string& out, std::string_view name, int64_t v) {
  char buf[64];
  out.append(buf, PutIntHeader(buf, name, v));
}

// A push head: the status line, five headers of at most about 40 bytes each.
constexpr size_t kPushHeadReserve = 192;

}  // namespace

void AppendSeconds(std::string& out, double s) {
  char buf[kMaxSecondsChars];
  out.append(buf, PutSeconds(buf, s));
}

// ---- JobResult -------------------------------------------------------------

std::string JobResult::CreateHTTP() const {
  char head[kMaxAnswerHead];
  const size_t n = PutAnswerHead(head, JobID, ServerID, WaitingTime, ExecutionTime, Result,
                                 static_cast<int64_t>(Data.size()));
  std::string out;
  out.reserve(n + Data.size());
  out.append(head, n);
  out.append(Data);
  return out;
}

errors::Result<int64_t> JobResult::WriteTo(Writer* w) {
  if (w == nullptr) return {0, ErrWriterNil};
  char head[kMaxAnswerHead];
  const size_t len = PutAnswerHead(head, JobID, ServerID, WaitingTime, ExecutionTime, Result,
                                   static_cast<int64_t>(Data.size()));
  const std::array<std::string_view, 2> parts = {std::string_view(head, len), Data};
  auto [n, err] = w->WriteParts(parts);
  return {static_cast<int64_t>(n), err};
}

// ---- JobResultReader -------------------------------------------------------

std::string JobResultReader::CreateHTTP() const {
  char head[kMaxAnswerHead];
  return std::string(head, PutAnswerHead(head, JobID, ServerID, WaitingTime, ExecutionTime, Result,
                                         ContentLength));
}

errors::Result<int64_t> JobResultReader::WriteTo(Writer* w) {
  if (w == nullptr) return {0, ErrWriterNil};
  // The peer reads exactly the announced bytes as the body and the next
  // message after them, so any other number would misframe everything that
  // follows on the connection. What can be seen before the head is refused
  // before it; a stream that turns out shorter leaves the connection
  // misframed, and its error tells the sender to end it.
  if (ContentLength < 0) {
    return {0, errors::Errorf("job %d: negative content length %d", ServerID, ContentLength)};
  }
  if (ContentLength > 0 && !Data) {
    return {0, errors::Errorf("job %d: content length %d without a body stream", ServerID,
                              ContentLength)};
  }
  auto [n, err] = w->Write(CreateHTTP());
  int64_t written = static_cast<int64_t>(n);
  if (err || !Data) return {written, err};
  auto [m, cerr] = CopyN(*w, *Data, ContentLength);
  written += m;
  if (errors::Is(cerr, ErrUnexpectedEOF)) {
    return {written,
            errors::Wrap(cerr, errors::Msgf("job %d: body stream ended after %d of %d bytes",
                                            ServerID, m, ContentLength))};
  }
  if (cerr) return {written, cerr};
  // Only the announced bytes went out; a stream with more is at fault too.
  char extra = 0;
  auto [k, perr] = Data->Read(&extra, 1);
  if (k > 0) {
    return {written, errors::Errorf("job %d: body stream longer than its content length %d",
                                    ServerID, ContentLength)};
  }
  if (perr && !errors::Is(perr, ErrEOF)) return {written, perr};
  return {written, nullptr};
}

// ---- RawJSON ---------------------------------------------------------------

void RawJSON::AppendMarshalJSON(std::string& out) const {
  if (!Bytes.empty() && (Bytes[0] == '[' || Bytes[0] == '{')) {
    out.append(Bytes);
  } else {
    json::AppendString(out, Bytes);
  }
}

errors::Result<std::string> RawJSON::MarshalJSON() const {
  std::string out;
  AppendMarshalJSON(out);
  return {std::move(out), nullptr};
}

// ---- TriggerResult ---------------------------------------------------------

std::string TriggerResult::CreateHTTP() const {
  std::string out;
  out.reserve(kPushHeadReserve + SplitName.size() + Data.Bytes.size());
  out.append(kStatusLine);
  AppendIntHeader(out, "TriggerID:", TriggerID);
  if (Result != 0) AppendIntHeader(out, "Result:", Result);
  if (RawDataID != 0) AppendIntHeader(out, "RawDataID:", RawDataID);
  if (Bib != 0) AppendIntHeader(out, "Bib:", Bib);
  if (!SplitName.empty()) {
    out.append("SplitName:");
    // A line break inside the value would end the header early and leave
    // the rest as a malformed line, which makes clients drop the connection
    // and every message after it; a blank keeps the name readable.
    for (const char c : SplitName) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    out.append(kCRLF);
  }
  AppendIntHeader(out, "Content-Length:", static_cast<int64_t>(Data.Bytes.size()));
  out.append(kCRLF);
  out.append(Data.Bytes);
  return out;
}

errors::Result<int64_t> TriggerResult::WriteTo(Writer* w) {
  if (w == nullptr) return {0, ErrWriterNil};
  auto [n, err] = w->Write(CreateHTTP());
  return {static_cast<int64_t>(n), err};
}

errors::Result<std::string> TriggerResult::MarshalJSON() const {
  std::string out;
  out.reserve(128 + SplitName.size() + Data.Bytes.size());
  out.append("{\"TriggerID\":");
  AppendInt(out, TriggerID);
  out.append(",\"Result\":");
  AppendInt(out, Result);
  out.append(",\"RawDataID\":");
  AppendInt(out, RawDataID);
  out.append(",\"SplitName\":");
  json::AppendString(out, SplitName);
  out.append(",\"Bib\":");
  AppendInt(out, Bib);
  out.append(",\"Fields\":");
  Data.AppendMarshalJSON(out);
  out.append(",\"ContentLength\":");
  AppendInt(out, ContentLength);
  out.push_back('}');
  return {std::move(out), nullptr};
}

}  // namespace omnix::job
