// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "lib/helpers/web/image_codec.h"
#include "lib/helpers/web/webhelpers.h"

namespace omnix::helpers {
namespace {

using image::Kind;
using image::Pixels;

// A picture of one colour (cheap to encode even when large).
Pixels Solid(int w, int h, int channels, uint8_t value = 0x80) {
  Pixels p;
  p.width = w;
  p.height = h;
  p.channels = channels;
  p.pix.assign(p.Stride() * h, value);
  return p;
}

std::string JPEG(int w, int h) { return image::EncodeJPEG(Solid(w, h, 3), 90).value; }
std::string PNG(int w, int h, int channels = 1) {
  return image::EncodePNG(Solid(w, h, channels)).value;
}
std::string GIF(int w, int h) { return image::EncodeGIF(Solid(w, h, 4, 0xff)).value; }

void PutLE(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// An uncompressed 24-bit BMP.
std::string BMP(int w, int h) {
  const uint32_t rowSize = (3 * w + 3) / 4 * 4;
  std::string s(54 + rowSize * h, '\0');
  s[0] = 'B';
  s[1] = 'M';
  PutLE(s, 2, static_cast<uint32_t>(s.size()), 4);
  PutLE(s, 10, 54, 4);
  PutLE(s, 14, 40, 4);
  PutLE(s, 18, w, 4);
  PutLE(s, 22, h, 4);
  PutLE(s, 26, 1, 2);
  PutLE(s, 28, 24, 2);
  return s;
}

// A GIF whose logical screen is w x h with one 1 x 1 frame (or, with
// frames > 1, further frames): tiny however large the screen.
std::string SparseGIF(int w, int h, int frames = 1) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(
      &out,
      [](GifFileType* f, const GifByteType* b, int n) {
        static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(b), n);
        return n;
      },
      &err);
  GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* cmap = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(g, w, h, 1, 0, cmap);
  for (int f = 0; f < frames; ++f) {
    EGifPutImageDesc(g, 0, 0, 1, 1, false, nullptr);
    GifPixelType px = static_cast<GifPixelType>(f % 2);
    EGifPutLine(g, &px, 1);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(cmap);
  return out;
}

struct Size {
  int64_t w, h;
  bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Size& s) { return o << s.w << "x" << s.h; }

Size SizeOf(std::string_view data, Kind kind) {
  auto [cfg, err] = image::DecodeConfig(data);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(cfg.kind, kind);
  return {cfg.width, cfg.height};
}

TEST(ScaleDownImageTest, ShrinksToFitKeepingFormatAndRatio) {
  const struct {
    const char* name;
    std::string in;
    Kind kind;
    int maxW, maxH;
    Size want;
  } cases[] = {
      {"wide JPEG", JPEG(4000, 3000), Kind::JPEG, 800, 800, {800, 600}},
      {"tall PNG", PNG(1000, 3000), Kind::PNG, 800, 800, {266, 800}},
      {"GIF", GIF(300, 100), Kind::GIF, 100, 100, {100, 33}},
      {"zero limits", PNG(100, 50), Kind::PNG, 0, 0, {1, 1}},
      {"one limit", JPEG(50, 400), Kind::JPEG, 100, 40, {5, 40}},
  };
  for (const auto& c : cases) {
    auto [out, err] = ScaleDownImage(c.in, c.maxW, c.maxH);
    ASSERT_EQ(err, nullptr) << c.name << ": " << errors::Text(err);
    EXPECT_EQ(SizeOf(out, c.kind), c.want) << c.name;
  }
}

TEST(ScaleDownImageTest, PicturesThatFitComeBackUnchanged) {
  const std::string pictures[] = {JPEG(600, 400), PNG(600, 400), GIF(600, 400), BMP(600, 400),
                                  SparseGIF(10000, 5000)};
  for (const std::string& in : pictures) {
    auto [out, err] = ScaleDownImage(in, in.starts_with("GIF") ? 10000 : 800, 5000);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(out, in);
  }
}

TEST(ScaleDownImageTest, Failures) {
  std::string cutGIF = GIF(64, 64);
  cutGIF.resize(cutGIF.size() - 20);
  const struct {
    const char* name;
    std::string in;
    int maxW, maxH;
    const char* want;  // the error's text, or its start when it ends in '*'
  } cases[] = {
      {"negative", PNG(10, 10), -1, 10, "maxWidth and maxHeight must be non-negative"},
      {"over 50M pixels", SparseGIF(10000, 6000), 800, 800,
       "creating thumbnails for images with more 50M Px not supported"},
      {"BMP", BMP(900, 10), 800, 800, "unsupported image type"},
      {"unknown", "plain text", 800, 800, "unknown image format"},
      {"bad header", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage", 800, 800, "*"},
      {"cut data", cutGIF, 32, 32, "error reading image: *"},
  };
  for (const auto& c : cases) {
    auto [out, err] = ScaleDownImage(c.in, c.maxW, c.maxH);
    ASSERT_NE(err, nullptr) << c.name;
    EXPECT_EQ(errors::No(err), 400) << c.name;
    EXPECT_EQ(out, "") << c.name;
    const std::string_view want = c.want;
    if (want.ends_with('*')) {
      EXPECT_TRUE(errors::Text(err).starts_with(want.substr(0, want.size() - 1)))
          << c.name << ": " << errors::Text(err);
    } else {
      EXPECT_EQ(errors::Text(err), want) << c.name;
    }
  }
}

// A grey progressive JPEG of `scans` scans: the DC scan, then the AC
// coefficients one by one, first at a fifth of their precision and then
// refined bit by bit (at most 379 scans).
std::string ManyScanJPEG(int w, int h, int scans) {
  std::vector<jpeg_scan_info> script;
  script.push_back({1, {0}, 0, 0, 0, 0});
  for (int al = 5; al >= 0 && static_cast<int>(script.size()) < scans; --al) {
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k) {
      script.push_back({1, {0}, k, k, al == 5 ? 0 : al + 1, al});
    }
  }
  const Pixels p = Solid(w, h, 1);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  cinfo.scan_info = script.data();
  cinfo.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(p.pix.data()) + p.Stride() * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buf), size);
  free(buf);
  return out;
}

TEST(ScaleDownImageTest, ProgressiveJPEGWithTooManyScans) {
  // Every scan passes over the whole picture once more, so a few hundred of
  // them make a picture within the pixel limit take seconds.
  for (const int scans : {10, 100}) {
    auto [out, err] = ScaleDownImage(ManyScanJPEG(64, 64, scans), 32, 32);
    EXPECT_EQ(err, nullptr) << scans << ": " << errors::Text(err);
  }
  for (const int scans : {101, 379}) {
    auto [out, err] = ScaleDownImage(ManyScanJPEG(64, 64, scans), 32, 32);
    EXPECT_EQ(errors::Text(err), "error reading image: JPEG has more than 100 scans") << scans;
    EXPECT_EQ(errors::No(err), 400);
    EXPECT_EQ(out, "");
  }
}

TEST(ScaleDownImageTest, AnimatedGIFBecomesItsFirstFrame) {
  auto [out, err] = ScaleDownImage(SparseGIF(40, 20, 3), 20, 20);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  int gerr = 0;
  struct In {
    std::string_view d;
    size_t pos = 0;
  } in{out};
  GifFileType* g = DGifOpen(
      &in,
      [](GifFileType* f, GifByteType* b, int n) {
        auto* i = static_cast<In*>(f->UserData);
        const size_t k = std::min<size_t>(n, i->d.size() - i->pos);
        std::memcpy(b, i->d.data() + i->pos, k);
        i->pos += k;
        return static_cast<int>(k);
      },
      &gerr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_EQ(g->ImageCount, 1);
  EXPECT_EQ(g->SWidth, 20);
  EXPECT_EQ(g->SHeight, 10);
  // Written with the Plan 9 palette.
  ASSERT_NE(g->SColorMap, nullptr);
  ASSERT_EQ(g->SColorMap->ColorCount, 256);
  const auto& plan9 = image::Plan9Palette();
  for (int i = 0; i < 256; ++i) {
    const GifColorType c = g->SColorMap->Colors[i];
    EXPECT_EQ((image::RGB{c.Red, c.Green, c.Blue}), plan9[i]) << i;
  }
  DGifCloseFile(g, &gerr);
}

TEST(ImageCodecTest, Plan9Palette) {
  const auto& p = image::Plan9Palette();
  EXPECT_EQ(p[0], (image::RGB{0x00, 0x00, 0x00}));
  EXPECT_EQ(p[1], (image::RGB{0x00, 0x00, 0x44}));
  EXPECT_EQ(p[16], (image::RGB{0x00, 0xdd, 0xdd}));
  EXPECT_EQ(p[17], (image::RGB{0x11, 0x11, 0x11}));
  EXPECT_EQ(p[255], (image::RGB{0xff, 0xff, 0xff}));
  std::set<std::tuple<int, int, int>> distinct;
  int greys = 0;
  for (const auto& c : p) {
    distinct.emplace(c.r, c.g, c.b);
    greys += c.r == c.g && c.g == c.b;
  }
  EXPECT_EQ(distinct.size(), 256u);
  EXPECT_EQ(greys, 16);
}

TEST(ImageCodecTest, GIFDiffusesColoursOutsideThePalette) {
  // Mid grey 0x80 lies between the palette's greys 0x77 and 0x88: diffusion
  // mixes palette colours whose average comes back to it.
  auto [gif, err] = image::EncodeGIF(Solid(64, 64, 3, 0x80));
  ASSERT_EQ(err, nullptr);
  auto [px, derr] = image::Decode(gif, Kind::GIF);
  ASSERT_EQ(derr, nullptr) << errors::Text(derr);
  std::set<uint32_t> used;
  double sum = 0;
  for (size_t i = 0; i < px.pix.size(); i += 4) {
    used.insert(px.pix[i] << 16 | px.pix[i + 1] << 8 | px.pix[i + 2]);
    sum += px.pix[i] + px.pix[i + 1] + px.pix[i + 2];
  }
  EXPECT_GT(used.size(), 1u);
  EXPECT_NEAR(sum / (3.0 * 64 * 64), 128.0, 2.0);

  // A palette colour needs no diffusion.
  auto [white, werr] = image::Decode(image::EncodeGIF(Solid(8, 8, 3, 0xff)).value, Kind::GIF);
  ASSERT_EQ(werr, nullptr);
  EXPECT_EQ(white.pix, std::vector<uint8_t>(8 * 8 * 4, 0xff));
}

TEST(ImageCodecTest, NearestNeighbourTakesThePixelUnderEachCentre) {
  // A 4 x 2 grey picture with values 0..7, halved in width and height.
  Pixels src = Solid(4, 2, 1);
  for (int i = 0; i < 8; ++i) src.pix[i] = static_cast<uint8_t>(i);
  const Pixels half = image::ResizeNearest(src, 2, 1);
  EXPECT_EQ(half.pix, (std::vector<uint8_t>{5, 7}));
  const Pixels wide = image::ResizeNearest(src, 8, 2);
  EXPECT_EQ(wide.pix, (std::vector<uint8_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
}

TEST(ImageCodecTest, PNGKeepsChannelsAndDepth) {
  for (const int channels : {1, 2, 3, 4}) {
    for (const int bytes : {1, 2}) {
      Pixels p = Solid(30, 20, channels, 0x40);
      p.bytesPerSample = bytes;
      p.pix.assign(p.Stride() * p.height, 0x40);
      auto [out, err] = ScaleDownImage(image::EncodePNG(p).value, 15, 15);
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      auto [back, derr] = image::Decode(out, Kind::PNG);
      ASSERT_EQ(derr, nullptr);
      EXPECT_EQ(back.width, 15);
      EXPECT_EQ(back.height, 10);
      EXPECT_EQ(back.channels, channels);
      EXPECT_EQ(back.bytesPerSample, bytes);
      EXPECT_EQ(back.pix, std::vector<uint8_t>(back.Stride() * 10, 0x40));
    }
  }
}

TEST(ImageCodecTest, HeadersOfFormatsThatAreOnlyMeasured) {
  // A little-endian TIFF with width 300 and length 200 in its first directory.
  std::string tiff = std::string("II*\0\x08\0\0\0", 8);
  const uint16_t tags[][2] = {{256, 300}, {257, 200}, {258, 8},   {259, 1},    {262, 1},
                              {273, 0},   {277, 1},   {278, 200}, {279, 60000}};
  std::string ifd(2 + 12 * std::size(tags) + 4, '\0');
  PutLE(ifd, 0, std::size(tags), 2);
  for (size_t i = 0; i < std::size(tags); ++i) {
    PutLE(ifd, 2 + 12 * i, tags[i][0], 2);
    PutLE(ifd, 2 + 12 * i + 2, tags[i][0] == 279 ? 4 : 3, 2);  // LONG for byte counts
    PutLE(ifd, 2 + 12 * i + 4, 1, 4);
    PutLE(ifd, 2 + 12 * i + 8, tags[i][1], tags[i][0] == 279 ? 4 : 2);
  }
  tiff += ifd;
  EXPECT_EQ(SizeOf(tiff, Kind::TIFF), (Size{300, 200}));
  EXPECT_EQ(SizeOf(BMP(7, 3), Kind::BMP), (Size{7, 3}));

  // An icon with a 16 x 16 and a 256 x 256 (written as 0) picture.
  std::string ico(6 + 32, '\0');
  PutLE(ico, 2, 1, 2);
  PutLE(ico, 4, 2, 2);
  ico[6] = 16;
  ico[7] = 16;
  EXPECT_EQ(SizeOf(ico, Kind::ICO), (Size{256, 256}));

  // Bad headers of each.
  for (const std::string& bad :
       {std::string("II*\0\xff\xff\0\0", 8), BMP(7, 3).substr(0, 20), ico.substr(0, 20)}) {
    EXPECT_NE(image::DecodeConfig(bad).err, nullptr);
  }
}

}  // namespace
}  // namespace omnix::helpers
