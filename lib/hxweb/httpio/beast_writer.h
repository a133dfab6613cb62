// The response writer over a Boost.Beast stream (plain TCP, TLS or anything
// else Beast can write to synchronously). Only server code includes this
// header; handlers see the ResponseWriter interface of httpio.h.
//
// The status line and header go out with the first WriteHeader or Write. A
// Content-Length field set by then fixes the body's length and the bytes are
// sent as they are; otherwise the body goes out in chunks and Finish ends it.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>
#include <string>
#include <string_view>

#include "lib/hxweb/httpio/httpio.h"
#include "lib/log/errors/errors.h"

namespace omnix::httpio {

template <class Stream>
class BeastResponseWriter final : public ResponseWriter {
 public:
  // version: the request's HTTP version (11 for 1.1); keepAlive: whether the
  // connection stays open after the answer.
  BeastResponseWriter(Stream& stream, unsigned version, bool keepAlive)
      : stream_(stream), version_(version), keepAlive_(keepAlive) {}

  HeaderMap& Header() override { return header_; }

  void WriteHeader(int status) override {
    if (sent_) return;
    sent_ = true;
    status_ = status;
    namespace http = boost::beast::http;
    http::response<http::empty_body> res{static_cast<http::status>(status), version_};
    for (const auto& [k, v] : header_.Fields()) res.insert(k, v);
    res.keep_alive(keepAlive_);
    const bool bodyless = status < 200 || status == 204 || status == 304;
    if (!bodyless && !header_.Has("Content-Length")) {
      res.chunked(true);
      chunked_ = true;
    }
    http::response_serializer<http::empty_body> sr{res};
    boost::system::error_code ec;
    http::write_header(stream_, sr, ec);
    if (ec) err_ = errors::Foreign(ec.message());
  }

  errors::Result<size_t> Write(std::string_view bytes) override {
    if (!sent_) WriteHeader(200);
    if (err_) return {0, err_};
    if (bytes.empty()) return {0, nullptr};
    boost::system::error_code ec;
    if (chunked_) {
      boost::asio::write(
          stream_, boost::beast::http::make_chunk(boost::asio::buffer(bytes.data(), bytes.size())),
          ec);
    } else {
      boost::asio::write(stream_, boost::asio::buffer(bytes.data(), bytes.size()), ec);
    }
    if (ec) {
      err_ = errors::Foreign(ec.message());
      return {0, err_};
    }
    return {bytes.size(), nullptr};
  }

  // Ends the answer: an answer without status becomes 200 with no body, a
  // chunked body gets its last chunk. The first write error, if any.
  errors::Error Finish() {
    if (!sent_) {
      if (!header_.Has("Content-Length")) header_.Set("Content-Length", "0");
      WriteHeader(200);
    }
    if (chunked_ && !err_) {
      boost::system::error_code ec;
      boost::asio::write(stream_, boost::beast::http::make_chunk_last(), ec);
      if (ec) err_ = errors::Foreign(ec.message());
      chunked_ = false;
    }
    return err_;
  }

  // Whether the status line went out, and which status it had.
  bool HeaderSent() const { return sent_; }
  int Status() const { return status_; }

 private:
  Stream& stream_;        // where the answer goes
  unsigned version_;      // HTTP version of the answer (11 for 1.1)
  bool keepAlive_;        // whether the connection stays open
  HeaderMap header_;      // the answer's fields until they are sent
  bool sent_ = false;     // the status line went out
  bool chunked_ = false;  // the body goes out in chunks
  int status_ = 0;        // the status sent
  errors::Error err_;     // the first write failure; later writes are skipped
};

}  // namespace omnix::httpio
