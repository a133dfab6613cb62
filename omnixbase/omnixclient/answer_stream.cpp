#include "omnixbase/omnixclient/answer_stream.h"

#include <boost/json/stream_parser.hpp>

namespace omnix::omnixclient {

errors::Result<boost::json::value> ParseAnswerStream(job::Reader* body,
                                                     boost::json::storage_ptr storage) {
  // The parser's own working storage stays its default; the value is built
  // in the caller's storage.
  boost::json::stream_parser p;
  p.reset(std::move(storage));
  boost::system::error_code ec;
  if (body) {
    char buf[64 * 1024];
    for (;;) {
      auto [n, err] = body->Read(buf, sizeof buf);
      if (n > 0) {
        p.write(buf, n, ec);
        if (ec) return {nullptr, errors::New("json: " + ec.message())};
      }
      if (!err) continue;
      if (errors::Is(err, job::ErrEOF)) break;
      return {nullptr, errors::Wrap(err)};
    }
  }
  p.finish(ec);
  if (ec) return {nullptr, errors::New("json: " + ec.message())};
  return {p.release(), nullptr};
}

}  // namespace omnix::omnixclient
