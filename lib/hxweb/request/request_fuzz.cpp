// Fuzz target: a request's query string and gzip body as a caller sends
// them, read through the query readers and the body reader. Seeds:
// fuzz/request/seed, the first byte chooses how the rest is split.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/hxweb/httpio/testing.h"
#include "lib/hxweb/request/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\n');
  omnix::httpio::HTTPRequest r;
  r.Method = "POST";
  r.Target = "/x?" + std::string(in.substr(0, cut));
  if (cut != std::string_view::npos) {
    r.Body = std::string(in.substr(cut + 1));
    r.Header.Set("Content-Encoding", "gzip");
  }
  r.RemoteAddr = "127.0.0.1:1";
  omnix::httpio::testing::RecordingWriter w;
  omnix::request::Request req(w, r, {});
  req.QryString("a");
  req.QryBool("b");
  req.QryIntList("l");
  req.QryTime("t");
  req.GetLang();
  req.ReadBody();
  return 0;
}
