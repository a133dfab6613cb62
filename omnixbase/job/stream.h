// The byte streams the job format is read from and written to.
//
// The event server frames jobs on a TCP or TLS connection, tests frame them
// on strings; both sit behind the two small interfaces below so that the
// format code never knows which. A socket adapter only has to implement
// Reader::Read and Writer::Write (and, to save a copy, Writer::WriteParts
// with a gather write).
//
// Contracts:
//   - Reader::Read gives at least one byte, or no byte and an error; at the
//     end of the stream the error is ErrEOF. A stream that fails after
//     delivering bytes returns the bytes first and the error on the next call.
//   - Writer::Write writes every byte or fails; the count is the bytes
//     written before the failure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::job {

// The end of a stream, where a message could start ("EOF").
extern const errors::Error ErrEOF;
// The end of a stream inside a message ("unexpected EOF").
extern const errors::Error ErrUnexpectedEOF;

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes into p (n > 0): at least one byte, or an error.
  virtual errors::Result<size_t> Read(char* p, size_t n) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data, or fails.
  virtual errors::Result<size_t> Write(std::string_view data) = 0;
  // Writes the parts back to back as one write, so that a message leaves in
  // one system call (one TLS record) where the stream can. The default joins
  // the parts into one buffer first.
  virtual errors::Result<size_t> WriteParts(std::span<const std::string_view> parts);
};

// Copies r to w until r ends: the bytes written and the first error other
// than ErrEOF.
errors::Result<int64_t> Copy(Writer& w, Reader& r);
// Copies exactly n bytes of r to w: the bytes written and the first error;
// ErrUnexpectedEOF when r ends before n bytes. Reads nothing past them.
errors::Result<int64_t> CopyN(Writer& w, Reader& r, int64_t n);

// Reads the bytes of a text; chunk limits each Read, as a socket would.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string data, size_t chunk = SIZE_MAX)
      : data_(std::move(data)), chunk_(chunk == 0 ? 1 : chunk) {}
  errors::Result<size_t> Read(char* p, size_t n) override;
  // Starts again from the first byte.
  void Rewind() { pos_ = 0; }

 private:
  std::string data_;  // the whole stream
  size_t chunk_;      // the most bytes one Read gives
  size_t pos_ = 0;    // bytes already read
};

// Appends everything written to one text.
class StringWriter final : public Writer {
 public:
  errors::Result<size_t> Write(std::string_view data) override;
  errors::Result<size_t> WriteParts(std::span<const std::string_view> parts) override;
  std::string& str() { return out_; }

 private:
  std::string out_;  // every byte written so far
};

// A read buffer over a Reader, for reading messages line by line and their
// bodies by length.
class BufferedReader {
 public:
  // The connection reader's buffer: the size of a memory page, enough for a
  // whole typical request head in one read.
  static constexpr size_t kDefaultSize = 4096;

  explicit BufferedReader(Reader& r, size_t size = kDefaultSize);
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // Appends one line, without its LF and a CR right before it, to out. At
  // most max bytes of the line are appended; the rest of a longer line is
  // read and dropped, and truncated tells so. The stream ending before the
  // LF gives ErrEOF when the line has no byte, else ErrUnexpectedEOF.
  errors::Error AppendLine(std::string& out, size_t max, bool& truncated);
  // Reads up to n bytes (n > 0): at least one byte, or an error.
  errors::Result<size_t> Read(char* p, size_t n);
  // Reads and drops exactly n bytes; ErrUnexpectedEOF when the stream ends
  // first.
  errors::Error Discard(int64_t n);
  // Bytes already read from the stream and not yet consumed.
  size_t Buffered() const { return end_ - pos_; }
  // The bytes already read and not yet consumed, to be looked at in place;
  // valid until the next call that reads or consumes.
  std::string_view Peek() const { return std::string_view(buf_).substr(pos_, end_ - pos_); }
  // Consumes n bytes of what Peek shows.
  void Skip(size_t n) { pos_ += std::min(n, end_ - pos_); }
  // Reads more bytes when none are buffered; ErrEOF at the end of the stream.
  errors::Error FillEmpty() { return pos_ < end_ ? nullptr : Fill(); }

 private:
  // Reads more bytes into the buffer, which must be drained first.
  errors::Error Fill();

  Reader& r_;
  std::string buf_;  // the buffer; its size is its capacity
  size_t pos_ = 0;   // first unconsumed byte in buf_
  size_t end_ = 0;   // one past the last valid byte in buf_
};

}  // namespace omnix::job
