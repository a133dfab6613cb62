// The streamed body of one job result, between the connection's receiver
// task (which writes what arrives) and the caller (which reads it through
// the job::Reader that NewReader gives).
//
// The reader's side waits while bytes are due; it ends with ErrEOF at the
// announced length and with ErrUnexpectedEOF when the connection ended
// first. The writer's side holds back while more than kHoldBackBytes wait
// unread and the result belongs to the connection's newest job (or newest
// forwarded job); the body of an older job is buffered up to the
// connection's limit, past which its reader fails and the rest is dropped.
// Once the reader is gone, whatever still arrives is dropped.
//
// Each side sleeps only while it has to and is woken only when the other
// side has something for it: a reader waiting for bytes by the next chunk, a
// held-back writer once the reader has taken half of what was held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/stream.h"

namespace omnix::omnixconn {

class OmnixConn;

class Pipe : public std::enable_shared_from_this<Pipe> {
 public:
  Pipe(int64_t jobID, int64_t length) : jobID_(jobID), bytesLeft_(length) {}

  // The caller's side; one per pipe.
  std::unique_ptr<job::Reader> NewReader();

  // The receiver's side: appends the chunk (see above).
  void Write(std::string chunk, OmnixConn& conn);
  void Write(std::string_view chunk, OmnixConn& conn) { Write(std::string(chunk), conn); }
  // The connection ended before the whole body came.
  void CutOff();
  // Nobody will read: drop what is held and what comes.
  void Abandon();

  // The reader's side: at least one byte (never more than one chunk), or
  // an error.
  errors::Result<size_t> Read(char* p, size_t n);

 private:
  std::mutex mu_;                     // guards everything below
  std::condition_variable readable_;  // bytes arrived or the state changed
  std::condition_variable drained_;   // the reader took bytes or the state changed
  std::deque<std::string> buf_;       // received chunks not yet read, in arrival order
  size_t frontOff_ = 0;               // bytes of buf_.front() already read
  int64_t bufLen_ = 0;                // bytes held in buf_ (unread)
  const int64_t jobID_;               // the job the result belongs to
  int64_t bytesLeft_;                 // bytes of the body the reader has not taken yet
  bool readerWaiting_ = false;        // the reader sleeps on readable_
  bool writerWaiting_ = false;        // the writer is held back on drained_
  bool cutOff_ = false;               // the connection ended before the end of the body
  bool abandoned_ = false;            // the reader is gone
  errors::Error failed_;              // set when the body outgrew the buffer limit
};

}  // namespace omnix::omnixconn
