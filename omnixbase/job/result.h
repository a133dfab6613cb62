// What the event server sends on a job connection: the answer to a job
// (JobResult, or JobResultReader for a body streamed from elsewhere) and the
// pushed trigger message (TriggerResult).
//
// Both are framed like HTTP/1.1 responses, every line ending in CR LF:
//
//   HTTP/1.1 200 OK              (also for errors)
//   JobID:7                      answers only; a push has TriggerID instead
//   ServerID:1
//   WaitingTime:1.5              seconds, shortest form that reads back exactly
//   ExecutionTime:0.012
//   Result:-404                  response kind (0..3) or negative error code
//   Content-Length:27
//                                empty line, then the body
//   {"error":"command unknown"}
//
// Headers are written as name, colon, value, with no blank anywhere: the
// business-object library looks for the name at the start of the line
// directly followed by the colon.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/stream.h"

namespace omnix::job {

// Response kinds: the Result of a job that succeeded.
inline constexpr int64_t ResponseNone = 0;  // done, no body
inline constexpr int64_t ResponseJSON = 1;  // JSON text
inline constexpr int64_t ResponseText = 2;  // plain text (CSV, HTML, fixed-width ...)
inline constexpr int64_t ResponseXML = 3;   // XML text

// Error codes: a negative Result, with a body {"error": message}.
inline constexpr int64_t ErrorInvalidFileGUID = -32;
inline constexpr int64_t ErrorBibNotFound = -33;
inline constexpr int64_t ErrorBibinUse = -34;
inline constexpr int64_t ErrorUnknownID = -35;
inline constexpr int64_t ErrorWriteProtection = -37;
inline constexpr int64_t ErrorSettingNotFound = -41;
inline constexpr int64_t ErrorPasswordIncorrect = -42;
inline constexpr int64_t ErrorNoConnectionEstablished = -44;
inline constexpr int64_t ErrorResultDoesNotExist = -45;
inline constexpr int64_t ErrorFileExisting = -46;
inline constexpr int64_t ErrorIDInUse = -47;
inline constexpr int64_t ErrorBibNegative = -48;
inline constexpr int64_t ErrorNotAnOmnixFile = -50;
inline constexpr int64_t ErrorInvalidParameters = -51;
inline constexpr int64_t ErrorLoginRequired = -52;
inline constexpr int64_t ErrorNotAllowedOnPublicServer = -53;
inline constexpr int64_t ErrorFileNotCheckedOut = -54;
inline constexpr int64_t ErrorFileCheckedOut = -55;
inline constexpr int64_t ErrorFileCannotBeCheckedOut = -56;
inline constexpr int64_t ErrorLoginIncorrect = -59;
inline constexpr int64_t ErrorNoFileOpen = -60;
inline constexpr int64_t ErrorFileNotCheckedIn = -61;
inline constexpr int64_t ErrorNoUserRights = -62;
inline constexpr int64_t ErrorVersionOutdated = -64;
inline constexpr int64_t ErrorGeneral = -255;
inline constexpr int64_t Error400BadRequest = -400;
inline constexpr int64_t Error401Unauthorized = -401;
inline constexpr int64_t Error403Forbidden = -403;
inline constexpr int64_t Error404NotFound = -404;
inline constexpr int64_t Error423Locked = -423;
inline constexpr int64_t Error500InternalServerError = -500;

// The error of WriteTo without a stream ("writer nil").
extern const errors::Error ErrWriterNil;

// A message the connection's sender task writes: an answer or a push.
class Message {
 public:
  virtual ~Message() = default;
  // Writes the whole message to w: the bytes written and the stream's error
  // unchanged; 0 bytes and ErrWriterNil without a stream.
  virtual errors::Result<int64_t> WriteTo(Writer* w) = 0;
};

// The answer to one job, with its body in memory.
struct JobResult final : Message {
  int64_t ServerID = 0;      // the job's ID, the server's number
  int64_t JobID = 0;         // the job's ForeignID, the client's number
  double WaitingTime = 0;    // seconds from reception to start
  double ExecutionTime = 0;  // seconds from start to answer
  int64_t Result = 0;        // response kind, or error code when negative
  std::string Data;          // the body, may be empty

  // The whole message: head and body.
  std::string CreateHTTP() const;
  // Head and body in one write.
  errors::Result<int64_t> WriteTo(Writer* w) override;
};

// The answer to one job, with its body streamed: a file or a forwarded
// answer reaches the connection without being held in memory.
struct JobResultReader final : Message {
  int64_t ServerID = 0;          // the job's ID
  int64_t JobID = 0;             // the job's ForeignID
  double WaitingTime = 0;        // seconds from reception to start
  double ExecutionTime = 0;      // seconds from start to answer
  int64_t Result = 0;            // response kind, or error code when negative
  std::unique_ptr<Reader> Data;  // the body; may be absent
  int64_t ContentLength = 0;     // the exact number of bytes Data yields

  // The head only.
  std::string CreateHTTP() const;
  // The head, then ContentLength bytes of Data: the sum of the bytes written
  // and the first error. Data must yield exactly ContentLength bytes: a
  // negative length, or a positive one without Data, is refused before the
  // head; a stream that ends early fails with ErrUnexpectedEOF (wrapped)
  // after the bytes it had, and one with more bytes fails after the
  // announced ones, which alone are written.
  errors::Result<int64_t> WriteTo(Writer* w) override;
};

// Bytes that hold either JSON text or plain text.
struct RawJSON {
  std::string Bytes;  // JSON when it begins with "[" or "{", else plain text

  // Bytes beginning with "[" or "{" unchanged; anything else (also nothing)
  // as a JSON string of the bytes.
  errors::Result<std::string> MarshalJSON() const;
  void AppendMarshalJSON(std::string& out) const;
};

// A pushed message: a trigger subscription of the connection fired.
struct TriggerResult final : Message {
  int64_t TriggerID = 0;      // the subscription's number
  int64_t Result = 0;         // a code the trigger kind may set; 0 for none
  int64_t RawDataID = 0;      // the raw-data record that fired it; 0 for none
  std::string SplitName;      // empty for none
  int64_t Bib = 0;            // the participant's bib; 0 for none
  RawJSON Data;               // the body
  int64_t ContentLength = 0;  // not written: the head carries the length of Data

  // The whole message; Result, RawDataID, Bib and SplitName only when set.
  std::string CreateHTTP() const;
  errors::Result<int64_t> WriteTo(Writer* w) override;
  // {"TriggerID":..,"Result":..,"RawDataID":..,"SplitName":..,"Bib":..,
  //  "Fields":<Data as RawJSON>,"ContentLength":..}
  errors::Result<std::string> MarshalJSON() const;
};

// Appends seconds in the answer's number form: the shortest decimal that
// reads back as the same float, in exponent form (1.5e+06, 1e-05) when the
// decimal exponent is below -4 or at least 6, else plainly (0, 0.012, 2500.25).
void AppendSeconds(std::string& out, double s);

}  // namespace omnix::job
