#include "tiff/tiff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tiff/tiff_testing.h"

namespace omnix::tiff {
namespace {

using pdfcraft::testing::ReadFile;
using pdfcraft::testing::TempDir;
using testing::BuildTiff;
using testing::Entry;
using testing::RunOk;

// ---- Fixtures made by ImageMagick, compared with its own decoding ----------

// What ImageMagick is asked to give back for comparison.
enum class Raw { RGBA, CMYK, CMYKA };

struct Fixture {
  const char* name;               // the case
  std::vector<std::string> args;  // convert's options between source and output
  Raw raw;                        // how samples are compared
  Model model;                    // the picture kind expected
  bool fillOrderLsb = false;      // rewritten by tiffcp with the low bit first
};

class ImageMagickFixtures : public ::testing::TestWithParam<Fixture> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ASSERT_TRUE(RunOk({"convert", "-size", "37x23", "-seed", "3", "plasma:fractal", "-depth", "8",
                       (dir_->path() / "src.png").string()}));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* ImageMagickFixtures::dir_ = nullptr;

const std::vector<std::string> kAlphaRamp = {"-alpha", "set", "-channel", "A",
                                             "-fx",    "i/w", "+channel"};
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(ImageMagickFixtures, SamplesEqualImageMagicksDecoding) {
  const Fixture& f = GetParam();
  const auto tif = dir_->path() / (std::string(f.name) + ".tif");
  std::vector<std::string> args = {"convert", (dir_->path() / "src.png").string()};
  args.insert(args.end(), f.args.begin(), f.args.end());
  args.push_back(tif.string());
  std::string out;
  ASSERT_TRUE(RunOk(args, &out)) << out;
  if (f.fillOrderLsb) {
    const auto lsb = dir_->path() / (std::string(f.name) + "-lsb.tif");
    ASSERT_TRUE(RunOk({"tiffcp", "-f", "lsb2msb", "-c", "g4", tif.string(), lsb.string()}, &out))
        << out;
    std::filesystem::rename(lsb, tif);
  }
  const char* rawName = f.raw == Raw::RGBA ? "rgba:" : f.raw == Raw::CMYK ? "cmyk:" : "cmyka:";
  const auto ref = dir_->path() / (std::string(f.name) + ".raw");
  ASSERT_TRUE(RunOk({"convert", tif.string(), "-depth", "8", rawName + ref.string()}, &out)) << out;
  const std::string want = ReadFile(ref);
  const std::string bytes = ReadFile(tif);

  auto [cfg, cerr] = DecodeConfig(bytes);
  ASSERT_EQ(cerr, nullptr) << errors::Text(cerr);
  auto [pic, err] = Decode(bytes);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(cfg.model, f.model);
  EXPECT_EQ(pic.model, f.model);
  ASSERT_EQ(pic.Width, 37);
  ASSERT_EQ(pic.Height, 23);
  const int n = f.raw == Raw::RGBA ? 4 : f.raw == Raw::CMYK ? 4 : 5;
  ASSERT_EQ(want.size(), static_cast<size_t>(37 * 23 * n));
  int bad = 0;
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      const auto* w = reinterpret_cast<const uint8_t*>(want.data()) + (y * 37 + x) * n;
      if (f.raw == Raw::CMYK) {
        const uint8_t* p = pic.PixAt(x, y);
        for (int i = 0; i < 4; ++i) bad += p[i] != w[i];
      } else if (f.raw == Raw::CMYKA) {
        const CMYKA c = pic.Cmyka.At(x, y);
        const uint8_t got[] = {c.C, c.M, c.Y, c.K, c.A};
        // The stored inks are premultiplied by the alpha; ImageMagick divides
        // it out of C, M and Y but gives K as full ink, so K is left to the
        // CMYK case.
        for (int i = 0; i < 3; ++i) bad += std::abs(got[i] - w[i] * w[4] / 255) > 2;
        bad += got[4] != w[4];
      } else {
        // Both compared premultiplied; ImageMagick rounds where the decoder
        // takes high bytes.
        const RGBA64 c = pic.RGBA64At(x, y);
        const int got[] = {int(c.R >> 8), int(c.G >> 8), int(c.B >> 8), int(c.A >> 8)};
        for (int i = 0; i < 3; ++i) bad += std::abs(got[i] - w[i] * w[3] / 255) > 2;
        bad += std::abs(got[3] - w[3]) > 1;
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tiff, ImageMagickFixtures,
    ::testing::Values(
        Fixture{"none", {"-compress", "None"}, Raw::RGBA, Model::RGBA},
        Fixture{"lzw_predictor",
                {"-compress", "LZW", "-define", "tiff:predictor=2"},
                Raw::RGBA,
                Model::RGBA},
        Fixture{"deflate_strips",
                {"-compress", "Zip", "-define", "tiff:rows-per-strip=5"},
                Raw::RGBA,
                Model::RGBA},
        Fixture{"packbits", {"-compress", "RLE"}, Raw::RGBA, Model::RGBA},
        Fixture{"ragged_tiles",
                {"-define", "tiff:tile-geometry=16x16", "-compress", "LZW"},
                Raw::RGBA,
                Model::RGBA},
        Fixture{
            "rgb16_big_endian",
            {"-depth", "16", "-endian", "MSB", "-compress", "Zip", "-define", "tiff:predictor=2"},
            Raw::RGBA,
            Model::RGBA64},
        Fixture{
            "rgb16_little_endian",
            {"-depth", "16", "-endian", "LSB", "-compress", "LZW", "-define", "tiff:predictor=2"},
            Raw::RGBA,
            Model::RGBA64},
        Fixture{"gray", {"-colorspace", "gray", "-depth", "8"}, Raw::RGBA, Model::Gray},
        Fixture{"gray_white_is_zero",
                {"-colorspace", "gray", "-depth", "8", "-define", "quantum:polarity=min-is-white"},
                Raw::RGBA,
                Model::Gray},
        Fixture{"gray16_white_is_zero",
                {"-colorspace", "gray", "-depth", "16", "-endian", "MSB", "-define",
                 "quantum:polarity=min-is-white"},
                Raw::RGBA,
                Model::Gray16},
        Fixture{"bilevel", {"-monochrome", "-compress", "None"}, Raw::RGBA, Model::Gray},
        Fixture{"bilevel_white_is_zero",
                {"-monochrome", "-compress", "None", "-define", "quantum:polarity=min-is-white"},
                Raw::RGBA,
                Model::Gray},
        Fixture{"group3", {"-monochrome", "-compress", "Fax"}, Raw::RGBA, Model::Gray},
        Fixture{"group4", {"-monochrome", "-compress", "Group4"}, Raw::RGBA, Model::Gray},
        Fixture{"group4_fill_order_2",
                {"-monochrome", "-compress", "Group4"},
                Raw::RGBA,
                Model::Gray,
                true},
        Fixture{"palette",
                {"-colors", "200", "-type", "Palette", "-compress", "LZW"},
                Raw::RGBA,
                Model::Paletted},
        Fixture{"straight_alpha", Join(kAlphaRamp, {"-compress", "Zip"}), Raw::RGBA, Model::NRGBA},
        Fixture{"associated_alpha",
                Join(kAlphaRamp, {"-define", "tiff:alpha=associated", "-compress", "LZW"}),
                Raw::RGBA, Model::RGBA},
        Fixture{"cmyk",
                {"-colorspace", "CMYK", "-depth", "8", "-compress", "Zip"},
                Raw::CMYK,
                Model::CMYK},
        Fixture{"cmyk_alpha",
                Join(kAlphaRamp,
                     {"-colorspace", "CMYK", "-depth", "8", "-define", "tiff:alpha=associated"}),
                Raw::CMYKA, Model::CMYKA}),
    [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// ---- Hand-built files --------------------------------------------------------

// A 2 x 2 grey picture of one strip, uncompressed, before any change.
std::vector<Entry> Gray2x2() {
  return {{256, 3, {2}},          {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}},
          {273, 4, {0xFFFFFFFF}}, {278, 3, {2}}, {279, 4, {4}}};
}

std::vector<Entry> With(std::vector<Entry> e, const Entry& change) {
  for (auto& x : e) {
    if (x.tag == change.tag) {
      x = change;
      return e;
    }
  }
  auto at = e.begin();
  while (at != e.end() && at->tag < change.tag) ++at;
  e.insert(at, change);
  return e;
}

TEST(Tiff, ErrorsOfTheDirectoryAndTheKinds) {
  const std::string px4("\x01\x02\x03\x04", 4);
  auto swapped = Gray2x2();
  std::swap(swapped[0], swapped[1]);
  // A skipped tag out of order fails as well.
  auto skippedOutOfOrder = Gray2x2();
  skippedOutOfOrder.push_back({300, 3, {1}});
  skippedOutOfOrder.push_back({299, 3, {1}});
  const struct {
    const char* name;   // the case
    std::string file;   // the bytes
    const char* error;  // the whole error text
  } cases[] = {
      {"header", "XX*\0" + std::string(8, '\0'), "tiff: invalid format: malformed header"},
      {"short", std::string("II*\0", 4), "unexpected EOF"},
      {"unsorted", BuildTiff(swapped, px4),
       "tiff: invalid format: tags are not sorted in ascending order"},
      {"unsorted skipped", BuildTiff(skippedOutOfOrder, px4),
       "tiff: invalid format: tags are not sorted in ascending order"},
      {"datatype", BuildTiff(With(Gray2x2(), {262, 7, {1}}), px4),
       "tiff: invalid format: IFD entry datatype"},
      {"rational", BuildTiff(With(Gray2x2(), {262, 5, {1}}), px4),
       "tiff: unsupported feature: data type"},
      {"colormap", BuildTiff(With(With(Gray2x2(), {262, 3, {3}}), {320, 3, {1, 2, 3, 4}}), px4),
       "tiff: invalid format: bad ColorMap length"},
      {"sample format", BuildTiff(With(Gray2x2(), {339, 3, {3}}), px4),
       "tiff: unsupported feature: sample format"},
      {"zero bits", BuildTiff(With(Gray2x2(), {258, 3, {0}}), px4),
       "tiff: invalid format: BitsPerSample must not be 0"},
      {"four bits", BuildTiff(With(Gray2x2(), {258, 3, {4}}), px4),
       "tiff: unsupported feature: BitsPerSample of 4"},
      {"rgb mixed", BuildTiff(With(With(Gray2x2(), {258, 3, {8, 8, 16}}), {262, 3, {2}}), px4),
       "tiff: invalid format: wrong number of samples for 8bit RGB"},
      {"rgb16 mixed", BuildTiff(With(With(Gray2x2(), {258, 3, {16, 8, 16}}), {262, 3, {2}}), px4),
       "tiff: invalid format: wrong number of samples for 16bit RGB"},
      {"rgb two", BuildTiff(With(With(Gray2x2(), {258, 3, {8, 8}}), {262, 3, {2}}), px4),
       "tiff: invalid format: wrong number of samples for RGB"},
      {"rgb extra 0", BuildTiff(With(With(Gray2x2(), {258, 3, {8, 8, 8, 8}}), {262, 3, {2}}), px4),
       "tiff: invalid format: wrong number of samples for RGB"},
      {"cmyk16", BuildTiff(With(With(Gray2x2(), {258, 3, {16, 16, 16, 16}}), {262, 3, {5}}), px4),
       "tiff: unsupported feature: CMYKAImg BitsPerSample of 16"},
      {"cmyka straight",
       BuildTiff(
           With(With(With(Gray2x2(), {258, 3, {8, 8, 8, 8, 8}}), {262, 3, {5}}), {338, 3, {2}}),
           px4),
       "tiff: invalid format: wrong number of samples for CMYKAImg"},
      {"ycbcr", BuildTiff(With(Gray2x2(), {262, 3, {6}}), px4),
       "tiff: unsupported feature: color model"},
      {"no offsets", BuildTiff(With(Gray2x2(), {273, 4, {}}), px4),
       "tiff: invalid format: inconsistent header"},
      {"jpeg compression", BuildTiff(With(Gray2x2(), {259, 3, {7}}), px4),
       "tiff: unsupported feature: compression value 7"},
      {"bilevel predictor", BuildTiff(With(With(Gray2x2(), {258, 3, {1}}), {317, 3, {2}}), px4),
       "tiff: unsupported feature: horizontal predictor with 1 BitsPerSample"},
      {"short strip", BuildTiff(With(Gray2x2(), {279, 4, {3}}), px4),
       "tiff: invalid format: not enough pixel data"},
      {"strip past the end", BuildTiff(With(Gray2x2(), {279, 4, {40}}), px4), "unexpected EOF"},
      {"palette index",
       BuildTiff(With(With(Gray2x2(), {262, 3, {3}}), {320, 3, {0, 65535, 0, 65535, 0, 65535}}),
                 px4),
       "tiff: invalid format: palette index out of range"},
      {"many samples",
       BuildTiff(
           With(With(Gray2x2(), {256, 3, {65535}}), {258, 3, std::vector<uint32_t>(40000, 8)}),
           px4),
       "tiff: invalid format: block too large"},
      {"huge tile",
       BuildTiff(With(With(Gray2x2(), {322, 4, {0x40000000}}), {323, 4, {0x40000000}}), px4),
       "tiff: invalid format: tile size"},
      {"huge header, ten bytes",
       BuildTiff(With(With(Gray2x2(), {256, 3, {65535}}), {257, 3, {65535}}),
                 std::string(10, '\0')),
       "tiff: invalid format: image too large"},
  };
  for (const auto& c : cases) {
    auto [pic, err] = Decode(c.file);
    ASSERT_NE(err, nullptr) << c.name;
    EXPECT_EQ(errors::Text(err), c.error) << c.name;
  }
}

TEST(Tiff, BilevelSensesAndMissingCompression) {
  // Two rows of two pixels: 1 0 / 0 1, each row starting at a byte boundary.
  const std::string bits("\x80\x40", 2);
  for (uint32_t photometric : {0u, 1u}) {
    auto entries = With(With(Gray2x2(), {258, 3, {1}}), {262, 3, {photometric}});
    entries = With(entries, {279, 4, {2}});
    auto [pic, err] = Decode(BuildTiff(entries, bits));
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    const uint8_t on = photometric == 1 ? 255 : 0;
    EXPECT_EQ(pic.Pix, (std::vector<uint8_t>{on, uint8_t(255 - on), uint8_t(255 - on), on}));
  }
}

TEST(Tiff, BigEndianSixteenBitGrey) {
  auto entries = With(With(Gray2x2(), {258, 3, {16}}), {279, 4, {8}});
  const std::string px("\x12\x34\xff\xff\x00\x01\xab\xcd", 8);
  auto [pic, err] = Decode(BuildTiff(entries, px, true));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(pic.model, Model::Gray16);
  EXPECT_EQ(pic.RGBA64At(0, 0).R, 0x1234u);
  EXPECT_EQ(pic.RGBA64At(1, 1).G, 0xabcdu);
}

TEST(Tiff, CMYKAPicture) {
  CMYKAImg img(Rect{0, 0, 4, 3});
  EXPECT_EQ(img.Stride, 20);
  img.SetCMYKA(1, 1, {10, 20, 30, 40, 50});
  img.SetCMYKA(9, 9, {1, 1, 1, 1, 1});  // outside: ignored
  EXPECT_EQ(img.At(1, 1), (CMYKA{10, 20, 30, 40, 50}));
  EXPECT_EQ(img.At(-1, 0), CMYKA{});
  EXPECT_EQ(img.At(4, 0), CMYKA{});
  EXPECT_EQ((CMYKA{0, 0, 0, 0, 255}).RGBA(), (RGBA64{65535, 65535, 65535, 65535}));
  // Ink and alpha: colour not multiplied by alpha, alpha raised by the black.
  EXPECT_EQ((CMYKA{255, 0, 0, 0, 0}).RGBA(), (RGBA64{0, 65535, 65535, 0}));
  EXPECT_EQ((CMYKA{0, 0, 0, 255, 0}).RGBA(), (RGBA64{0, 0, 0, 65535}));

  // Converting colours: white, black and a red.
  img.Set(0, 0, {65535, 65535, 65535, 65535});
  EXPECT_EQ(img.At(0, 0), (CMYKA{0, 0, 0, 0, 255}));
  img.Set(0, 0, {0, 0, 0, 65535});
  EXPECT_EQ(img.At(0, 0), (CMYKA{0, 0, 0, 255, 255}));
  img.Set(0, 0, {0xcc00, 0x3300, 0, 0});
  EXPECT_EQ(img.At(0, 0), (CMYKA{0, 191, 255, 51, 255}));

  CMYKAImg sub = img.SubImage(Rect{1, 1, 10, 10});
  EXPECT_EQ(sub.Bounds(), (Rect{1, 1, 4, 3}));
  EXPECT_EQ(sub.At(1, 1), (CMYKA{10, 20, 30, 40, 50}));
  sub.SetCMYKA(2, 2, {9, 9, 9, 9, 9});
  EXPECT_EQ(img.At(2, 2), (CMYKA{9, 9, 9, 9, 9}));  // the bytes are shared
  EXPECT_TRUE(img.SubImage(Rect{5, 5, 6, 6}).Bounds().Empty());
  EXPECT_FALSE(img.Opaque());
  EXPECT_EQ(img.ColorModel(), Model::CMYKA);
}

}  // namespace
}  // namespace omnix::tiff
