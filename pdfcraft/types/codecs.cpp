#include "pdfcraft/types/codecs.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "pdfcraft/types/runlength/runlength.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::types {

namespace {

errors::Error Plain(const char* text) { return errors::Foreign(text); }

// zlib takes its sizes as 32-bit counts; larger buffers go in slices.
constexpr size_t kMaxSlice = 1u << 30;
// The first output slice of inflation; it grows with the output, never from
// a size read in the input.
constexpr size_t kFirstOutput = 64 * 1024;
// Inflation's scratch buffer: large enough for zlib's fast path to run long.
constexpr size_t kScratch = 256 * 1024;

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FlateEncode(std::string_view data) {
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  std::string out;
  out.resize(deflateBound(&zs, static_cast<uLong>(std::min(data.size(), size_t{ULONG_MAX}))));
  size_t in = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && in < data.size()) {
      const size_t n = std::min(kMaxSlice, data.size() - in);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in));
      zs.avail_in = static_cast<uInt>(n);
      in += n;
    }
    const size_t used = zs.total_out;
    if (used == out.size()) out.resize(out.size() * 2 + 64);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = static_cast<uInt>(std::min(kMaxSlice, out.size() - used));
    rc = deflate(&zs, in == data.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

struct FlateWriter::State {
  z_stream zs{};       // zlib's deflate state
  std::string out;     // the compressed bytes so far
  bool ok = false;     // deflateInit succeeded and no call failed since
  bool ended = false;  // deflateEnd was called
};

FlateWriter::FlateWriter() : s_(std::make_unique<State>()) {
  s_->ok = deflateInit(&s_->zs, Z_DEFAULT_COMPRESSION) == Z_OK;
}

FlateWriter::~FlateWriter() {
  if (!s_->ended) deflateEnd(&s_->zs);
}

namespace {

// Feeds data to deflate with the flush mode until zlib has taken it all (and,
// for Z_FINISH, ended the stream).
int DeflateAll(z_stream& zs, std::string& out, std::string_view data, int flush) {
  size_t in = 0;
  for (;;) {
    if (zs.avail_in == 0 && in < data.size()) {
      const size_t n = std::min(kMaxSlice, data.size() - in);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in));
      zs.avail_in = static_cast<uInt>(n);
      in += n;
    }
    const size_t used = out.size();
    out.resize(used + std::max<size_t>(deflateBound(&zs, zs.avail_in), 4096));
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = static_cast<uInt>(std::min(kMaxSlice, out.size() - used));
    const int rc = deflate(&zs, in == data.size() ? flush : Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
    if (rc == Z_STREAM_END) return rc;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return rc;
    if (flush == Z_NO_FLUSH && in == data.size() && zs.avail_in == 0 && zs.avail_out != 0) {
      return Z_OK;
    }
  }
}

}  // namespace

errors::Error FlateWriter::Write(std::string_view data) {
  if (!s_->ok || s_->ended) return errors::Foreign("zlib: write to a closed stream");
  if (data.empty()) return nullptr;
  const int rc = DeflateAll(s_->zs, s_->out, data, Z_NO_FLUSH);
  if (rc != Z_OK) {
    s_->ok = false;
    return errors::Foreign("zlib: deflate failed");
  }
  return nullptr;
}

errors::Result<std::string> FlateWriter::Close() {
  if (!s_->ok || s_->ended) return {{}, errors::Foreign("zlib: write to a closed stream")};
  const int rc = DeflateAll(s_->zs, s_->out, {}, Z_FINISH);
  deflateEnd(&s_->zs);
  s_->ended = true;
  if (rc != Z_STREAM_END) return {{}, errors::Foreign("zlib: deflate failed")};
  s_->out.shrink_to_fit();
  return {std::move(s_->out), nullptr};
}

namespace {

// Output up to this much, plus kKeptRatio bytes per input byte, is kept as
// it inflates; real content stays well below that ratio.
constexpr size_t kKeptBase = 1 << 20;
constexpr size_t kKeptRatio = 64;

// Inflates data, appending the output to out while the total stays within
// keep, and only counting it past that (out then emptied); total is the
// whole output. Output past maxSize gives "stream too large".
//
// The input is followed by four zero bytes, so that a stream cut before its
// checksum still reaches its end; the checksum is then wrong, and a wrong
// checksum is accepted, as many writers leave it out.
errors::Error inflateRun(std::string_view data, size_t maxSize, size_t keep, std::string& out,
                         size_t& total) {
  static const unsigned char kTail[4] = {0, 0, 0, 0};
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Plain("flate: cannot start");
  // Inflation goes through a fixed scratch buffer appended to the output, so
  // the output is neither zero-filled nor sized from the input's claims.
  std::string scratch(kScratch, '\0');
  size_t in = 0;
  total = 0;
  bool tailFed = false;
  errors::Error err;
  while (true) {
    if (zs.avail_in == 0) {
      if (in < data.size()) {
        const size_t n = std::min(kMaxSlice, data.size() - in);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in));
        zs.avail_in = static_cast<uInt>(n);
        in += n;
      } else if (!tailFed) {
        zs.next_in = const_cast<Bytef*>(kTail);
        zs.avail_in = sizeof kTail;
        tailFed = true;
      }
    }
    zs.next_out = reinterpret_cast<Bytef*>(scratch.data());
    zs.avail_out = static_cast<uInt>(scratch.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = scratch.size() - zs.avail_out;
    if (produced > maxSize - total) {
      err = runlength::ErrTooLarge();
      break;
    }
    total += produced;
    if (total <= keep) {
      out.append(scratch.data(), produced);
    } else if (!out.empty()) {
      std::string().swap(out);
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR) {
      if (zs.avail_out == 0) continue;  // more room needed
      err = Plain("unexpected EOF");    // input used up before the end
      break;
    }
    if (rc == Z_DATA_ERROR && zs.msg && std::strcmp(zs.msg, "incorrect data check") == 0) break;
    err = Plain(rc == Z_DATA_ERROR && zs.msg ? zs.msg : "flate: corrupt input");
    break;
  }
  inflateEnd(&zs);
  return err;
}

}  // namespace

errors::Result<std::string> FlateDecode(std::string_view data, size_t maxSize) {
  // A stream that inflates far beyond what content does is only counted at
  // first: a bomb is then refused at the limit without its output ever
  // being held (and the memory paged in), while a real one of that kind is
  // inflated a second time into a buffer of its exact size.
  const size_t keep = data.size() > (SIZE_MAX - kKeptBase) / kKeptRatio
                          ? SIZE_MAX
                          : kKeptBase + data.size() * kKeptRatio;
  std::string out;
  // Page content inflates to about four times its compressed size.
  out.reserve(std::min({maxSize, keep, std::max(kFirstOutput, data.size() * 4)}));
  size_t total = 0;
  if (auto err = inflateRun(data, maxSize, keep, out, total)) return {"", err};
  if (total <= keep) return {std::move(out), nullptr};
  out.reserve(total);
  if (auto err = inflateRun(data, maxSize, SIZE_MAX, out, total)) return {"", err};
  return {std::move(out), nullptr};
}

std::string HexEncode(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.resize(data.size() * 2);
  for (size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    out[2 * i] = kDigits[c >> 4];
    out[2 * i + 1] = kDigits[c & 15];
  }
  return out;
}

errors::Result<std::string> HexDecode(std::string_view data) {
  std::string out;
  out.resize(data.size() / 2);
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const int hi = hexValue(static_cast<unsigned char>(data[i]));
    const int lo = hexValue(static_cast<unsigned char>(data[i + 1]));
    if (hi < 0 || lo < 0) return {"", Plain("invalid hex byte")};
    out[i / 2] = static_cast<char>(hi << 4 | lo);
  }
  if (data.size() % 2 != 0) {
    if (hexValue(static_cast<unsigned char>(data.back())) < 0) {
      return {"", Plain("invalid hex byte")};
    }
    return {"", Plain("odd length hex string")};
  }
  return {std::move(out), nullptr};
}

std::string Ascii85Encode(std::string_view data) {
  std::string out;
  out.reserve(data.size() / 4 * 5 + 5);
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(data[i + k]);
    if (v == 0) {
      out.push_back('z');
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    out.append(group, 5);
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      v = v << 8 | (k < rest ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    out.append(group, rest + 1);
  }
  return out;
}

errors::Result<std::string> Ascii85Decode(std::string_view data) {
  std::string clean;
  clean.reserve(data.size());
  for (char c : data) {
    if (c != '\n' && c != '\r') clean.push_back(c);
  }
  std::string_view in(clean);
  if (in.ends_with("~>")) in.remove_suffix(2);

  std::string out;
  out.reserve(in.size() / 5 * 4 + 4);
  uint64_t v = 0;
  int n = 0;
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ') continue;
    if (c == 'z' && n == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') return {"", Plain("illegal ascii85 data")};
    v = v * 85 + (c - '!');
    if (++n == 5) {
      if (v > 0xFFFFFFFFu) return {"", Plain("illegal ascii85 data")};
      for (int k = 3; k >= 0; --k) out.push_back(static_cast<char>(v >> (8 * k)));
      v = 0;
      n = 0;
    }
  }
  if (n == 1) return {"", Plain("illegal ascii85 data")};
  if (n > 1) {
    const int bytes = n - 1;
    for (; n < 5; ++n) v = v * 85 + ('u' - '!');
    if (v > 0xFFFFFFFFu) return {"", Plain("illegal ascii85 data")};
    for (int k = 3; k >= 4 - bytes; --k) out.push_back(static_cast<char>(v >> (8 * k)));
  }
  return {std::move(out), nullptr};
}

// The parameters are checked before any row is read: a row of no bytes, no
// colour, a component width PDF does not know or a row size that overflows
// would otherwise loop, read out of bounds or allocate without end.
errors::Result<std::string> DecodePredictor(std::string data, const FilterParameters& params) {
  if (params.Predictor == 1) return {std::move(data), nullptr};
  static const errors::Error kInvalid = Plain("invalid DecodeParms");
  const int64_t colors = params.Colors;
  const int64_t bpc = params.BitsPerComponent;
  if (colors < 1 || params.Columns < 1) return {"", kInvalid};
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return {"", kInvalid};
  int64_t bits = 0;
  int64_t rowBits = 0;
  if (__builtin_mul_overflow(colors, bpc, &bits) ||
      __builtin_mul_overflow(bits, params.Columns, &rowBits) || rowBits > INT64_MAX - 7) {
    return {"", kInvalid};
  }
  const auto rowBytes = static_cast<size_t>((rowBits + 7) / 8);
  const auto pixelBytes = static_cast<size_t>((bits + 7) / 8);
  const bool tiff = params.Predictor == 2;
  const size_t inRow = tiff ? rowBytes : rowBytes + 1;
  if (rowBytes == 0 || inRow == 0) return {"", kInvalid};

  std::string out;
  out.reserve(data.size());
  auto* base = reinterpret_cast<unsigned char*>(data.data());
  const unsigned char* prev = nullptr;  // the previous row after its type byte
  size_t pos = 0;
  while (pos < data.size()) {
    if (data.size() - pos < inRow) return {"", runlength::ErrEOF()};
    unsigned char* row = base + pos;
    if (tiff) {
      const auto c = static_cast<size_t>(colors);
      const size_t samples = rowBytes / c;
      for (size_t i = 1; i < samples; ++i) {
        for (size_t j = 0; j < c; ++j) row[c * i + j] += row[c * (i - 1) + j];
      }
      out.append(reinterpret_cast<const char*>(row), rowBytes);
    } else {
      const unsigned char type = row[0];
      unsigned char* cur = row + 1;
      auto above = [&](size_t i) -> unsigned { return prev ? prev[i] : 0u; };
      switch (type) {
        case 1:
          for (size_t i = pixelBytes; i < rowBytes; ++i) cur[i] += cur[i - pixelBytes];
          break;
        case 2:
          if (prev) {
            for (size_t i = 0; i < rowBytes; ++i) cur[i] += prev[i];
          }
          break;
        case 3:
          for (size_t i = 0; i < rowBytes; ++i) {
            const unsigned left = i >= pixelBytes ? cur[i - pixelBytes] : 0u;
            cur[i] += static_cast<unsigned char>((left + above(i)) / 2);
          }
          break;
        case 4:
          for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? cur[i - pixelBytes] : 0;
            const int b = static_cast<int>(above(i));
            const int c = i >= pixelBytes ? static_cast<int>(above(i - pixelBytes)) : 0;
            const int p = a + b - c;
            const int pa = p > a ? p - a : a - p;
            const int pb = p > b ? p - b : b - p;
            const int pc = p > c ? p - c : c - p;
            int pred = c;
            if (pa <= pb && pa <= pc) {
              pred = a;
            } else if (pb <= pc) {
              pred = b;
            }
            cur[i] += static_cast<unsigned char>(pred);
          }
          break;
        default:
          break;  // 0 None, and unknown types pass unchanged
      }
      out.append(reinterpret_cast<const char*>(cur), rowBytes);
      prev = cur;
    }
    pos += inRow;
  }
  return {std::move(out), nullptr};
}

}  // namespace omnix::pdfcraft::types
