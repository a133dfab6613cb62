#include "lib/hxweb/request/gzip.h"

#include <zlib.h>

#include <array>

namespace omnix::request {

namespace {

// zlib's window bits for a gzip wrapper (15 bits of window, plus 16).
constexpr int kGzipWindow = 15 + 16;
// Compressed output is passed on in pieces of this size.
constexpr size_t kChunk = 32 * 1024;

}  // namespace

errors::Result<std::string> GzipCompress(std::string_view data) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {"", errors::New("gzip: cannot start the compressor")};
  }
  std::string out;
  out.resize(deflateBound(&zs, data.size()) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return {"", errors::New("gzip: compression failed")};
  return {std::move(out), nullptr};
}

Inflated InflateGzip(std::string_view data, size_t limit) {
  Inflated res;
  if (data.empty()) {
    // An empty body has no header to read.
    res.fault = InflateFault::kHeader;
    res.text = "EOF";
    return res;
  }
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindow) != Z_OK) {
    res.fault = InflateFault::kData;
    res.text = "gzip: cannot start the decompressor";
    return res;
  }
  gz_header head{};
  inflateGetHeader(&zs, &head);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::array<char, kChunk> buf;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = buf.size() - zs.avail_out;
    if (res.data.size() + got > limit) {
      res.fault = InflateFault::kTooLarge;
      break;
    }
    res.data.append(buf.data(), got);
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) break;
      // Another gzip member follows.
      inflateReset(&zs);
      head = gz_header{};
      inflateGetHeader(&zs, &head);
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      res.fault = head.done == 1 ? InflateFault::kData : InflateFault::kHeader;
      res.text = "unexpected EOF";
      break;
    }
    res.fault = head.done == 1 ? InflateFault::kData : InflateFault::kHeader;
    res.text = std::string("gzip: ") + (zs.msg ? zs.msg : "invalid data");
    break;
  }
  inflateEnd(&zs);
  return res;
}

struct GzipWriter::Impl {
  httpio::ResponseWriter& out;   // where compressed bytes go
  z_stream zs{};                 // the compressor
  bool open = false;             // zs is initialised and not finished
  std::array<char, kChunk> buf;  // compressed bytes before they are passed on

  explicit Impl(httpio::ResponseWriter& o) : out(o) {
    open = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8,
                        Z_DEFAULT_STRATEGY) == Z_OK;
  }

  errors::Error Pump(int flush) {
    for (;;) {
      zs.next_out = reinterpret_cast<Bytef*>(buf.data());
      zs.avail_out = static_cast<uInt>(buf.size());
      int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) return errors::New("gzip: compression failed");
      size_t got = buf.size() - zs.avail_out;
      if (got > 0) {
        auto [n, err] = out.Write(std::string_view(buf.data(), got));
        if (err) return err;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0) return nullptr;
    }
  }
};

GzipWriter::GzipWriter(httpio::ResponseWriter& out) : impl_(std::make_unique<Impl>(out)) {}

GzipWriter::~GzipWriter() { Close(); }

errors::Result<size_t> GzipWriter::Write(std::string_view bytes) {
  if (!impl_->open) return {0, errors::New("gzip: write on a closed stream")};
  impl_->zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  impl_->zs.avail_in = static_cast<uInt>(bytes.size());
  if (auto err = impl_->Pump(Z_NO_FLUSH)) return {0, err};
  return {bytes.size(), nullptr};
}

errors::Error GzipWriter::Close() {
  if (!impl_->open) return nullptr;
  impl_->zs.avail_in = 0;
  auto err = impl_->Pump(Z_FINISH);
  deflateEnd(&impl_->zs);
  impl_->open = false;
  return err;
}

}  // namespace omnix::request
