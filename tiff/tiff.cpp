#include "tiff/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "lib/helpers/format/format.h"
#include "pdfcraft/types/codecs.h"

namespace omnix::tiff {

RGBA64 CMYKA::RGBA() const {
  const uint32_t w = 65535 - 257 * uint32_t{K};
  RGBA64 c;
  c.R = (65535 - 257 * uint32_t{C}) * w / 65535;
  c.G = (65535 - 257 * uint32_t{M}) * w / 65535;
  c.B = (65535 - 257 * uint32_t{Y}) * w / 65535;
  c.A = 65535 - (65535 - 257 * uint32_t{A}) * w / 65535;
  return c;
}

CMYKA CMYKAModel(const RGBA64& c) {
  const uint32_t r = c.R >> 8, g = c.G >> 8, b = c.B >> 8;
  const uint32_t w = std::max({r, g, b});
  if (w == 0) return {0, 0, 0, 255, 255};
  return {static_cast<uint8_t>((w - r) * 255 / w), static_cast<uint8_t>((w - g) * 255 / w),
          static_cast<uint8_t>((w - b) * 255 / w), static_cast<uint8_t>(255 - w), 255};
}

CMYKAImg::CMYKAImg(const Rect& r) : Stride(5 * (r.MaxX - r.MinX)), Rect_(r) {
  buf_ = std::make_shared<std::vector<uint8_t>>(
      r.Empty() ? 0 : static_cast<size_t>(Stride * (r.MaxY - r.MinY)));
}

int64_t CMYKAImg::PixOffset(int64_t x, int64_t y) const {
  return (y - Rect_.MinY) * Stride + (x - Rect_.MinX) * 5;
}

CMYKA CMYKAImg::CMYKAt(int64_t x, int64_t y) const {
  if (!Rect_.Contains(x, y)) return {};
  const uint8_t* p = Pix() + PixOffset(x, y);
  return {p[0], p[1], p[2], p[3], p[4]};
}

void CMYKAImg::Set(int64_t x, int64_t y, const RGBA64& c) { SetCMYKA(x, y, CMYKAModel(c)); }

void CMYKAImg::SetCMYKA(int64_t x, int64_t y, const CMYKA& c) {
  if (!Rect_.Contains(x, y)) return;
  uint8_t* p = Pix() + PixOffset(x, y);
  p[0] = c.C, p[1] = c.M, p[2] = c.Y, p[3] = c.K, p[4] = c.A;
}

CMYKAImg CMYKAImg::SubImage(const Rect& r) const {
  const Rect in{std::max(r.MinX, Rect_.MinX), std::max(r.MinY, Rect_.MinY),
                std::min(r.MaxX, Rect_.MaxX), std::min(r.MaxY, Rect_.MaxY)};
  if (in.Empty()) return CMYKAImg();
  CMYKAImg sub;
  sub.buf_ = buf_;
  sub.start_ = start_ + static_cast<size_t>(PixOffset(in.MinX, in.MinY));
  sub.Stride = Stride;
  sub.Rect_ = in;
  return sub;
}

int Picture::BytesPerPixel() const {
  switch (model) {
    case Model::Gray:
    case Model::Paletted:
      return 1;
    case Model::Gray16:
      return 2;
    case Model::RGBA:
    case Model::NRGBA:
    case Model::CMYK:
      return 4;
    case Model::RGBA64:
    case Model::NRGBA64:
      return 8;
    case Model::CMYKA:
      return 5;
  }
  return 1;
}

RGBA64 Picture::RGBA64At(int64_t x, int64_t y) const {
  if (model == Model::CMYKA) return Cmyka.RGBA64At(x, y);
  const uint8_t* p = PixAt(x, y);
  auto be16 = [p](int i) { return uint32_t{p[2 * i]} << 8 | p[2 * i + 1]; };
  switch (model) {
    case Model::Gray: {
      const uint32_t v = p[0] * 0x101u;
      return {v, v, v, 0xffff};
    }
    case Model::Gray16: {
      const uint32_t v = be16(0);
      return {v, v, v, 0xffff};
    }
    case Model::RGBA:
      return {p[0] * 0x101u, p[1] * 0x101u, p[2] * 0x101u, p[3] * 0x101u};
    case Model::RGBA64:
      return {be16(0), be16(1), be16(2), be16(3)};
    case Model::NRGBA: {
      const uint32_t a = p[3] * 0x101u;
      return {p[0] * 0x101u * a / 0xffff, p[1] * 0x101u * a / 0xffff, p[2] * 0x101u * a / 0xffff,
              a};
    }
    case Model::NRGBA64: {
      const uint32_t a = be16(3);
      return {be16(0) * a / 0xffff, be16(1) * a / 0xffff, be16(2) * a / 0xffff, a};
    }
    case Model::Paletted:
      // Decoding refuses indices beyond the palette.
      return p[0] < Palette.size() ? Palette[p[0]] : RGBA64{};
    case Model::CMYK: {
      const uint32_t w = 0xffff - p[3] * 0x101u;
      return {(0xffff - p[0] * 0x101u) * w / 0xffff, (0xffff - p[1] * 0x101u) * w / 0xffff,
              (0xffff - p[2] * 0x101u) * w / 0xffff, 0xffff};
    }
    case Model::CMYKA:
      break;
  }
  return {};
}

namespace {

errors::Error Format(std::string msg) { return std::make_shared<FormatError>(std::move(msg)); }
errors::Error Unsupported(std::string msg) {
  return std::make_shared<UnsupportedError>(std::move(msg));
}
// What a read past the end of the bytes answers.
errors::Error EndOfData() { return errors::Foreign("unexpected EOF"); }

// Tags read; every other one is skipped.
enum Tag : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kT4Options = 292,
  kT6Options = 293,
  kPredictor = 317,
  kColorMap = 320,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kExtraSamples = 338,
  kSampleFormat = 339,
};

bool Known(uint16_t tag) {
  switch (tag) {
    case kImageWidth:
    case kImageLength:
    case kBitsPerSample:
    case kCompression:
    case kPhotometric:
    case kFillOrder:
    case kStripOffsets:
    case kRowsPerStrip:
    case kStripByteCounts:
    case kT4Options:
    case kT6Options:
    case kPredictor:
    case kColorMap:
    case kTileWidth:
    case kTileLength:
    case kTileOffsets:
    case kTileByteCounts:
    case kExtraSamples:
    case kSampleFormat:
      return true;
  }
  return false;
}

enum Compression : uint32_t {
  kNone = 1,
  kG3 = 3,
  kG4 = 4,
  kLZW = 5,
  kDeflate = 8,
  kDeflateOld = 32946,
  kPackBits = 32773,
};

// The picture kind being read.
enum class Mode { Gray, GrayInvert, Paletted, RGB, RGBA, NRGBA, CMYK, CMYKA };

struct Decoder {
  std::string_view data;                           // the whole file
  bool big = false;                                // big-endian byte order
  std::map<uint16_t, std::vector<uint32_t>> tags;  // the values of the tags read
  Mode mode = Mode::Gray;                          // how samples become pixels
  Model model = Model::Gray;                       // the picture kind
  uint32_t bpp = 0;                                // bits a sample
  std::vector<RGBA64> palette;                     // the ColorMap
  int64_t width = 0;                               // pixels
  int64_t height = 0;                              // pixels

  uint32_t U16(size_t at) const {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data() + at);
    return big ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
  }
  uint32_t U32(size_t at) const {
    return big ? (U16(at) << 16 | U16(at + 2)) : (U16(at + 2) << 16 | U16(at));
  }
  uint32_t First(uint16_t tag) const {
    auto it = tags.find(tag);
    return it == tags.end() || it->second.empty() ? 0 : it->second[0];
  }
  size_t Count(uint16_t tag) const {
    auto it = tags.find(tag);
    return it == tags.end() ? 0 : it->second.size();
  }

  errors::Error ReadEntry(size_t at);
  errors::Error ReadHeader();
  errors::Error Kind();
};

errors::Error Decoder::ReadEntry(size_t at) {
  if (at + 12 > data.size()) return Format("bad IFD entry");
  const uint16_t tag = static_cast<uint16_t>(U16(at));
  if (!Known(tag)) return nullptr;
  const uint32_t type = U16(at + 2);
  static constexpr uint64_t kSize[] = {0, 1, 1, 2, 4, 8};
  if (type < 1 || type > 5) return Format("IFD entry datatype");
  const uint64_t count = U32(at + 4);
  const uint64_t len = count * kSize[type];
  if (len > 0x7fffffff) return Format("IFD data too large");
  size_t from = at + 8;
  if (len > 4) {
    from = U32(at + 8);
    if (from > data.size() || len > data.size() - from) return EndOfData();
  }
  std::vector<uint32_t> vals;
  switch (type) {
    case 1:
      vals.reserve(count);
      for (uint64_t i = 0; i < count; ++i) vals.push_back(static_cast<uint8_t>(data[from + i]));
      break;
    case 3:
      vals.reserve(count);
      for (uint64_t i = 0; i < count; ++i) vals.push_back(U16(from + 2 * i));
      break;
    case 4:
      vals.reserve(count);
      for (uint64_t i = 0; i < count; ++i) vals.push_back(U32(from + 4 * i));
      break;
    default:
      return Unsupported("data type");
  }
  if (tag == kColorMap) {
    const size_t n = vals.size() / 3;
    if (vals.size() % 3 != 0 || n == 0 || n > 256) return Format("bad ColorMap length");
    palette.resize(n);
    for (size_t i = 0; i < n; ++i) palette[i] = {vals[i], vals[i + n], vals[i + 2 * n], 0xffff};
  } else if (tag == kSampleFormat) {
    for (uint32_t v : vals) {
      if (v != 1) return Unsupported("sample format");
    }
  }
  tags[tag] = std::move(vals);
  return nullptr;
}

errors::Error Decoder::ReadHeader() {
  if (data.size() < 8) return EndOfData();
  if (data.substr(0, 4) == std::string_view("II*\0", 4)) {
    big = false;
  } else if (data.substr(0, 4) == std::string_view("MM\0*", 4)) {
    big = true;
  } else {
    return Format("malformed header");
  }
  const size_t ifd = U32(4);
  if (ifd > data.size() || data.size() - ifd < 2) return EndOfData();
  const size_t n = U16(ifd);
  if ((data.size() - ifd - 2) / 12 < n) return EndOfData();
  int prev = -1;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = ifd + 2 + 12 * i;
    const int tag = static_cast<int>(U16(at));
    if (tag <= prev) return Format("tags are not sorted in ascending order");
    prev = tag;
    if (auto err = ReadEntry(at)) return err;
  }
  if (Count(kBitsPerSample) == 0) tags[kBitsPerSample] = {1};
  width = First(kImageWidth);
  height = First(kImageLength);
  return Kind();
}

errors::Error Decoder::Kind() {
  bpp = First(kBitsPerSample);
  if (bpp == 0) return Format("BitsPerSample must not be 0");
  if (bpp != 1 && bpp != 8 && bpp != 16) {
    return Unsupported(helpers::Sprintf("BitsPerSample of %v", bpp));
  }
  const size_t samples = Count(kBitsPerSample);
  switch (First(kPhotometric)) {
    case 0:
      mode = Mode::GrayInvert;
      model = bpp == 16 ? Model::Gray16 : Model::Gray;
      break;
    case 1:
      mode = Mode::Gray;
      model = bpp == 16 ? Model::Gray16 : Model::Gray;
      break;
    case 2: {
      for (uint32_t b : tags[kBitsPerSample]) {
        if (bpp == 16 && b != 16) return Format("wrong number of samples for 16bit RGB");
        if (bpp != 16 && b != 8) return Format("wrong number of samples for 8bit RGB");
      }
      if (samples == 3) {
        mode = Mode::RGB;
        model = bpp == 16 ? Model::RGBA64 : Model::RGBA;
      } else if (samples == 4 && First(kExtraSamples) == 1) {
        mode = Mode::RGBA;
        model = bpp == 16 ? Model::RGBA64 : Model::RGBA;
      } else if (samples == 4 && First(kExtraSamples) == 2) {
        mode = Mode::NRGBA;
        model = bpp == 16 ? Model::NRGBA64 : Model::NRGBA;
      } else {
        return Format("wrong number of samples for RGB");
      }
      break;
    }
    case 3:
      mode = Mode::Paletted;
      model = Model::Paletted;
      break;
    case 5:
      if (bpp == 16) return Unsupported(helpers::Sprintf("CMYKAImg BitsPerSample of %v", bpp));
      if (samples == 4) {
        mode = Mode::CMYK;
        model = Model::CMYK;
      } else if (samples == 5 && First(kExtraSamples) == 1) {
        mode = Mode::CMYKA;
        model = Model::CMYKA;
      } else {
        return Format("wrong number of samples for CMYKAImg");
      }
      break;
    default:
      return Unsupported("color model");
  }
  return nullptr;
}

// ---- Block decompression through libtiff -----------------------------------
// LZW, PackBits and the fax codings are decoded by libtiff over a TIFF of one
// strip built in memory around the block's bytes.

struct MemTiff {
  std::string bytes;  // the built file
  uint64_t pos = 0;   // read position
  std::string error;  // libtiff's first error message
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemTiff*>(h);
  if (m->pos >= m->bytes.size() || n <= 0) return 0;
  const size_t k = std::min<uint64_t>(static_cast<uint64_t>(n), m->bytes.size() - m->pos);
  std::memcpy(buf, m->bytes.data() + m->pos, k);
  m->pos += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemTiff*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  if (whence == SEEK_END) base = m->bytes.size();
  m->pos = base + off;
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemTiff*>(h)->bytes.size(); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}
int MemError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<MemTiff*>(user);
  if (m->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->error = module != nullptr ? std::string(module) + ": " + buf : std::string(buf);
  }
  return 1;
}
int MemWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void PutLE16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8 & 0xff));
}
void PutLE32(std::string& s, uint32_t v) {
  PutLE16(s, v & 0xffff);
  PutLE16(s, v >> 16);
}

// Parameters of the one-strip file.
struct Strip {
  uint32_t width = 0;        // samples a row (bytes for byte codings, pixels for fax)
  uint32_t rows = 0;         // rows
  uint32_t bits = 8;         // bits a sample
  uint32_t compression = 0;  // libtiff's compression number
  uint32_t fillOrder = 1;    // bit order of the fax data
  uint32_t t4 = 0;           // Group 3 options
  uint32_t t6 = 0;           // Group 4 options
};

errors::Result<std::string> LibtiffStrip(std::string_view block, const Strip& s, size_t want) {
  MemTiff m;
  const uint16_t kEntries = 12;
  const uint32_t dataAt = 8 + 2 + 12 * kEntries + 4;
  std::string& b = m.bytes;
  b.reserve(dataAt + block.size());
  b.append("II*\0", 4);
  PutLE32(b, 8);
  PutLE16(b, kEntries);
  auto entry = [&b](uint16_t tag, uint16_t type, uint32_t value) {
    PutLE16(b, tag);
    PutLE16(b, type);
    PutLE32(b, 1);
    if (type == 3) {
      PutLE16(b, value);
      PutLE16(b, 0);
    } else {
      PutLE32(b, value);
    }
  };
  entry(kImageWidth, 4, s.width);
  entry(kImageLength, 4, s.rows);
  entry(kBitsPerSample, 3, s.bits);
  entry(kCompression, 3, s.compression);
  // White is zero, so that the fax decoder's set bits mean black.
  entry(kPhotometric, 3, 0);
  entry(kFillOrder, 3, s.fillOrder);
  entry(kStripOffsets, 4, dataAt);
  entry(277, 3, 1);  // SamplesPerPixel
  entry(kRowsPerStrip, 4, s.rows);
  entry(kStripByteCounts, 4, static_cast<uint32_t>(block.size()));
  entry(kT4Options, 4, s.t4);
  entry(kT6Options, 4, s.t6);
  PutLE32(b, 0);
  b.append(block);

  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(),
                                                                    TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), MemError, &m);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), MemWarning, &m);
  TIFF* tif = TIFFClientOpenExt("block", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                                MemMap, MemUnmap, opts.get());
  if (tif == nullptr) return {{}, errors::Foreign(m.error.empty() ? "tiff block" : m.error)};
  std::string out(want, '\0');
  const tmsize_t n = TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(want));
  TIFFClose(tif);
  if (n < 0) return {{}, errors::Foreign(m.error.empty() ? "tiff block decoding" : m.error)};
  out.resize(static_cast<size_t>(n));
  return {std::move(out), nullptr};
}

// ---- Samples into the picture ----------------------------------------------

struct Block {
  int64_t x0, y0;  // top-left pixel in the picture
  int64_t w, h;    // the block's size, padding included (pixels)
};

errors::Error Decompress(const Decoder& d, std::string_view raw, const Block& blk, size_t rowBytes,
                         std::string& out) {
  const uint32_t comp = d.Count(kCompression) ? d.First(kCompression) : kNone;
  const size_t want = rowBytes * static_cast<size_t>(blk.h);
  switch (comp) {
    case kNone:
      out.assign(raw);
      return nullptr;
    case kDeflate:
    case kDeflateOld: {
      auto [s, err] = pdfcraft::types::FlateDecode(raw, want);
      if (err) return err;
      out = std::move(s);
      return nullptr;
    }
    case kLZW:
    case kPackBits: {
      Strip s;
      s.width = static_cast<uint32_t>(rowBytes);
      s.rows = static_cast<uint32_t>(blk.h);
      s.compression = comp == kLZW ? COMPRESSION_LZW : COMPRESSION_PACKBITS;
      auto [r, err] = LibtiffStrip(raw, s, want);
      if (err) return err;
      out = std::move(r);
      return nullptr;
    }
    case kG3:
    case kG4: {
      if (d.bpp != 1 || d.Count(kBitsPerSample) != 1) {
        return Format("fax coding needs one sample of 1 bit");
      }
      Strip s;
      s.width = static_cast<uint32_t>(blk.w);
      s.rows = static_cast<uint32_t>(blk.h);
      s.bits = 1;
      s.compression = comp == kG3 ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4;
      s.fillOrder = d.First(kFillOrder) == 2 ? 2 : 1;
      s.t4 = d.First(kT4Options);
      s.t6 = d.First(kT6Options);
      auto [r, err] = LibtiffStrip(raw, s, want);
      if (err) return err;
      // The decoder sets the bits of black pixels; under BlackIsZero (and
      // the other interpretations) a set bit is white.
      if (d.First(kPhotometric) != 0) {
        for (char& c : r) c = static_cast<char>(~c);
      }
      out = std::move(r);
      return nullptr;
    }
    default:
      return Unsupported(helpers::Sprintf("compression value %d", comp));
  }
}

// Undoes horizontal differencing in each complete row.
void Unpredict(const Decoder& d, std::string& buf, size_t rowBytes, int64_t spp) {
  if (rowBytes == 0) return;
  auto* p = reinterpret_cast<uint8_t*>(buf.data());
  const size_t rows = buf.size() / rowBytes;
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* row = p + r * rowBytes;
    if (d.bpp == 8) {
      for (size_t i = static_cast<size_t>(spp); i < rowBytes; ++i) row[i] += row[i - spp];
    } else {
      const size_t step = 2 * static_cast<size_t>(spp);
      for (size_t i = step; i + 1 < rowBytes; i += 2) {
        const size_t j = i - step;
        if (d.big) {
          const uint16_t v =
              static_cast<uint16_t>((row[i] << 8 | row[i + 1]) + (row[j] << 8 | row[j + 1]));
          row[i] = static_cast<uint8_t>(v >> 8), row[i + 1] = static_cast<uint8_t>(v);
        } else {
          const uint16_t v =
              static_cast<uint16_t>((row[i + 1] << 8 | row[i]) + (row[j + 1] << 8 | row[j]));
          row[i] = static_cast<uint8_t>(v), row[i + 1] = static_cast<uint8_t>(v >> 8);
        }
      }
    }
  }
}

errors::Error Place(const Decoder& d, std::string_view buf, const Block& blk, size_t rowBytes,
                    int64_t spp, int sampleBytes, Picture& pic) {
  const int64_t xEnd = std::min(blk.x0 + blk.w, d.width);
  const int64_t yEnd = std::min(blk.y0 + blk.h, d.height);
  const int64_t cols = xEnd - blk.x0;
  const int64_t rows = yEnd - blk.y0;
  if (cols <= 0 || rows <= 0) return nullptr;
  const bool bits = d.bpp == 1 && d.mode != Mode::CMYK && d.mode != Mode::CMYKA;
  const size_t lastRow = bits ? (static_cast<size_t>(cols * spp) + 7) / 8
                              : static_cast<size_t>(cols * spp * sampleBytes);
  if (buf.size() < static_cast<size_t>(rows - 1) * rowBytes + lastRow) {
    return Format("not enough pixel data");
  }
  const auto* src = reinterpret_cast<const uint8_t*>(buf.data());
  auto sample16 = [&d](const uint8_t* s) -> uint32_t {
    return d.big ? (uint32_t{s[0]} << 8 | s[1]) : (uint32_t{s[1]} << 8 | s[0]);
  };
  const int bpp = pic.BytesPerPixel();
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* row = src + r * rowBytes;
    const int64_t y = blk.y0 + r;
    for (int64_t c = 0; c < cols; ++c) {
      const int64_t x = blk.x0 + c;
      uint8_t* dst = d.mode == Mode::CMYKA ? pic.Cmyka.Pix() + pic.Cmyka.PixOffset(x, y)
                                           : pic.Pix.data() + y * pic.Stride + x * bpp;
      // The first sample of the pixel as an integer of the bit depth.
      auto value = [&](int64_t s) -> uint32_t {
        const int64_t i = c * spp + s;
        if (bits) return row[i / 8] >> (7 - i % 8) & 1;
        if (sampleBytes == 2) return sample16(row + 2 * i);
        return row[i];
      };
      switch (d.mode) {
        case Mode::Gray:
        case Mode::GrayInvert: {
          uint32_t v = value(0);
          if (d.bpp == 16) {
            if (d.mode == Mode::GrayInvert) v = 0xffff - v;
            dst[0] = static_cast<uint8_t>(v >> 8), dst[1] = static_cast<uint8_t>(v);
          } else {
            v = v * 255 / ((1u << d.bpp) - 1);
            dst[0] = static_cast<uint8_t>(d.mode == Mode::GrayInvert ? 255 - v : v);
          }
          break;
        }
        case Mode::Paletted: {
          const uint32_t v = value(0) & 0xff;
          if (v >= d.palette.size()) return Format("palette index out of range");
          dst[0] = static_cast<uint8_t>(v);
          break;
        }
        case Mode::RGB:
        case Mode::RGBA:
        case Mode::NRGBA:
          for (int s = 0; s < 4; ++s) {
            const uint32_t v = s < spp ? value(s) : (d.bpp == 16 ? 0xffff : 0xff);
            if (d.bpp == 16) {
              dst[2 * s] = static_cast<uint8_t>(v >> 8), dst[2 * s + 1] = static_cast<uint8_t>(v);
            } else {
              dst[s] = static_cast<uint8_t>(v);
            }
          }
          break;
        case Mode::CMYK:
          std::memcpy(dst, row + c * spp, 4);
          break;
        case Mode::CMYKA:
          std::memcpy(dst, row + c * spp, 5);
          break;
      }
    }
  }
  return nullptr;
}

}  // namespace

errors::Result<Config> DecodeConfig(std::string_view data) {
  Decoder d;
  d.data = data;
  if (auto err = d.ReadHeader()) return {{}, err};
  return {{d.model, d.width, d.height}, nullptr};
}

errors::Result<Picture> Decode(std::string_view data, int64_t maxPixels) {
  Decoder d;
  d.data = data;
  if (auto err = d.ReadHeader()) return {{}, err};
  if (d.width > 0 && d.height > maxPixels / d.width) return {{}, Format("image too large")};

  const bool tiled = d.First(kTileWidth) != 0;
  int64_t blockW = d.width, blockH = d.height;
  uint16_t offTag = kStripOffsets, countTag = kStripByteCounts;
  if (tiled) {
    blockW = d.First(kTileWidth);
    blockH = d.First(kTileLength);
    offTag = kTileOffsets, countTag = kTileByteCounts;
    // Padding may make a tile larger than the picture, but not without end.
    const int64_t most = std::max<int64_t>(d.width * d.height, 1 << 22);
    if (blockH == 0 || blockW > most / blockH) return {{}, Format("tile size")};
  } else if (const int64_t rps = d.First(kRowsPerStrip); rps != 0 && rps < d.height) {
    blockH = rps;
  }
  int64_t across = 0, down = 0;
  if (d.width > 0 && d.height > 0) {
    across = (d.width + blockW - 1) / blockW;
    down = (d.height + blockH - 1) / blockH;
  }
  const auto& offsets = d.tags[offTag];
  const auto& counts = d.tags[countTag];
  const size_t blocks = static_cast<size_t>(across * down);
  if (offsets.size() < blocks || counts.size() < blocks) {
    return {{}, Format("inconsistent header")};
  }
  // Every block lies inside the file before anything is decoded.
  for (size_t i = 0; i < blocks; ++i) {
    if (offsets[i] > data.size() || counts[i] > data.size() - offsets[i]) {
      return {{}, EndOfData()};
    }
  }
  const int64_t spp = static_cast<int64_t>(d.Count(kBitsPerSample));
  if (d.First(kPredictor) == 2 && d.bpp == 1) {
    return {{}, Unsupported("horizontal predictor with 1 BitsPerSample")};
  }
  const bool separated = d.mode == Mode::CMYK || d.mode == Mode::CMYKA;
  const int sampleBytes = separated ? 1 : static_cast<int>(d.bpp / 8);
  // One decompressed block is held at a time; its size (the sample count is
  // the file's word) stays within what a picture at the limit needs.
  const int64_t maxBlock = std::max<int64_t>(1 << 24, maxPixels * 8);
  if (spp > maxBlock || (blockW > 0 && spp * sampleBytes > maxBlock / blockW)) {
    return {{}, Format("block too large")};
  }
  const size_t rowBytes = d.bpp == 1 && !separated
                              ? (static_cast<size_t>(blockW * spp) + 7) / 8
                              : static_cast<size_t>(blockW * spp * sampleBytes);
  if (blockH > 0 && rowBytes > static_cast<size_t>(maxBlock / blockH)) {
    return {{}, Format("block too large")};
  }

  Picture pic;
  pic.model = d.model;
  pic.Width = d.width;
  pic.Height = d.height;
  pic.Palette = d.palette;
  if (d.model == Model::CMYKA) {
    pic.Cmyka = CMYKAImg(Rect{0, 0, d.width, d.height});
    pic.Stride = pic.Cmyka.Stride;
  } else {
    pic.Stride = d.width * pic.BytesPerPixel();
    pic.Pix.assign(static_cast<size_t>(pic.Stride * d.height), 0);
  }
  std::string buf;
  for (int64_t i = 0; i < across; ++i) {
    for (int64_t j = 0; j < down; ++j) {
      const size_t k = static_cast<size_t>(j * across + i);
      Block blk{i * blockW, j * blockH, blockW, blockH};
      // Strips end with the picture; tiles keep their padding.
      if (!tiled) blk.h = std::min(blockH, d.height - blk.y0);
      if (auto err = Decompress(d, data.substr(offsets[k], counts[k]), blk, rowBytes, buf)) {
        return {{}, err};
      }
      if (d.First(kPredictor) == 2) Unpredict(d, buf, rowBytes, spp);
      if (auto err = Place(d, buf, blk, rowBytes, spp, sampleBytes, pic)) return {{}, err};
    }
  }
  return {std::move(pic), nullptr};
}

}  // namespace omnix::tiff
