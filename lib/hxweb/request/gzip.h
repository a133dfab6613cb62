// gzip on zlib for the request wrapper: whole buffers, a stream that
// compresses into a response writer, and bounded inflation of bodies.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "lib/hxweb/httpio/httpio.h"
#include "lib/log/errors/errors.h"

namespace omnix::request {

// The bytes as one gzip member at the default level; an error when zlib fails.
errors::Result<std::string> GzipCompress(std::string_view data);

// What InflateGzip can fail with.
enum class InflateFault {
  kNone,      // inflated
  kHeader,    // the gzip header is missing or invalid
  kData,      // the compressed data is corrupt or ends early
  kTooLarge,  // the inflated bytes exceed the limit
};

struct Inflated {
  std::string data;                          // the inflated bytes (so far)
  InflateFault fault = InflateFault::kNone;  // why it stopped, kNone when it did not
  std::string text;                          // the zlib or reader text of the fault
};

// Inflates one or more gzip members, stopping as soon as more than limit
// bytes would come out, so that a small bomb never takes more memory.
Inflated InflateGzip(std::string_view data, size_t limit);

// A gzip stream over a response writer at the default level. Close finishes
// the stream (once); the destructor finishes it too when Close was not called.
class GzipWriter {
 public:
  explicit GzipWriter(httpio::ResponseWriter& out);
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  // Compresses the bytes; gives the count taken (all of them) or the
  // writer's error.
  errors::Result<size_t> Write(std::string_view bytes);
  // Writes what is left and the gzip trailer.
  errors::Error Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // the zlib stream
};

}  // namespace omnix::request
