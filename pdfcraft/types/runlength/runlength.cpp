#include "pdfcraft/types/runlength/runlength.h"

namespace omnix::pdfcraft::runlength {

namespace {

// Longest literal block or run the encoder writes.
constexpr size_t kMaxBlock = 127;
// The length byte that ends the data.
constexpr unsigned char kEOD = 128;

void literal(std::string& out, std::string_view bytes) {
  out.push_back(static_cast<char>(bytes.size() - 1));
  out.append(bytes);
}

void run(std::string& out, size_t count, char b) {
  out.push_back(static_cast<char>((257 - count) % 256));
  out.push_back(b);
}

}  // namespace

const errors::Error& ErrEOF() {
  static const errors::Error err = errors::Foreign("EOF");
  return err;
}

const errors::Error& ErrTooLarge() {
  static const errors::Error err = errors::Foreign("stream too large");
  return err;
}

// The state machine keeps the previous byte p, the count r of copies of p not
// yet written and a literal buffer; its block boundaries are part of the
// format this system writes, so they follow the original encoder exactly.
std::string Encode(std::string_view data) {
  std::string out;
  if (data.empty()) return out;
  out.reserve(data.size() + data.size() / kMaxBlock + 2);
  std::string lit;
  lit.reserve(kMaxBlock);
  char p = data[0];
  size_t r = 1;
  for (size_t i = 1; i < data.size(); ++i) {
    const char b = data[i];
    if (b == p) {
      if (!lit.empty()) {
        // The buffer's last byte equals b: it starts the run instead.
        if (lit.size() > 1) literal(out, std::string_view(lit).substr(0, lit.size() - 1));
        lit.clear();
        r = 1;
      }
      if (r + 1 < kMaxBlock) {
        ++r;
      } else {
        run(out, kMaxBlock, p);
        r = 0;
      }
      p = b;
    } else {
      if (r == 1) {
        lit.push_back(p);
      } else if (r >= 2) {
        run(out, r, p);
      }
      r = 0;
      lit.push_back(b);
      p = b;
      if (lit.size() == kMaxBlock) {
        literal(out, lit);
        lit.clear();
      }
    }
  }
  if (!lit.empty()) {
    literal(out, lit);
  } else if (r > 0) {
    run(out, r, p);
  }
  out.push_back(static_cast<char>(kEOD));
  return out;
}

errors::Result<std::string> Decode(std::string_view data, size_t maxSize) {
  std::string out;
  size_t pos = 0;
  while (true) {
    if (pos >= data.size()) return {"", ErrEOF()};
    const auto len = static_cast<unsigned char>(data[pos++]);
    if (len == kEOD) break;
    if (len < kEOD) {
      const size_t n = size_t{len} + 1;
      if (data.size() - pos < n) return {"", ErrEOF()};
      if (out.size() + n > maxSize) return {"", ErrTooLarge()};
      out.append(data.substr(pos, n));
      pos += n;
    } else {
      if (pos >= data.size()) return {"", ErrEOF()};
      const size_t n = 257 - size_t{len};
      if (out.size() + n > maxSize) return {"", ErrTooLarge()};
      out.append(n, data[pos++]);
    }
  }
  return {std::move(out), nullptr};
}

}  // namespace omnix::pdfcraft::runlength
