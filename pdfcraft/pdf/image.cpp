#include "pdfcraft/pdf/image.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <malloc.h>
#include <stb/stb_image.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/helpers/web/image_codec.h"
#include "pdfcraft/pdf/file.h"
#include "pdfcraft/types/codecs.h"
#include "tiff/tiff.h"

namespace omnix::pdfcraft::pdf {

namespace {

std::atomic<int64_t> maxPixels{100'000'000};

// Hand freed memory back to the system after pictures above this many pixels.
constexpr int64_t kTrimPixels = 1'048'576;

constexpr const char* kGray = "DeviceGray";
constexpr const char* kRGB = "DeviceRGB";
constexpr const char* kCMYK = "DeviceCMYK";

errors::Error TooLarge() { return errors::Foreign("image too large"); }
errors::Error SizeDiffers() { return errors::Foreign("image size differs from its header"); }

// ---- Samples into compressed streams ----------------------------------------

// Rows of samples (and of alpha) compressed as they are made, so that beside
// the decoded picture only one row of each exists uncompressed.
class Rows {
 public:
  Rows(int64_t width, int components, bool mask)
      : data_(static_cast<size_t>(width * components)), mask_(mask ? width : 0) {}
  uint8_t* data() { return data_.data(); }
  uint8_t* mask() { return mask_.data(); }
  errors::Error Put() {
    if (auto err = dataZ_.Write({reinterpret_cast<const char*>(data_.data()), data_.size()})) {
      return err;
    }
    if (mask_.empty()) return nullptr;
    return maskZ_.Write({reinterpret_cast<const char*>(mask_.data()), mask_.size()});
  }
  // Closes the data compressor, then the mask compressor.
  errors::Result<imagecache::Item> Close(const char* model, bool withMask) {
    imagecache::Item item;
    item.ColorModel = model;
    auto [d, err] = dataZ_.Close();
    if (err) return {{}, err};
    item.Data = std::make_shared<const std::string>(std::move(d));
    if (withMask) {
      auto [m, merr] = maskZ_.Close();
      if (merr) return {{}, merr};
      item.Mask = std::make_shared<const std::string>(std::move(m));
    }
    return {std::move(item), nullptr};
  }

 private:
  std::vector<uint8_t> data_;  // the row of samples being made
  std::vector<uint8_t> mask_;  // the row of alpha being made
  types::FlateWriter dataZ_;   // compresses the samples
  types::FlateWriter maskZ_;   // compresses the alpha
};

void Trim(int64_t width, int64_t height) {
  if (width * height > kTrimPixels) malloc_trim(0);
}

// The high byte of a 16-bit premultiplied channel, from 8-bit straight colour
// c and alpha a.
uint8_t Premultiplied(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>((c * 0x101 * (a * 0x101) / 0xffff) >> 8);
}

// ---- JPEG -------------------------------------------------------------------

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
void JpegSilent(j_common_ptr) {}

// Progressive pictures pass over the whole picture once a scan; encoders
// write a few dozen at most, so more are refused rather than decoded for
// seconds.
constexpr int kMaxJpegScans = 100;
void JpegCountScans(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
  std::snprintf(e->message, sizeof e->message, "JPEG has more than %d scans", kMaxJpegScans);
  std::longjmp(e->jump, 1);
}

// What the JPEG header tells.
struct JpegInfo {
  HeaderModel model = HeaderModel::Other;  // by libjpeg's reading of the markers
  bool adobe = false;                      // an Adobe marker is present (CMYK stored inverted)
};

// Called with each decoded row; false stops decoding.
using JpegRowFn = bool (*)(void* ctx, const uint8_t* row, size_t len);

// Reads the header, and with a row function decodes the picture (grey, RGB
// or CMYK as the header's model says) and hands each row to it. Holds no C++
// object with a destructor, as error_exit jumps out of libjpeg: the row
// buffer is the caller's.
[[gnu::noinline]] bool JpegRun(std::string_view data, JpegInfo& info, JpegRowFn rowFn, void* ctx,
                               std::vector<uint8_t>& rowBuf, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegErr jerr;
  jpeg_progress_mgr progress;
  jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = JpegErrorExit;
  jerr.mgr.output_message = JpegSilent;
  jerr.message[0] = '\0';
  cinfo.err = &jerr.mgr;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = jerr.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = JpegCountScans;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  jpeg_read_header(&cinfo, TRUE);
  info.adobe = cinfo.saw_Adobe_marker;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.model = HeaderModel::Gray;
      break;
    case JCS_YCbCr:
      info.model = HeaderModel::YCbCr;
      break;
    case JCS_RGB:
      info.model = HeaderModel::RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.model = HeaderModel::CMYK;
      break;
    default:
      info.model = HeaderModel::Other;
  }
  if (rowFn == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  cinfo.out_color_space = info.model == HeaderModel::CMYK   ? JCS_CMYK
                          : info.model == HeaderModel::Gray ? JCS_GRAYSCALE
                                                            : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  rowBuf.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
  bool ok = true;
  while (ok && cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rowBuf.data();
    jpeg_read_scanlines(&cinfo, &row, 1);
    ok = rowFn(ctx, rowBuf.data(), rowBuf.size());
  }
  if (ok) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) std::snprintf(jerr.message, sizeof jerr.message, "%s", "jpeg: decoding stopped");
  error = jerr.message;
  return ok;
}

// Compresses decoded JPEG rows as they arrive.
struct JpegSink {
  Rows* rows = nullptr;            // the compressors
  const JpegInfo* info = nullptr;  // the header, read before the first row
  int components = 0;              // samples a pixel
  size_t rowBytes = 0;             // bytes a row
  int64_t rowsLeft = 0;            // rows still expected (the header's height)
  errors::Error err;               // the compressor's error or a size mismatch
};

bool JpegSinkRow(void* ctx, const uint8_t* row, size_t len) {
  auto* s = static_cast<JpegSink*>(ctx);
  if (len != s->rowBytes) {
    s->err = SizeDiffers();
    return false;
  }
  if (s->rowsLeft <= 0) return true;  // the header's height bounds the walk
  --s->rowsLeft;
  uint8_t* d = s->rows->data();
  // An Adobe marker means CMYK stored inverted: turned back to ink values.
  if (s->components == 4 && s->info->adobe) {
    for (size_t i = 0; i < s->rowBytes; ++i) d[i] = static_cast<uint8_t>(255 - row[i]);
  } else {
    std::memcpy(d, row, s->rowBytes);
  }
  s->err = s->rows->Put();
  return s->err == nullptr;
}

// ---- GIF --------------------------------------------------------------------

struct GifIn {
  std::string_view data;  // the file
  size_t pos = 0;         // read position
};

int GifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<GifIn*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(len), in->data.size() - in->pos);
  std::memcpy(buf, in->data.data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

errors::Error GifErr(int code) {
  const char* s = GifErrorString(code);
  return errors::Foreign(s != nullptr ? s : helpers::Sprintf("GIF error %d", code));
}

// The first frame on the logical screen as premultiplied RGBA bytes: a
// transparent palette entry is 0, 0, 0, 0; positions of the screen outside
// the frame take the palette's first entry.
errors::Result<std::vector<uint8_t>> GifDecode(std::string_view data, int64_t width,
                                               int64_t height) {
  GifIn in{data, 0};
  int openErr = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, GifRead, &openErr));
  if (!gif) return {{}, GifErr(openErr)};
  if (gif->SWidth != width || gif->SHeight != height) return {{}, SizeDiffers()};
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return {{}, GifErr(gif->Error)};
    if (type == TERMINATE_RECORD_TYPE) return {{}, errors::Foreign("gif: no image")};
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
    if (cmap == nullptr || cmap->ColorCount <= 0)
      return {{}, errors::Foreign("gif: no color table")};
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 ||
        d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) {
      return {{}, errors::Foreign("gif: frame bounds larger than image bounds")};
    }
    std::vector<std::array<uint8_t, 4>> pal(static_cast<size_t>(cmap->ColorCount));
    for (int i = 0; i < cmap->ColorCount; ++i) {
      const GifColorType& c = cmap->Colors[i];
      pal[i] = i == transparent ? std::array<uint8_t, 4>{0, 0, 0, 0}
                                : std::array<uint8_t, 4>{c.Red, c.Green, c.Blue, 255};
    }
    std::vector<uint8_t> out(static_cast<size_t>(width * height) * 4);
    for (size_t i = 0; i < out.size(); i += 4) std::memcpy(&out[i], pal[0].data(), 4);
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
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
        uint8_t* row = out.data() + (static_cast<size_t>(d.Top + y) * width + d.Left) * 4;
        for (int x = 0; x < d.Width; ++x) {
          const size_t idx = line[x];
          if (idx >= pal.size()) return {{}, errors::Foreign("gif: invalid pixel index")};
          std::memcpy(row + 4 * x, pal[idx].data(), 4);
        }
      }
    }
    return {std::move(out), nullptr};
  }
}

// ---- Objects ----------------------------------------------------------------

std::shared_ptr<types::Image> ImageRecord(int64_t width, int64_t height, const char* colorSpace,
                                          std::shared_ptr<const std::string> bytes,
                                          const char* filter) {
  auto img = std::make_shared<types::Image>();
  img->Width = width;
  img->Height = height;
  img->ColorSpace = std::make_shared<types::ColorSpaceFamily>(colorSpace);
  img->BitsPerComponent = 8;
  img->Dictionary.Filter = {types::Filter(filter)};
  img->Dictionary.Length = static_cast<int64_t>(bytes->size());
  img->SharedStream = std::move(bytes);
  return img;
}

// Adds the image (and before it its soft mask, when given), under the
// file's image lock when asked.
Image Register(File& f, std::shared_ptr<types::Image> img, std::shared_ptr<types::Image> smask,
               bool threadSafe) {
  std::unique_lock<std::mutex> lock(f.newImageMux, std::defer_lock);
  if (threadSafe) lock.lock();
  if (smask) img->SMask = std::make_shared<types::Reference>(f.creator().AddObject(smask));
  const types::Reference ref = f.creator().AddObject(img);
  return {ref, std::move(img)};
}

// The image of a converted item, with its soft mask when the item has one.
Image AddItem(File& f, const imagecache::Item& item, int64_t width, int64_t height,
              bool threadSafe) {
  auto img = ImageRecord(width, height, item.ColorModel.c_str(), item.Data, "FlateDecode");
  std::shared_ptr<types::Image> smask;
  if (item.Mask) {
    smask = ImageRecord(width, height, kGray, item.Mask, "FlateDecode");
    auto parms = std::make_shared<types::Dictionary>();
    parms->Set("Colors", types::MakeInt(1));
    parms->Set("BitsPerComponent", types::MakeInt(8));
    parms->Set("Columns", types::MakeInt(width));
    smask->Dictionary.DecodeParms = parms;
  }
  return Register(f, std::move(img), std::move(smask), threadSafe);
}

errors::Result<Image> FromCache(File& f, const std::shared_ptr<const std::string>& data,
                                int64_t width, int64_t height, bool threadSafe,
                                const imagecache::Processor& processor) {
  auto [item, err] = imageCache().Process(*data, processor);
  if (err) return {{}, err};
  return {AddItem(f, *item, width, height, threadSafe), nullptr};
}

// Grey and colour walks of pictures whose pixels give 8-bit colour and
// alpha bytes through pixel(x, y, rgba).
template <class Pixel>
errors::Result<imagecache::Item> ConvertRGBA(int64_t width, int64_t height, bool gray, bool mask,
                                             const Pixel& pixel) {
  Rows rows(width, gray ? 1 : 3, mask);
  uint8_t px[4];
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* d = rows.data();
    uint8_t* m = rows.mask();
    for (int64_t x = 0; x < width; ++x) {
      pixel(x, y, px);
      if (gray) {
        d[x] = px[0];
      } else {
        d[3 * x] = px[0], d[3 * x + 1] = px[1], d[3 * x + 2] = px[2];
      }
      if (mask) m[x] = px[3];
    }
    if (auto err = rows.Put()) return {{}, err};
  }
  Trim(width, height);
  return rows.Close(gray ? kGray : kRGB, mask);
}

}  // namespace

int64_t MaxImagePixels() { return maxPixels.load(); }
void SetMaxImagePixels(int64_t pixels) { maxPixels.store(pixels); }

imagecache::ImageCache& imageCache() {
  static imagecache::ImageCache cache;
  return cache;
}

errors::Result<Image> newImage(File& f, std::shared_ptr<const std::string> data, bool threadSafe) {
  if (!data) data = std::make_shared<const std::string>();
  auto [cfg, err] = helpers::image::DecodeConfig(*data);
  if (err) return {{}, err};
  using helpers::image::Kind;
  if (cfg.kind == Kind::ICO) return {{}, errors::Foreign("unsupported image type ico")};
  if (cfg.width <= 0 || cfg.height <= 0) return {{}, errors::Foreign("image has no pixels")};
  if (cfg.width > MaxImagePixels() / cfg.height) return {{}, TooLarge()};
  switch (cfg.kind) {
    case Kind::JPEG: {
      JpegInfo info;
      std::vector<uint8_t> unused;
      std::string error;
      if (!JpegRun(*data, info, nullptr, nullptr, unused, error))
        return {{}, errors::Foreign(error)};
      return newImageJPG(f, std::move(data), info.model, cfg.width, cfg.height, threadSafe);
    }
    case Kind::PNG:
      return newImagePNG(f, std::move(data), cfg.width, cfg.height, threadSafe);
    case Kind::GIF:
      return newImageGIF(f, std::move(data), cfg.width, cfg.height, threadSafe);
    case Kind::BMP:
      return newImageBmp(f, std::move(data), cfg.width, cfg.height, threadSafe);
    case Kind::TIFF:
      return newImageTIFF(f, std::move(data), cfg.width, cfg.height, threadSafe);
    case Kind::ICO:
      break;
  }
  return {{}, errors::Foreign("unsupported image type")};
}

errors::Result<Image> newImageJPG(File& f, std::shared_ptr<const std::string> data,
                                  HeaderModel model, int64_t width, int64_t height,
                                  bool threadSafe) {
  if (model == HeaderModel::YCbCr) {
    // Embedded as it is: the caller's bytes become the stream, not copied.
    auto img = ImageRecord(width, height, kRGB, std::move(data), "DCTDecode");
    return {Register(f, std::move(img), nullptr, threadSafe), nullptr};
  }
  if (model == HeaderModel::Other) return {{}, errors::Foreign("unsupported color model")};
  auto processor = [model, width,
                    height](std::string_view bytes) -> errors::Result<imagecache::Item> {
    const int comps = model == HeaderModel::CMYK ? 4 : model == HeaderModel::Gray ? 1 : 3;
    Rows rows(width, comps, false);
    JpegInfo info;
    JpegSink sink;
    sink.rows = &rows;
    sink.info = &info;
    sink.components = comps;
    sink.rowBytes = static_cast<size_t>(width * comps);
    sink.rowsLeft = height;
    std::vector<uint8_t> rowBuf;
    std::string error;
    if (!JpegRun(bytes, info, JpegSinkRow, &sink, rowBuf, error)) {
      if (sink.err) return {{}, sink.err};
      return {{}, errors::Foreign(error)};
    }
    if (sink.rowsLeft != 0) return {{}, SizeDiffers()};
    Trim(width, height);
    // A JPEG marked RGB is converted like a colour PNG, without mask.
    const char* space = comps == 4 ? kCMYK : comps == 1 ? kGray : kRGB;
    return rows.Close(space, false);
  };
  return FromCache(f, data, width, height, threadSafe, processor);
}

errors::Result<Image> newImagePNG(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                  int64_t height, bool threadSafe) {
  auto processor = [width, height](std::string_view bytes) -> errors::Result<imagecache::Item> {
    auto [px, err] = helpers::image::Decode(bytes, helpers::image::Kind::PNG);
    if (err) return {{}, err};
    if (px.width != width || px.height != height) return {{}, SizeDiffers()};
    // Straight colour: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; 16-bit
    // samples big-endian, their high byte first.
    const int c = px.channels;
    const size_t ps = px.PixelSize();
    const size_t bs = static_cast<size_t>(px.bytesPerSample);
    const size_t stride = px.Stride();
    const uint8_t* pix = px.pix.data();
    bool gray = true;
    if (c >= 3) {
      for (int64_t y = 0; y < height && gray; ++y) {
        const uint8_t* row = pix + y * stride;
        for (int64_t x = 0; x < width; ++x) {
          const uint8_t* p = row + x * ps;
          if (std::memcmp(p, p + bs, bs) != 0 || std::memcmp(p, p + 2 * bs, bs) != 0) {
            gray = false;
            break;
          }
        }
      }
    }
    const bool alpha = c == 2 || c == 4;
    return ConvertRGBA(width, height, gray, true, [&](int64_t x, int64_t y, uint8_t* out) {
      const uint8_t* p = pix + y * stride + x * ps;
      if (c <= 2) {
        out[0] = out[1] = out[2] = p[0];
      } else {
        out[0] = p[0], out[1] = p[bs], out[2] = p[2 * bs];
      }
      out[3] = alpha ? p[(c - 1) * bs] : 255;
    });
  };
  return FromCache(f, data, width, height, threadSafe, processor);
}

errors::Result<Image> newImageGIF(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                  int64_t height, bool threadSafe) {
  auto processor = [width, height](std::string_view bytes) -> errors::Result<imagecache::Item> {
    auto [px, err] = GifDecode(bytes, width, height);
    if (err) return {{}, err};
    bool gray = true;
    for (size_t i = 0; i < px.size() && gray; i += 4) {
      gray = px[i] == px[i + 1] && px[i] == px[i + 2];
    }
    return ConvertRGBA(width, height, gray, true, [&](int64_t x, int64_t y, uint8_t* out) {
      std::memcpy(out, px.data() + (y * width + x) * 4, 4);
    });
  };
  return FromCache(f, data, width, height, threadSafe, processor);
}

errors::Result<Image> newImageBmp(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                  int64_t height, bool threadSafe) {
  auto processor = [width, height](std::string_view bytes) -> errors::Result<imagecache::Item> {
    int w = 0, h = 0, comps = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> px(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)), &w, &h,
                              &comps, 4),
        stbi_image_free);
    if (!px) {
      const char* reason = stbi_failure_reason();
      return {{}, errors::Foreign(std::string("bmp: ") + (reason != nullptr ? reason : "invalid"))};
    }
    if (w != width || h != height) return {{}, SizeDiffers()};
    const uint8_t* pix = px.get();
    // Through premultiplied colour: a partly transparent pixel comes out
    // darkened, and the alpha itself is dropped.
    auto colour = [pix, width](int64_t x, int64_t y, uint8_t* out) {
      const uint8_t* p = pix + (y * width + x) * 4;
      out[0] = Premultiplied(p[0], p[3]);
      out[1] = Premultiplied(p[1], p[3]);
      out[2] = Premultiplied(p[2], p[3]);
      out[3] = 255;
    };
    bool gray = true;
    uint8_t c[4];
    for (int64_t y = 0; y < height && gray; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        colour(x, y, c);
        if (c[0] != c[1] || c[0] != c[2]) {
          gray = false;
          break;
        }
      }
    }
    return ConvertRGBA(width, height, gray, false, colour);
  };
  return FromCache(f, data, width, height, threadSafe, processor);
}

errors::Result<Image> newImageTIFF(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                   int64_t height, bool threadSafe) {
  auto processor = [width, height](std::string_view bytes) -> errors::Result<imagecache::Item> {
    auto [pic, err] = tiff::Decode(bytes, MaxImagePixels());
    if (err) return {{}, err};
    if (pic.Width != width || pic.Height != height) return {{}, SizeDiffers()};
    using tiff::Model;
    const bool cmyk = pic.model == Model::CMYK || pic.model == Model::CMYKA;
    // Straight and premultiplied 8-bit RGBA are taken as stored; every other
    // kind through its premultiplied 16-bit colour.
    auto colour = [&pic](int64_t x, int64_t y, uint8_t* out) {
      if (pic.model == Model::RGBA || pic.model == Model::NRGBA) {
        std::memcpy(out, pic.PixAt(x, y), 4);
        return;
      }
      const tiff::RGBA64 c = pic.RGBA64At(x, y);
      out[0] = static_cast<uint8_t>(c.R >> 8);
      out[1] = static_cast<uint8_t>(c.G >> 8);
      out[2] = static_cast<uint8_t>(c.B >> 8);
      out[3] = static_cast<uint8_t>(c.A >> 8);
    };
    if (cmyk) {
      // Ink values as stored, four bytes a pixel; the alpha of CMYKA as mask.
      Rows rows(width, 4, true);
      for (int64_t y = 0; y < height; ++y) {
        uint8_t* d = rows.data();
        uint8_t* m = rows.mask();
        for (int64_t x = 0; x < width; ++x) {
          if (pic.model == Model::CMYK) {
            std::memcpy(d + 4 * x, pic.PixAt(x, y), 4);
            m[x] = 255;
          } else {
            const tiff::CMYKA c = pic.Cmyka.CMYKAt(x, y);
            d[4 * x] = c.C, d[4 * x + 1] = c.M, d[4 * x + 2] = c.Y, d[4 * x + 3] = c.K;
            m[x] = c.A;
          }
        }
        if (auto werr = rows.Put()) return {{}, werr};
      }
      Trim(width, height);
      return rows.Close(kCMYK, true);
    }
    bool gray = true;
    if (pic.model != Model::Gray && pic.model != Model::Gray16) {
      uint8_t c[4];
      for (int64_t y = 0; y < height && gray; ++y) {
        for (int64_t x = 0; x < width; ++x) {
          if (pic.model == Model::RGBA64 || pic.model == Model::NRGBA64 ||
              pic.model == Model::Paletted) {
            const tiff::RGBA64 v = pic.RGBA64At(x, y);
            if (v.R != v.G || v.R != v.B) {
              gray = false;
              break;
            }
            continue;
          }
          colour(x, y, c);
          if (c[0] != c[1] || c[0] != c[2]) {
            gray = false;
            break;
          }
        }
      }
    }
    return ConvertRGBA(width, height, gray, true, colour);
  };
  return FromCache(f, data, width, height, threadSafe, processor);
}

}  // namespace omnix::pdfcraft::pdf
