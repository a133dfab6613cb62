// Answers of 64 KiB JSON through WriteJSONStream with gzip, beside the same
// work done with the codec, zlib and Beast directly; and a token check
// beside a bare OpenSSL Ed25519 verification.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include "lib/hxweb/httpio/beast_writer.h"
#include "lib/hxweb/request/request.h"
#include "lib/hxweb/tokens/testing.h"
#include "lib/hxweb/tokens/tokens.h"

namespace omnix::request {
namespace {

// A stream that takes every byte and keeps only their count.
struct NullStream {
  using executor_type = boost::asio::any_io_executor;
  size_t written = 0;  // bytes taken so far
  template <class Buffers>
  size_t write_some(const Buffers& b, boost::system::error_code& ec) {
    ec = {};
    size_t n = boost::asio::buffer_size(b);
    written += n;
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers& b) {
    boost::system::error_code ec;
    return write_some(b, ec);
  }
};

struct Row {
  int64_t ID = 0;    // row number
  std::string Name;  // a name
  std::string City;  // a city
  double Time = 0;   // a time in seconds
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("ID", &Row::ID), json::Field("Name", &Row::Name),
                      json::Field("City", &Row::City), json::Field("Time", &Row::Time)};
  }
};

// About 64 KiB of JSON.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  size_t size = 0;
  for (int i = 0; size < 64 * 1024; ++i) {
    Row r{i, "Participant " + std::to_string(i * 7919 % 10007), "City " + std::to_string(i % 97),
          3600.0 + i * 1.37};
    size += json::Marshal(r).value.size() + 1;
    rows.push_back(std::move(r));
  }
  return rows;
}

void BM_WriteJSONStreamGzip(benchmark::State& state) {
  const auto rows = Rows();
  NullStream s;
  for (auto _ : state) {
    httpio::HTTPRequest hr;
    hr.Method = "GET";
    hr.Target = "/rows";
    hr.Header.Set("Accept-Encoding", "gzip");
    httpio::BeastResponseWriter<NullStream> w(s, 11, true);
    Request r(w, hr, {});
    benchmark::DoNotOptimize(r.WriteJSONStream(rows));
    w.Finish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(json::Marshal(rows).value.size()));
}
BENCHMARK(BM_WriteJSONStreamGzip)->Iterations(1000);

// The same answer without the wrapper: the codec's bytes, zlib in one go and
// one Beast response with its length.
void BM_BeastZlibDirect(benchmark::State& state) {
  const auto rows = Rows();
  NullStream s;
  for (auto _ : state) {
    std::string text = json::Marshal(rows).value;
    text.push_back('\n');
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, text.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(text.data());
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    namespace http = boost::beast::http;
    http::response<http::string_body> res{http::status::ok, 11};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::content_encoding, "gzip");
    res.set(http::field::cache_control, "max-age=0, must-revalidate");
    res.body() = std::move(out);
    res.prepare_payload();
    boost::system::error_code ec;
    http::write(s, res, ec);
    benchmark::DoNotOptimize(ec);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(json::Marshal(rows).value.size()));
}
BENCHMARK(BM_BeastZlibDirect)->Iterations(1000);

struct TokenFixture {
  tokens::testing::TestKey key = tokens::testing::GenKey();
  std::string token = tokens::testing::MakeToken(
      tokens::testing::kHeader, R"({"aud":"client","sub":"1234-2","exp":4102444800})", key.priv);
};

void BM_ValidateJWT(benchmark::State& state) {
  TokenFixture f;
  for (auto _ : state) {
    auto v = tokens::ValidateJWT(f.token, f.key.pub, "client");
    if (!v.valid) state.SkipWithError("token refused");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ValidateJWT);

// The signature check alone, with the key already in OpenSSL's form.
void BM_OpenSSLEd25519Verify(benchmark::State& state) {
  TokenFixture f;
  size_t dot = f.token.rfind('.');
  std::string input = f.token.substr(0, dot);
  std::string sig = tokens::DecodeSegment(f.token.substr(dot + 1)).value;
  EVP_PKEY* pkey =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.key.pub.bytes.data(), 32);
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey);
    int ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                              reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    if (ok != 1) state.SkipWithError("signature refused");
  }
  EVP_PKEY_free(pkey);
}
BENCHMARK(BM_OpenSSLEd25519Verify);

}  // namespace
}  // namespace omnix::request
