// Jobs as the event server receives them, and the answers it builds.
//
// Every client talks to the event server over one byte stream per
// connection. Each request is one job, framed like an HTTP/1.1 request:
//
//   POST /21/0 HTTP/1.1          GET without a body; /category/sub-category
//   Content-Length:3             only with a body
//   User:Anna                    escaped user name (see encodeParam)
//   ConnName:Finish PC           escaped connection name (or User-Agent)
//   Authorization: Bearer xyz    as it is
//   JobID:7                      the client's number, echoed in the answer
//   Param0:/api/contests         escaped parameters, numbered from 0, in any order
//   Param1:de
//                                empty line, then Content-Length body bytes
//
// The server reads the next request as soon as the previous body is read,
// so jobs of one connection run at once; each answer (result.h) carries the
// JobID it belongs to. User and ConnName carry over from one request to the
// next on the same connection (ConnectionContext).
//
// A connection reader does, for every request:
//
//   job::Request scratch;
//   job::ConnectionContext names;
//   for (;;) {
//     auto [parsed, err] = job::ReadJob(in, scratch, names, limits);
//     if (err) break;  // ErrEOF: the client closed; anything else: unframeable
//     if (parsed.refused) { queue(parsed.job.RespondError(parsed.refused)); continue; }
//     dispatch(std::move(parsed.job));
//   }
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/request.h"
#include "omnixbase/job/result.h"
#include "omnixbase/job/stream.h"

namespace omnix::job {

// Job categories: the first path segment of a request. Any other number is
// a job for the event engine of the connection's open event.
enum Category : int64_t {
  CatFile = 1,              // open, list and create files, log in, server ID
  CatSynchronization = 16,  // file synchronisation of an open event
  CatHTTP = 21,             // event API: parameter 0 holds the route and its query
};

using Clock = std::chrono::system_clock;

// Queues a push on the job's connection; may be called from any task.
using TriggerSenderFunc = std::function<void(std::unique_ptr<Message>)>;

// A value with a JSON form: MarshalJSON giving the JSON text, or the text
// and an error.
template <class T>
concept JSONMarshaler = requires(const T& v) {
  requires std::same_as<decltype(v.MarshalJSON()), errors::Result<std::string>> ||
      std::convertible_to<decltype(v.MarshalJSON()), std::string>;
};

namespace detail {

// What an answer takes from its job.
struct AnswerBasis {
  int64_t id;                   // the job's ID
  int64_t foreign_id;           // the job's ForeignID
  Clock::time_point reception;  // the job's ReceptionTime
  Clock::time_point start;      // the job's StartTime
};

std::unique_ptr<JobResult> Respond(const AnswerBasis& b, int64_t result, std::string data);
std::unique_ptr<JobResultReader> RespondReader(const AnswerBasis& b, int64_t result,
                                               std::unique_ptr<Reader> data,
                                               int64_t content_length);
std::unique_ptr<JobResult> RespondError(const AnswerBasis& b, const errors::Error& err);

template <JSONMarshaler T>
errors::Result<std::string> Marshal(const T& v) {
  if constexpr (std::same_as<decltype(v.MarshalJSON()), errors::Result<std::string>>) {
    return v.MarshalJSON();
  } else {
    return {std::string(v.MarshalJSON()), nullptr};
  }
}

template <JSONMarshaler T>
std::unique_ptr<JobResult> RespondObject(const AnswerBasis& b, const T& v) {
  auto [json, err] = Marshal(v);
  if (err) return RespondError(b, err);
  return Respond(b, ResponseJSON, std::move(json));
}

}  // namespace detail

// The answer responders that OmnixJob and VOmnixJob both offer. Each builds
// the job's answer: ServerID and JobID from the job's ID and ForeignID,
// WaitingTime from ReceptionTime to StartTime, ExecutionTime from StartTime
// to now (JobSeconds).
template <class Job>
class Responders {
 public:
  // An answer with the result code and body.
  std::unique_ptr<JobResult> Respond(int64_t result, std::string data) const {
    return detail::Respond(Basis(), result, std::move(data));
  }
  // An answer whose body is streamed from data, content_length bytes.
  std::unique_ptr<JobResultReader> RespondReader(int64_t result, std::unique_ptr<Reader> data,
                                                 int64_t content_length) const {
    return detail::RespondReader(Basis(), result, std::move(data), content_length);
  }
  // No error: ResponseNone without a body. Else the error's number as a
  // negative code (a positive n gives -n, 0 gives -500) with the body
  // {"error":"<the error's text>"}.
  std::unique_ptr<JobResult> RespondError(const errors::Error& err) const {
    return detail::RespondError(Basis(), err);
  }
  std::unique_ptr<JobResult> RespondJSON(std::string json) const {
    return Respond(ResponseJSON, std::move(json));
  }
  std::unique_ptr<JobResult> RespondText(std::string text) const {
    return Respond(ResponseText, std::move(text));
  }
  // ResponseJSON with the value's JSON form, or RespondError of the
  // encoding error.
  template <JSONMarshaler T>
  std::unique_ptr<JobResult> RespondObject(const T& v) const {
    return detail::RespondObject(Basis(), v);
  }
  // RespondError of err when there is one, else RespondObject of v.
  template <JSONMarshaler T>
  std::unique_ptr<JobResult> RespondObjectOrErr(const T& v, const errors::Error& err) const {
    if (err) return RespondError(err);
    return RespondObject(v);
  }

 private:
  detail::AnswerBasis Basis() const {
    const Job& j = static_cast<const Job&>(*this);
    return {j.ID, j.ForeignID, j.ReceptionTime, j.StartTime};
  }
};

// One request as the event server handles it.
struct OmnixJob : Responders<OmnixJob> {
  int64_t ID = 0;                   // the server's job number (NextJobID)
  int64_t ForeignID = 0;            // the client's job number (JobID header)
  job::Category Category{};         // first path segment
  int64_t SubCategory = 0;          // second path segment
  std::vector<std::string> Param;   // ParamN headers at index N, unescaped
  std::string DataBytes;            // the whole request body
  int64_t ConnectionID = 0;         // the connection's number; set at dispatch
  std::string ConnectionName;       // ConnName (or User-Agent), else the connection's name
  std::string AuthToken;            // the Authorization header as it came
  std::string UserNameForHistory;   // User, else the connection's previous user
  Clock::time_point ReceptionTime;  // when the parser built the record
  Clock::time_point StartTime;      // when the job's task started; set at dispatch
  TriggerSenderFunc TriggerSender;  // queues a push on the connection; set at dispatch
};

// A request whose body is a stream: a job passed on to another server.
struct VOmnixJob : Responders<VOmnixJob> {
  int64_t ID = 0;                   // the server's job number
  int64_t ForeignID = 0;            // the client's job number, written as JobID
  job::Category Category{};         // first path segment
  int64_t SubCategory = 0;          // second path segment
  std::vector<std::string> Param;   // parameters, unescaped
  std::unique_ptr<Reader> Data;     // the body; may be absent
  int64_t ContentLength = 0;        // bytes Data yields; 0 means no body
  int64_t ConnectionID = 0;         // the connection's number
  std::string ConnectionName;       // written as ConnName when not empty
  std::string AuthToken;            // written as Authorization when not empty
  std::string UserNameForHistory;   // written as User when not empty
  Clock::time_point ReceptionTime;  // when the record was built
  Clock::time_point StartTime;      // when the job's task started

  // The request head as a client writes it: POST with Content-Length when
  // ContentLength is above 0, else GET; User, ConnName and Authorization
  // when not empty; JobID; the parameters in order.
  std::string CreateHTTP() const;
  // The head, then ContentLength bytes of Data: the bytes written and the
  // first error (ErrUnexpectedEOF when Data ends early).
  errors::Result<int64_t> WriteTo(Writer* w);
};

// The next number of the process-wide job counter: 1 for the first request
// after start, one more for every request; a 32-bit counter that wraps to
// negative numbers after 2,147,483,647 jobs.
int64_t NextJobID();

// A new job with the next ID, received now.
OmnixJob NewOmnixJob();

// A parameter (or user or connection name) as it arrived, unescaped: one
// leading blank dropped; backslash pairs \\ \n \r become a backslash, LF and
// CR; a backslash before anything else stays.
std::string decodeParam(std::string_view s);
// The escaping of the clients: every backslash doubled first, then CR as \r
// and LF as \n.
std::string encodeParam(std::string_view s);

// A duration in an answer's seconds: whole milliseconds, truncated towards
// zero, divided by 1000.
double JobSeconds(Clock::duration d);

// One job read from a connection.
struct ParsedJob {
  OmnixJob job;           // the job; when refused, only ID, ForeignID and ReceptionTime count
  errors::Error refused;  // set when the request broke a limit: answer with it, do not run
};

// Builds a job from a request head and reads its body from body: the next
// ID, ReceptionTime now, category and sub-category from the path, the known
// headers, the parameters, the whole body. A request past a limit has its
// body read and dropped and comes back refused. An error (the body ended
// early, the stream failed) means the job cannot run and the connection ends.
errors::Result<ParsedJob> NewOmnixJobFromHTTP(const Request& req, BufferedReader& body,
                                              const ParserLimits& limits);

// What the requests of one connection carry over to the next: a job without
// User runs for the previous job's user, one without ConnName (or
// User-Agent) under the connection's current name; an empty value counts as
// none.
struct ConnectionContext {
  std::string User;  // the user of the last job that named one
  std::string Name;  // the connection's current name

  // Fills the job's missing names from the connection, or takes its names.
  void Apply(OmnixJob& job);
};

// Reads the next request (scratch keeps its buffers from call to call),
// builds its job and applies the connection's names to it. A refused request
// leaves the connection's names as they were. ErrEOF: the stream ended
// cleanly between requests; any other error ends the connection.
errors::Result<ParsedJob> ReadJob(BufferedReader& r, Request& scratch, ConnectionContext& names,
                                  const ParserLimits& limits);

}  // namespace omnix::job
