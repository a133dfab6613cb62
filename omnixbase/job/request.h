// Reading one job request: an HTTP/1.1 request head (first line and header
// lines) whose body stays in the stream until the job parser reads it.
//
// The reader accepts what an HTTP/1.1 server accepts and the job clients
// send: lines ending in CR LF (or a bare LF), a header name up to the first
// colon, its value with blanks and tabs trimmed on both sides, names matched
// without regard to case, repeated headers kept in order. No Host header is
// needed and Connection changes nothing: requests follow each other on one
// stream for as long as it lives. A body is framed by Content-Length only;
// the clients never send chunked bodies, so Transfer-Encoding ends the
// connection instead of being misread as the next request.
//
// Written here rather than taken from a library because the limits must
// refuse one request and keep the connection: past a limit the rest of the
// head and the body are read and dropped and the job number is kept, so the
// client gets its error and the next request is found. Debian's http-parser
// ends the parse at its fixed head limit (and is no longer maintained), and
// Beast's parser brings Asio with it.
//
// Two kinds of failure:
//   - A request the reader cannot frame (bad first line, bad header line,
//     bad Content-Length, end of stream) is an error: the connection ends.
//   - A request that breaks one of the ParserLimits is read to its end
//     without keeping what lies past the limit, and marked refused: the
//     server answers it with that error and goes on with the next request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/stream.h"

namespace omnix::job {

// The biggest request body taken by default. The body is held whole in
// memory before the job runs; the biggest legitimate bodies are whole event
// files and photos sent with file and synchronisation jobs.
inline constexpr int64_t kDefaultMaxBodyBytes = int64_t{256} << 20;
// The longest header line (and request line) by default. Every parameter is
// one header line and carries texts such as API routes with their queries,
// filter expressions and setting values; bulk data travels in the body.
inline constexpr size_t kDefaultMaxLineBytes = size_t{1} << 20;
// The most bytes of first line and header lines kept per request by default:
// what bounds a head's memory whatever the number of lines.
inline constexpr size_t kDefaultMaxHeadBytes = size_t{16} << 20;
// The highest parameter number taken by default. The parameter list grows
// to the highest number given, so this bounds the list a request can make
// (about 32 bytes per entry).
inline constexpr int64_t kDefaultMaxParamIndex = 10000;
// The most header lines by default: every allowed parameter plus room for
// the fixed headers (User, ConnName, Authorization, JobID, ...).
inline constexpr size_t kDefaultMaxHeaderCount = 10100;

// The bounds of one request; a setting can raise them.
struct ParserLimits {
  int64_t max_body_bytes = kDefaultMaxBodyBytes;     // Content-Length above this is refused
  size_t max_line_bytes = kDefaultMaxLineBytes;      // per line, without CR LF
  size_t max_head_bytes = kDefaultMaxHeadBytes;      // all kept lines of one head together
  size_t max_header_count = kDefaultMaxHeaderCount;  // header lines per request
  int64_t max_param_index = kDefaultMaxParamIndex;   // the N of the highest "ParamN"
};

// The error number of a refused request: it is answered like a bad request.
inline constexpr int64_t kRefusedErrNo = -400;

// One request head as ReadRequest gives it. A connection keeps one Request
// and reads into it again and again, so its buffers are reused.
class Request {
 public:
  std::string_view method() const { return Part(method_); }
  // The request target as written on the first line.
  std::string_view target() const { return Part(target_); }
  // The target's path with %-escapes decoded, without the query.
  std::string_view path() const { return path_; }
  std::string_view proto() const { return Part(proto_); }

  size_t header_count() const { return headers_.size(); }
  std::string_view header_name(size_t i) const { return Part(headers_[i].name); }
  std::string_view header_value(size_t i) const { return Part(headers_[i].value); }
  // The first value of the header, the name matched without regard to case;
  // found (when given) tells whether the header was there at all.
  std::string_view Get(std::string_view name, bool* found = nullptr) const;

  // The body length from Content-Length; 0 without one.
  int64_t content_length() const { return content_length_; }
  // Set when the request broke a limit: it must be answered with this error
  // instead of being run. Empty for a request within every limit.
  const errors::Error& refused() const { return refused_; }

 private:
  friend class RequestParser;

  struct Span {
    size_t off = 0;  // first byte in head_
    size_t len = 0;  // bytes
  };
  struct Header {
    Span name;   // as sent
    Span value;  // trimmed
  };

  std::string_view Part(Span s) const { return std::string_view(head_).substr(s.off, s.len); }
  void Clear();

  std::string head_;                 // the kept lines back to back, without line ends
  std::string path_;                 // decoded path
  Span method_, target_, proto_;     // parts of the first line
  std::vector<Header> headers_;      // in the order they came
  int64_t content_length_ = 0;       // body bytes
  bool has_content_length_ = false;  // a Content-Length header came
  errors::Error refused_;            // the first limit broken, or empty
};

// Reads the next request head from r into req (reusing its buffers). The
// body is left in r. Gives ErrEOF when the stream ends cleanly before a new
// request; any other error means the stream can no longer be framed.
errors::Error ReadRequest(BufferedReader& r, const ParserLimits& limits, Request& req);

}  // namespace omnix::job
