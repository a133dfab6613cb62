// What every area call of the typed client shares: the participant identifier
// of queries and the reading of the answer's body.
//
// An area call encodes its body (an error before anything is sent), runs one
// event API route through OmnixConn::Exec or its Request builder, returns an
// error of Exec unchanged and reads the answer with DecodeAnswer or
// ReadAnswerText. Area calls neither retry nor log.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// Names one participant in a query: "pid" (internal number) or "bib".
struct Identifier {
  std::string Name;   // the query key, "pid" or "bib"
  int64_t Value = 0;  // the participant's number under that key
};

inline Identifier PID(int64_t pid) { return {"pid", pid}; }
inline Identifier Bib(int64_t bib) { return {"bib", bib}; }

// The answer's body read whole; a read error comes back wrapped. An error of
// the job itself is returned unchanged.
errors::Result<std::string> ReadAnswerText(omnixconn::ExecResult r);

// The answer's JSON decoded into T; a decoding error is returned unchanged and
// the value is then left default.
template <class T>
errors::Result<T> DecodeAnswer(omnixconn::ExecResult r) {
  errors::Result<T> out;
  auto [text, err] = ReadAnswerText(std::move(r));
  if (err) {
    out.err = std::move(err);
    return out;
  }
  if (errors::Error derr = json::Unmarshal(text, out.value)) {
    out.value = T{};
    out.err = std::move(derr);
  }
  return out;
}

// The same for calls that only need the error.
inline errors::Error CheckAnswer(omnixconn::ExecResult r) { return std::move(r.err); }

}  // namespace omnix::omnixclient
