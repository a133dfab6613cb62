#include "lib/helpers/web/image_codec.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "lib/helpers/format/format.h"

namespace omnix::helpers::image {
namespace {

// ---- Recognising formats ----------------------------------------------------

bool HasPrefix(std::string_view data, std::string_view magic) {
  if (data.size() < magic.size()) return false;
  for (size_t i = 0; i < magic.size(); ++i) {
    if (magic[i] != '?' && data[i] != magic[i]) return false;
  }
  return true;
}

// The format whose signature starts the data ('?' in a signature matches any byte).
bool Sniff(std::string_view data, Kind& kind) {
  using namespace std::string_view_literals;
  static constexpr struct {
    std::string_view magic;
    Kind kind;
  } kSignatures[] = {
      {"\xff\xd8"sv, Kind::JPEG},
      {"\x89PNG\r\n\x1a\n"sv, Kind::PNG},
      {"GIF87a"sv, Kind::GIF},
      {"GIF89a"sv, Kind::GIF},
      // The four reserved bytes of the file header are zero.
      {"BM????\0\0\0\0"sv, Kind::BMP},
      {"II*\0"sv, Kind::TIFF},
      {"MM\0*"sv, Kind::TIFF},
      // Reserved word 0, type 1 (icon).
      {"\0\0\1\0"sv, Kind::ICO},
  };
  for (const auto& s : kSignatures) {
    if (HasPrefix(data, s.magic)) {
      kind = s.kind;
      return true;
    }
  }
  return false;
}

uint32_t LE16(std::string_view d, size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t LE32(std::string_view d, size_t at) { return LE16(d, at) | LE16(d, at + 2) << 16; }

// ---- JPEG -------------------------------------------------------------------

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it records the message and jumps back to the setjmp of the calling function.
struct JpegErr {
  jpeg_error_mgr mgr;             // first member: libjpeg sees only this
  std::jmp_buf jump;              // where error_exit returns to
  char message[JMSG_LENGTH_MAX];  // the formatted message of the error
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}
// Warnings (a truncated stream, extraneous bytes) are not printed: the data is
// an upload, and libjpeg still delivers a picture.
void JpegSilent(j_common_ptr) {}

void InitJpegErr(JpegErr& e) {
  jpeg_std_error(&e.mgr);
  e.mgr.error_exit = JpegErrorExit;
  e.mgr.output_message = JpegSilent;
  e.message[0] = '\0';
}

// Scans a progressive JPEG may have. Every scan passes over the whole
// picture once more, so a few hundred of them make a picture within the
// pixel limit take seconds; encoders write far fewer (libjpeg's standard
// progression 10, optimising encoders a few dozen).
constexpr int kMaxJpegScans = 100;

// Looks at the scan being read whenever libjpeg reports progress, and stops
// the decoding past kMaxJpegScans as a fatal error would.
void JpegCountScans(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
  std::snprintf(e->message, sizeof e->message, "JPEG has more than %d scans", kMaxJpegScans);
  std::longjmp(e->jump, 1);
}

// The functions that call setjmp keep no C++ object with a destructor of their
// own: whatever they fill lives in the caller, reached through references.
[[gnu::noinline]] bool JpegHeader(std::string_view data, Config& cfg, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegErr jerr;
  InitJpegErr(jerr);
  cinfo.err = &jerr.mgr;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = jerr.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  jpeg_read_header(&cinfo, TRUE);
  cfg.width = cinfo.image_width;
  cfg.height = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

[[gnu::noinline]] bool JpegDecode(std::string_view data, Pixels& out, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegErr jerr;
  InitJpegErr(jerr);
  cinfo.err = &jerr.mgr;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegCountScans;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = jerr.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else {
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  }
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.channels = cinfo.output_components;
  out.bytesPerSample = 1;
  out.pix.resize(out.Stride() * out.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pix.data() + out.Stride() * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  // Adobe writes CMYK inverted; other writers plainly.
  const bool inverted = cinfo.saw_Adobe_marker;
  jpeg_destroy_decompress(&cinfo);
  if (cmyk) {
    // Four samples become three in place, front to back.
    const size_t n = static_cast<size_t>(out.width) * out.height;
    uint8_t* p = out.pix.data();
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = p[4 * i], m = p[4 * i + 1], y = p[4 * i + 2], k = p[4 * i + 3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      p[3 * i] = static_cast<uint8_t>(c * k / 255);
      p[3 * i + 1] = static_cast<uint8_t>(m * k / 255);
      p[3 * i + 2] = static_cast<uint8_t>(y * k / 255);
    }
    out.channels = 3;
    out.pix.resize(out.Stride() * out.height);
  }
  return true;
}

// The memory libjpeg writes into (allocated by libjpeg with malloc).
struct JpegDest {
  unsigned char* buf = nullptr;  // the encoded bytes
  unsigned long size = 0;        // their number
};

[[gnu::noinline]] bool JpegEncode(const Pixels& p, int quality, JpegDest& dest, std::string& row,
                                  std::string& error) {
  jpeg_compress_struct cinfo;
  JpegErr jerr;
  InitJpegErr(jerr);
  cinfo.err = &jerr.mgr;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    error = jerr.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &dest.buf, &dest.size);
  const bool grey = p.channels <= 2;
  cinfo.image_width = p.width;
  cinfo.image_height = p.height;
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One row in the encoder's layout: the colour samples without alpha, 8 bits.
  row.assign(static_cast<size_t>(p.width) * cinfo.input_components, '\0');
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = p.pix.data() + p.Stride() * cinfo.next_scanline;
    auto* r = reinterpret_cast<uint8_t*>(row.data());
    for (int x = 0; x < p.width; ++x) {
      for (int c = 0; c < cinfo.input_components; ++c) {
        r[x * cinfo.input_components + c] = src[(x * p.channels + c) * p.bytesPerSample];
      }
    }
    JSAMPROW rp = r;
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// ---- PNG --------------------------------------------------------------------

// Where libpng reads from or writes to, and the message of its last error.
struct PngIO {
  std::string_view in;  // the data being read
  size_t pos = 0;       // bytes of `in` consumed
  std::string* out;     // the data being written
  char message[256];    // the last error message
};

void PngError(png_structp png, png_const_charp msg) {
  auto* io = static_cast<PngIO*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof(io->message), "%s", msg);
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t len) {
  auto* io = static_cast<PngIO*>(png_get_io_ptr(png));
  if (io->in.size() - io->pos < len) png_error(png, "unexpected end of data");
  std::memcpy(data, io->in.data() + io->pos, len);
  io->pos += len;
}
void PngWrite(png_structp png, png_bytep data, size_t len) {
  auto* io = static_cast<PngIO*>(png_get_io_ptr(png));
  io->out->append(reinterpret_cast<const char*>(data), len);
}
void PngFlush(png_structp) {}

// With decode false only the header chunks are read into cfg.
[[gnu::noinline]] bool PngDecode(std::string_view data, bool decode, Config& cfg, Pixels& out,
                                 std::vector<png_bytep>& rows, std::string& error) {
  PngIO io{data, 0, nullptr, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning);
  if (png == nullptr) {
    error = "cannot create PNG reader";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "cannot create PNG reader";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = io.message;
    return false;
  }
  png_set_read_fn(png, &io, PngRead);
  png_read_info(png, info);
  cfg.width = png_get_image_width(png, info);
  cfg.height = png_get_image_height(png, info);
  if (decode) {
    // Whole samples of 8 or 16 bits: palettes and transparency become
    // colours and alpha.
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.width = static_cast<int>(cfg.width);
    out.height = static_cast<int>(cfg.height);
    out.channels = png_get_channels(png, info);
    out.bytesPerSample = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    out.pix.resize(out.Stride() * out.height);
    rows.resize(out.height);
    for (int y = 0; y < out.height; ++y) rows[y] = out.pix.data() + out.Stride() * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

[[gnu::noinline]] bool PngEncode(const Pixels& p, std::string& out, std::vector<png_bytep>& rows,
                                 std::string& error) {
  PngIO io{{}, 0, &out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning);
  if (png == nullptr) {
    error = "cannot create PNG writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot create PNG writer";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = io.message;
    return false;
  }
  png_set_write_fn(png, &io, PngWrite, PngFlush);
  static constexpr int kColorType[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                       PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, p.width, p.height, p.bytesPerSample * 8, kColorType[p.channels - 1],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, Z_BEST_COMPRESSION);
  rows.resize(p.height);
  for (int y = 0; y < p.height; ++y) {
    rows[y] = const_cast<png_bytep>(p.pix.data() + p.Stride() * y);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- GIF --------------------------------------------------------------------

struct GifIn {
  std::string_view data;  // the data being read
  size_t pos = 0;         // bytes consumed
};

int GifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<GifIn*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(len), in->data.size() - in->pos);
  std::memcpy(buf, in->data.data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

int GifWrite(GifFileType* gif, const GifByteType* buf, int len) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(buf), len);
  return len;
}

struct GifCloser {
  void operator()(GifFileType* g) const { DGifCloseFile(g, nullptr); }
};
using GifReader = std::unique_ptr<GifFileType, GifCloser>;

errors::Error GifErr(int code) {
  const char* s = GifErrorString(code);
  return errors::Foreign(s != nullptr ? s : Sprintf("GIF error %d", code));
}

// Opens the data and reads the logical screen descriptor.
errors::Result<GifReader> GifOpen(GifIn& in) {
  int err = 0;
  GifReader gif(DGifOpen(&in, GifRead, &err));
  if (!gif) return {nullptr, GifErr(err)};
  return {std::move(gif), nullptr};
}

errors::Result<Pixels> GifDecode(std::string_view data) {
  GifIn in{data, 0};
  auto [gif, err] = GifOpen(in);
  if (err) return {{}, err};
  int transparent = -1;  // palette index shown as transparent, from the graphic control block
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return {{}, GifErr(gif->Error)};
    if (type == TERMINATE_RECORD_TYPE) return {{}, errors::Foreign("GIF without an image")};
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return {{}, GifErr(gif->Error)};
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4 && (ext[1] & 1)) {
        transparent = ext[4];
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return {{}, GifErr(gif->Error)};
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return {{}, GifErr(gif->Error)};
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* cmap = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (cmap == nullptr) return {{}, errors::Foreign("GIF without a colour table")};
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 ||
        d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) {
      return {{}, errors::Foreign("GIF frame outside the logical screen")};
    }
    // The frame on its screen; the rest of the screen stays transparent.
    Pixels out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.channels = 4;
    out.pix.assign(out.Stride() * out.height, 0);
    std::vector<GifPixelType> line(d.Width);
    // Interlaced frames store every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0;
      const int step = d.Interlace ? kStep[pass] : 1;
      for (int y = start; y < d.Height; y += step) {
        if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) {
          return {{}, GifErr(gif->Error)};
        }
        uint8_t* row = out.pix.data() + out.Stride() * (d.Top + y) + 4 * d.Left;
        for (int x = 0; x < d.Width; ++x) {
          const int idx = line[x];
          if (idx >= cmap->ColorCount) return {{}, errors::Foreign("invalid GIF pixel value")};
          if (idx == transparent) continue;
          const GifColorType& c = cmap->Colors[idx];
          row[4 * x] = c.Red;
          row[4 * x + 1] = c.Green;
          row[4 * x + 2] = c.Blue;
          row[4 * x + 3] = 255;
        }
      }
    }
    return {std::move(out), nullptr};
  }
}

// One sample as a 16-bit value.
int32_t Sample16(const uint8_t* s, int bytesPerSample) {
  return bytesPerSample == 2 ? (s[0] << 8 | s[1]) : s[0] * 0x101;
}

// Floyd-Steinberg error diffusion onto the Plan 9 palette, in 16-bit colour
// with alpha premultiplied (a transparent pixel counts as black). Every
// palette colour is opaque, so alpha plays no part in choosing one.
std::vector<GifPixelType> Dither(const Pixels& p) {
  const auto& pal = Plan9Palette();
  int32_t pal16[256][3];
  for (int i = 0; i < 256; ++i) {
    pal16[i][0] = pal[i].r * 0x101;
    pal16[i][1] = pal[i].g * 0x101;
    pal16[i][2] = pal[i].b * 0x101;
  }
  const auto clamp = [](int32_t v) { return std::clamp(v, 0, 0xffff); };
  // Squared distance of one component, a quarter of it as the sum of three
  // such terms must stay within 32 bits.
  const auto sqDiff = [](int32_t a, int32_t b) {
    const auto d = static_cast<uint32_t>(a - b);
    return (d * d) >> 2;
  };
  const int w = p.width;
  // Errors carried to the current and the next row, one slot of margin on
  // either side.
  std::vector<std::array<int32_t, 3>> curr(w + 2), next(w + 2);
  std::vector<GifPixelType> out(static_cast<size_t>(w) * p.height);
  const bool grey = p.channels <= 2;
  const bool alpha = p.channels == 2 || p.channels == 4;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.pix.data() + p.Stride() * y;
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = row + p.PixelSize() * x;
      int32_t c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = Sample16(px + (grey ? 0 : k) * p.bytesPerSample, p.bytesPerSample);
      if (alpha) {
        const uint32_t a = Sample16(px + (p.channels - 1) * p.bytesPerSample, p.bytesPerSample);
        for (int32_t& v : c) v = static_cast<int32_t>(static_cast<uint32_t>(v) * a / 0xffff);
      }
      for (int k = 0; k < 3; ++k) c[k] = clamp(c[k] + curr[x + 1][k] / 16);
      int best = 0;
      uint32_t bestSum = UINT32_MAX;
      for (int i = 0; i < 256; ++i) {
        const uint32_t sum =
            sqDiff(c[0], pal16[i][0]) + sqDiff(c[1], pal16[i][1]) + sqDiff(c[2], pal16[i][2]);
        if (sum < bestSum) {
          best = i;
          bestSum = sum;
          if (sum == 0) break;
        }
      }
      out[static_cast<size_t>(y) * w + x] = static_cast<GifPixelType>(best);
      for (int k = 0; k < 3; ++k) {
        const int32_t e = c[k] - pal16[best][k];
        next[x][k] += e * 3;
        next[x + 1][k] += e * 5;
        next[x + 2][k] += e * 1;
        curr[x + 2][k] += e * 7;
      }
    }
    std::swap(curr, next);
    std::fill(next.begin(), next.end(), std::array<int32_t, 3>{});
  }
  return out;
}

struct GifWriterCloser {
  void operator()(GifFileType* g) const { EGifCloseFile(g, nullptr); }
};
struct MapFree {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};

// ---- TIFF -------------------------------------------------------------------

struct TiffIn {
  std::string_view data;  // the data being read
  toff_t pos = 0;         // the read position
  std::string message;    // the first error message
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t len) {
  auto* in = static_cast<TiffIn*>(h);
  if (in->pos >= in->data.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(len), in->data.size() - in->pos);
  std::memcpy(buf, in->data.data() + in->pos, n);
  in->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* in = static_cast<TiffIn*>(h);
  if (whence == SEEK_CUR) off += in->pos;
  if (whence == SEEK_END) off += in->data.size();
  in->pos = off;
  return off;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffIn*>(h)->data.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* in = static_cast<TiffIn*>(user);
  if (in->message.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    in->message = module != nullptr ? std::string(module) + ": " + buf : std::string(buf);
  }
  return 1;  // handled: nothing reaches standard error
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

errors::Result<Config> TiffHeader(std::string_view data) {
  TiffIn in{data, 0, {}};
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(),
                                                                    TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), TiffError, &in);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), TiffWarning, &in);
  // "m": read through the callbacks, never map.
  TIFF* tif = TIFFClientOpenExt("image", "rm", &in, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                TiffSize, TiffMap, TiffUnmap, opts.get());
  if (tif == nullptr) {
    return {{}, errors::Foreign(in.message.empty() ? "invalid TIFF header" : in.message)};
  }
  uint32_t w = 0, h = 0;
  const bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) == 1 &&
                  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) == 1;
  TIFFClose(tif);
  if (!ok) return {{}, errors::Foreign("TIFF without image size")};
  return {{Kind::TIFF, w, h}, nullptr};
}

// ---- BMP and ICO ------------------------------------------------------------
// Only their sizes are needed, and their headers are fixed little-endian
// layouts, so they are read here directly.

errors::Result<Config> BmpHeader(std::string_view d) {
  // File header (14 bytes), then the size of the info header that follows.
  if (d.size() < 18) return {{}, errors::Foreign("invalid BMP header")};
  const uint32_t infoLen = LE32(d, 14);
  int64_t w = 0, h = 0;
  if (infoLen == 12 && d.size() >= 26) {
    // The old core header: unsigned 16-bit sizes.
    w = LE16(d, 18);
    h = LE16(d, 20);
  } else if (infoLen >= 40 && d.size() >= 26) {
    // Signed 32-bit sizes; a negative height marks rows stored top down.
    w = static_cast<int32_t>(LE32(d, 18));
    h = static_cast<int32_t>(LE32(d, 22));
    if (h < 0) h = -h;
  } else {
    return {{}, errors::Foreign("invalid BMP header")};
  }
  if (w <= 0 || h <= 0) return {{}, errors::Foreign("invalid BMP header")};
  return {{Kind::BMP, w, h}, nullptr};
}

errors::Result<Config> IcoHeader(std::string_view d) {
  // Directory: reserved, type, count; then 16 bytes per picture, whose first
  // two bytes are width and height (0 standing for 256).
  if (d.size() < 6) return {{}, errors::Foreign("invalid ICO header")};
  const uint32_t count = LE16(d, 4);
  if (count == 0 || d.size() < 6 + 16 * static_cast<size_t>(count)) {
    return {{}, errors::Foreign("invalid ICO header")};
  }
  // The largest picture is the one the icon is read as.
  Config cfg{Kind::ICO, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 6 + 16 * static_cast<size_t>(i);
    const int64_t w = static_cast<uint8_t>(d[at]) == 0 ? 256 : static_cast<uint8_t>(d[at]);
    const int64_t h = static_cast<uint8_t>(d[at + 1]) == 0 ? 256 : static_cast<uint8_t>(d[at + 1]);
    if (w * h > cfg.width * cfg.height) cfg.width = w, cfg.height = h;
  }
  return {cfg, nullptr};
}

}  // namespace

// ---- Public functions -------------------------------------------------------

const std::array<RGB, 256>& Plan9Palette() {
  // Plan 9's colour map: for each of 4 red, 4 green and 4 blue levels a
  // "value" v adds light; the colour with the largest level `den` is scaled to
  // 17 * (4 * den + v) / den per level, and black-to-white greys fill the
  // places where all three levels are 0.
  static const std::array<RGB, 256> palette = [] {
    std::array<RGB, 256> c{};
    for (int r = 0, i = 0; r != 4; ++r) {
      for (int v = 0; v != 4; ++v, i += 16) {
        for (int g = 0, j = v - r; g != 4; ++g) {
          for (int b = 0; b != 4; ++b, ++j) {
            const int den = std::max({r, g, b});
            RGB& e = c[i + (j & 0x0F)];
            if (den == 0) {
              e = {static_cast<uint8_t>(0x11 * v), static_cast<uint8_t>(0x11 * v),
                   static_cast<uint8_t>(0x11 * v)};
            } else {
              const int num = 17 * (4 * den + v);
              e = {static_cast<uint8_t>(r * num / den), static_cast<uint8_t>(g * num / den),
                   static_cast<uint8_t>(b * num / den)};
            }
          }
        }
      }
    }
    return c;
  }();
  return palette;
}

errors::Result<Config> DecodeConfig(std::string_view data) {
  Config cfg;
  if (!Sniff(data, cfg.kind)) return {{}, errors::Foreign("unknown image format")};
  std::string error;
  switch (cfg.kind) {
    case Kind::JPEG:
      if (!JpegHeader(data, cfg, error)) return {{}, errors::Foreign(error)};
      return {cfg, nullptr};
    case Kind::PNG: {
      Pixels unused;
      std::vector<png_bytep> rows;
      if (!PngDecode(data, false, cfg, unused, rows, error)) return {{}, errors::Foreign(error)};
      return {cfg, nullptr};
    }
    case Kind::GIF: {
      GifIn in{data, 0};
      auto [gif, err] = GifOpen(in);
      if (err) return {{}, err};
      cfg.width = gif->SWidth;
      cfg.height = gif->SHeight;
      return {cfg, nullptr};
    }
    case Kind::BMP:
      return BmpHeader(data);
    case Kind::TIFF:
      return TiffHeader(data);
    case Kind::ICO:
      return IcoHeader(data);
  }
  return {{}, errors::Foreign("unknown image format")};
}

errors::Result<Pixels> Decode(std::string_view data, Kind kind) {
  Pixels out;
  std::string error;
  switch (kind) {
    case Kind::JPEG:
      if (!JpegDecode(data, out, error)) return {{}, errors::Foreign(error)};
      return {std::move(out), nullptr};
    case Kind::PNG: {
      Config cfg;
      std::vector<png_bytep> rows;
      if (!PngDecode(data, true, cfg, out, rows, error)) return {{}, errors::Foreign(error)};
      return {std::move(out), nullptr};
    }
    case Kind::GIF:
      return GifDecode(data);
    default:
      return {{}, errors::Foreign("no decoder for this image format")};
  }
}

Pixels ResizeNearest(const Pixels& src, int width, int height) {
  Pixels dst;
  dst.width = width;
  dst.height = height;
  dst.channels = src.channels;
  dst.bytesPerSample = src.bytesPerSample;
  dst.pix.resize(dst.Stride() * height);
  const size_t px = src.PixelSize();
  // The source column under the centre of each target column.
  std::vector<size_t> cols(width);
  for (int x = 0; x < width; ++x) {
    cols[x] = static_cast<size_t>((2 * int64_t{x} + 1) * src.width / (2 * int64_t{width})) * px;
  }
  for (int y = 0; y < height; ++y) {
    const int64_t sy = (2 * int64_t{y} + 1) * src.height / (2 * int64_t{height});
    const uint8_t* srow = src.pix.data() + src.Stride() * sy;
    uint8_t* drow = dst.pix.data() + dst.Stride() * y;
    for (int x = 0; x < width; ++x) std::memcpy(drow + px * x, srow + cols[x], px);
  }
  return dst;
}

errors::Result<std::string> EncodeJPEG(const Pixels& p, int quality) {
  JpegDest dest;
  std::string row, error;
  const bool ok = JpegEncode(p, quality, dest, row, error);
  std::string out = ok ? std::string(reinterpret_cast<const char*>(dest.buf), dest.size) : "";
  std::free(dest.buf);
  if (!ok) return {"", errors::Foreign(error)};
  return {std::move(out), nullptr};
}

errors::Result<std::string> EncodePNG(const Pixels& p) {
  std::string out, error;
  std::vector<png_bytep> rows;
  if (!PngEncode(p, out, rows, error)) return {"", errors::Foreign(error)};
  return {std::move(out), nullptr};
}

errors::Result<std::string> EncodeGIF(const Pixels& p) {
  std::vector<GifPixelType> indexes = Dither(p);
  const auto& pal = Plan9Palette();
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = {pal[i].r, pal[i].g, pal[i].b};
  std::unique_ptr<ColorMapObject, MapFree> cmap(GifMakeMapObject(256, colors));
  if (!cmap) return {"", errors::Foreign("cannot make GIF colour map")};

  std::string out;
  int err = 0;
  GifFileType* raw = EGifOpen(&out, GifWrite, &err);
  if (raw == nullptr) return {"", GifErr(err)};
  std::unique_ptr<GifFileType, GifWriterCloser> gif(raw);
  if (EGifPutScreenDesc(raw, p.width, p.height, 8, 0, cmap.get()) == GIF_ERROR ||
      EGifPutImageDesc(raw, 0, 0, p.width, p.height, false, nullptr) == GIF_ERROR) {
    return {"", GifErr(raw->Error)};
  }
  for (int y = 0; y < p.height; ++y) {
    if (EGifPutLine(raw, indexes.data() + static_cast<size_t>(y) * p.width, p.width) == GIF_ERROR) {
      return {"", GifErr(raw->Error)};
    }
  }
  if (EGifCloseFile(gif.release(), &err) == GIF_ERROR) return {"", GifErr(err)};
  return {std::move(out), nullptr};
}

}  // namespace omnix::helpers::image
