#include "pdfcraft/pdf/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdfcraft/pdf/file.h"
#include "pdfcraft/types/codecs.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::pdf {
namespace {

namespace tt = pdfcraft::testing;

// Pictures made by ImageMagick from one plasma picture, in a folder of the
// test suite.
class Images : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tt::TempDir();
    Make("src.png", {"-size", "40x30", "-seed", "5", "plasma:fractal", "-depth", "8"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path Path(const std::string& name) { return dir_->path() / name; }
  // convert with the arguments and the output file name; the file's bytes.
  static std::string Make(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    args.push_back(Path(name).string());
    auto r = tt::RunTool(args);
    EXPECT_EQ(r.status, 0) << r.output;
    return tt::ReadFile(Path(name));
  }
  // A picture made from the plasma source.
  static std::string From(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), Path("src.png").string());
    return Make(name, std::move(args));
  }
  // ImageMagick's decoding of a file in a raw format ("rgb", "gray", "cmyk").
  // "alpha" gives the alpha channel alone.
  static std::string Raw(const std::string& name, const std::string& format) {
    const auto out = Path(name + "." + format);
    std::vector<std::string> args = {"convert", Path(name).string(), "-depth", "8"};
    if (format == "alpha") {
      args.insert(args.end(), {"-alpha", "extract", "gray:" + out.string()});
    } else {
      args.push_back(format + ":" + out.string());
    }
    auto r = tt::RunTool(args);
    EXPECT_EQ(r.status, 0) << r.output;
    return tt::ReadFile(out);
  }
  static tt::TempDir* dir_;
};
tt::TempDir* Images::dir_ = nullptr;

std::shared_ptr<const std::string> Bytes(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

std::string Inflate(const std::string& z) {
  auto [out, err] = types::FlateDecode(z, 1 << 28);
  EXPECT_EQ(err, nullptr);
  return out;
}

std::string Space(const types::Image& img) { return img.ColorSpace->ToRawBytes(); }

// The soft mask of an image, checked to be the object just before it.
std::shared_ptr<types::Image> SoftMask(File& f, const Image& img) {
  const auto* ref = dynamic_cast<const types::Reference*>(img.Record->SMask.get());
  if (ref == nullptr) return nullptr;
  EXPECT_EQ(ref->Number + 1, img.Reference.Number);
  auto [obj, err] = f.creator().GetObject(*ref);
  EXPECT_EQ(err, nullptr);
  return std::dynamic_pointer_cast<types::Image>(obj);
}

TEST_F(Images, YCbCrJpegIsEmbeddedAsItIs) {
  const size_t cached = imageCache().Count();
  auto jpg = Bytes(From("photo.jpg", {"-quality", "90"}));
  File f;
  auto [img, err] = newImage(f, jpg, false);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(img.Record->SharedStream, jpg);  // the caller's bytes, not a copy
  EXPECT_EQ(img.Record->Dictionary.Filter.at(0).Value, "DCTDecode");
  EXPECT_EQ(img.Record->Dictionary.Length, static_cast<int64_t>(jpg->size()));
  EXPECT_EQ(Space(*img.Record), "/DeviceRGB");
  EXPECT_EQ(img.Record->BitsPerComponent, 8);
  EXPECT_EQ(img.Record->SMask, nullptr);
  EXPECT_EQ(img.Record->Width, 40);
  EXPECT_EQ(img.Record->Height, 30);
  EXPECT_EQ(imageCache().Count(), cached);
}

TEST_F(Images, ConvertedSamplesEqualTheDecodedPicture) {
  const struct {
    const char* file;               // made from the source
    std::vector<std::string> args;  // convert's options
    const char* space;              // the colour space written
    const char* raw;                // ImageMagick's raw format of the samples
    bool mask;                      // a soft mask of 255s expected
  } cases[] = {
      {"gray.jpg", {"-colorspace", "gray"}, "/DeviceGray", "gray", false},
      {"adobe.jpg", {"-colorspace", "CMYK"}, "/DeviceCMYK", "cmyk", false},
      {"rgb.png", {}, "/DeviceRGB", "rgb", true},
      {"gray-as-rgb.png",
       {"-colorspace", "gray", "-type", "TrueColor"},
       "/DeviceGray",
       "gray",
       true},
      {"one-red-pixel.png",
       {"-colorspace", "gray", "-type", "TrueColor", "-fill", "red", "-draw", "point 39,29"},
       "/DeviceRGB",
       "rgb",
       true},
      {"deep.png", {"-depth", "16"}, "/DeviceRGB", "rgb", true},
      {"pal.gif", {}, "/DeviceRGB", "rgb", true},
      {"pic.bmp", {"-type", "TrueColor"}, "/DeviceRGB", "rgb", false},
      {"lzw.tif", {"-compress", "LZW"}, "/DeviceRGB", "rgb", true},
      {"cmyk.tif", {"-colorspace", "CMYK", "-depth", "8"}, "/DeviceCMYK", "cmyk", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = Bytes(From(c.file, c.args));
    File f;
    auto [img, err] = newImage(f, bytes, false);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(Space(*img.Record), c.space);
    EXPECT_EQ(img.Record->Dictionary.Filter.at(0).Value, "FlateDecode");
    EXPECT_EQ(img.Record->Decode, nullptr);
    const std::string want = Raw(c.file, c.raw);
    // 16-bit samples: ImageMagick rounds, the high byte truncates.
    const int tol = std::string(c.file) == "deep.png" ? 1 : 0;
    const std::string got = Inflate(*img.Record->SharedStream);
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      bad += std::abs(static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(want[i])) > tol;
    }
    EXPECT_EQ(bad, 0);
    auto smask = SoftMask(f, img);
    ASSERT_EQ(smask != nullptr, c.mask);
    if (smask) {
      EXPECT_EQ(Inflate(*smask->SharedStream), std::string(40 * 30, '\xff'));
      EXPECT_EQ(Space(*smask), "/DeviceGray");
      EXPECT_EQ(smask->SMask, nullptr);
      EXPECT_EQ(smask->Dictionary.DecodeParms->ToRawBytes(),
                "<<\n/BitsPerComponent 8\n/Colors 1\n/Columns 40\n>>\n");
    }
  }
}

TEST_F(Images, AlphaBecomesTheSoftMask) {
  // Alpha falling from left to right; the left column fully transparent.
  const std::vector<std::string> ramp = {"-alpha", "set",     "-channel", "A",
                                         "-fx",    "i/(w-1)", "+channel"};
  const struct {
    const char* file;               // made from the source
    std::vector<std::string> args;  // convert's options after the ramp
    const char* space;              // the colour space written
  } cases[] = {
      {"alpha.png", {}, "/DeviceRGB"},
      {"alpha.tif", {"-compress", "Zip"}, "/DeviceRGB"},
      {"cmyka.tif",
       {"-colorspace", "CMYK", "-depth", "8", "-define", "tiff:alpha=associated"},
       "/DeviceCMYK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = ramp;
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto bytes = Bytes(From(c.file, args));
    File f;
    auto [img, err] = newImage(f, bytes, false);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(Space(*img.Record), c.space);
    auto smask = SoftMask(f, img);
    ASSERT_NE(smask, nullptr);
    const std::string mask = Inflate(*smask->SharedStream);
    const std::string want = Raw(c.file, "alpha");
    ASSERT_EQ(mask.size(), want.size());
    int bad = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
      bad += std::abs(static_cast<uint8_t>(mask[i]) - static_cast<uint8_t>(want[i])) > 1;
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(Images, TransparentGifPixelsAreBlackWithoutCover) {
  // Red picture whose white half is the transparent colour.
  auto gif = Bytes(Make("half.gif", {"-size", "10x4", "xc:red", "-fill", "white", "-draw",
                                     "rectangle 5,0 9,3", "-transparent", "white"}));
  File f;
  auto [img, err] = newImage(f, gif, false);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  const std::string data = Inflate(*img.Record->SharedStream);
  const std::string mask = Inflate(*SoftMask(f, img)->SharedStream);
  ASSERT_EQ(data.size(), 3u * 40);
  for (int x = 0; x < 10; ++x) {
    const bool clear = x >= 5;
    EXPECT_EQ(static_cast<uint8_t>(mask[x]), clear ? 0 : 255) << x;
    EXPECT_EQ(data.substr(3 * x, 3), clear ? std::string(3, '\0') : std::string("\xff\0\0", 3))
        << x;
  }
}

TEST_F(Images, GifScreenOutsideTheFrameTakesThePalettesFirstColour) {
  // A 4 x 3 frame at (3, 2) on a 10 x 8 screen; the palette is red, blue.
  auto gif = Bytes(Make("frame.gif", {"-size", "4x3", "xc:blue", "-fill", "red", "-draw",
                                      "point 0,0", "-repage", "10x8+3+2"}));
  File f;
  auto [img, err] = newImage(f, gif, false);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(img.Record->Width, 10);
  EXPECT_EQ(img.Record->Height, 8);
  const std::string data = Inflate(*img.Record->SharedStream);
  ASSERT_EQ(data.size(), 3u * 80);
  auto at = [&data](int x, int y) { return data.substr(3 * (y * 10 + x), 3); };
  const std::string red("\xff\0\0", 3), blue("\0\0\xff", 3);
  EXPECT_EQ(at(0, 0), red);
  EXPECT_EQ(at(9, 7), red);
  EXPECT_EQ(at(3, 2), red);
  EXPECT_EQ(at(4, 2), blue);
  EXPECT_EQ(at(6, 4), blue);
  EXPECT_EQ(Inflate(*SoftMask(f, img)->SharedStream), std::string(80, '\xff'));
}

// A JPEG of RGB samples stored without colour transform: no JFIF segment, an
// Adobe segment with transform 0 and components named R, G, B.
std::string RgbJpeg(const std::string& rgb, int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_RGB);
  c.write_JFIF_header = FALSE;
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(rgb.data())) +
                   static_cast<size_t>(c.next_scanline) * width * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  std::free(buf);
  return out;
}

TEST_F(Images, JpegMarkedRgbIsConverted) {
  const std::string want = Raw("src.png", "rgb");
  const std::string jpg = RgbJpeg(want, 40, 30);
  ASSERT_EQ(jpg.find("JFIF"), std::string::npos);
  File f;
  auto [img, err] = newImage(f, Bytes(jpg), false);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(Space(*img.Record), "/DeviceRGB");
  EXPECT_EQ(img.Record->Dictionary.Filter.at(0).Value, "FlateDecode");
  EXPECT_EQ(img.Record->SMask, nullptr);
  const std::string got = Inflate(*img.Record->SharedStream);
  ASSERT_EQ(got.size(), want.size());
  int64_t diff = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    diff += std::abs(static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(want[i]));
  }
  EXPECT_LT(diff / static_cast<int64_t>(got.size()), 6);  // lossy, but the same picture
}

TEST_F(Images, OnePictureInTwoFilesIsConvertedOnce) {
  auto png = Bytes(From("twice.png", {"-fill", "blue", "-draw", "point 1,1"}));
  const size_t before = imageCache().Count();
  File a, b;
  auto [ia, erra] = newImage(a, png, false);
  ASSERT_EQ(erra, nullptr);
  // A copy of the bytes hashes the same.
  auto [ib, errb] = newImage(b, Bytes(*png), false);
  ASSERT_EQ(errb, nullptr);
  EXPECT_EQ(imageCache().Count(), before + 1);
  EXPECT_EQ(ia.Record->SharedStream, ib.Record->SharedStream);  // one item, shared
  EXPECT_NE(ia.Record, ib.Record);
  // The same picture twice in one file: two objects each time.
  auto [ic, errc] = newImage(a, png, false);
  ASSERT_EQ(errc, nullptr);
  EXPECT_EQ(ic.Reference.Number, ia.Reference.Number + 2);
}

// A PNG whose header claims width x height, with a correct checksum and no
// picture data.
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string ihdr = "IHDR";
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<char>(v >> s & 0xff));
  }
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size());
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
  png += ihdr;
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>(crc >> s & 0xff));
  // Ten bytes of picture data in one chunk, where the header reading stops.
  std::string idat("IDAT");
  idat += std::string(10, '\0');
  const uLong dcrc = crc32(0, reinterpret_cast<const Bytef*>(idat.data()), idat.size());
  png += std::string("\0\0\0\x0a", 4) + idat;
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>(dcrc >> s & 0xff));
  return png;
}

TEST_F(Images, Refusals) {
  const std::string ico = Make("icon.ico", {"-size", "16x16", "xc:red"});
  const struct {
    const char* name;   // the case
    std::string bytes;  // the picture
    const char* error;  // the error text
  } cases[] = {
      {"icon", ico, "unsupported image type ico"},
      {"empty", "", "unknown image format"},
      {"text", "just some text", "unknown image format"},
      {"huge png", PngHeader(65535, 65535), "image too large"},
      {"cut png", From("cut.png", {}).substr(0, 100), nullptr},
      {"cut gif", From("cut.gif", {}).substr(0, 100), nullptr},
  };
  for (const auto& c : cases) {
    File f;
    const size_t objects = f.creator().GetObjects().size();
    auto [img, err] = newImage(f, Bytes(c.bytes), true);
    ASSERT_NE(err, nullptr) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(errors::Text(err), c.error) << c.name;
    }
    EXPECT_EQ(f.creator().GetObjects().size(), objects) << c.name;
    // The lock was left free.
    EXPECT_TRUE(f.newImageMux.try_lock()) << c.name;
    f.newImageMux.unlock();
  }
}

TEST_F(Images, ConcurrentPicturesKeepMaskAndImageTogether) {
  std::vector<std::shared_ptr<const std::string>> pics;
  for (int i = 0; i < 4; ++i) {
    pics.push_back(Bytes(From("c" + std::to_string(i) + ".png",
                              {"-fill", "green", "-draw", "point " + std::to_string(i) + ",0"})));
  }
  for (int round = 0; round < 10; ++round) {
    File f;
    std::vector<std::thread> threads;
    std::vector<std::vector<Image>> got(8);
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < 3; ++k) {
          auto [img, err] = newImage(f, pics[(t + k) % pics.size()], true);
          if (err == nullptr) got[t].push_back(img);
        }
      });
    }
    for (auto& th : threads) th.join();
    for (const auto& list : got) {
      ASSERT_EQ(list.size(), 3u);
      for (const auto& img : list) EXPECT_NE(SoftMask(f, img), nullptr);
    }
  }
}

// ---- Through the PDF tools ---------------------------------------------------

struct Listed {
  std::string type;   // image or smask
  std::string color;  // gray, rgb, cmyk
  std::string enc;    // jpeg, image
};

// pdfimages -list: the rows by page, in order.
std::vector<Listed> ListImages(const std::filesystem::path& pdf) {
  auto r = tt::RunTool({"pdfimages", "-list", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<Listed> rows;
  std::istringstream in(r.output);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string page, num, width, height, comp, bpc;
    Listed l;
    f >> page >> num >> l.type >> width >> height >> l.color >> comp >> bpc >> l.enc;
    rows.push_back(l);
  }
  return rows;
}

TEST_F(Images, ToolsListAndRenderThePictures) {
  const struct {
    const char* file;               // made from the source
    std::vector<std::string> args;  // convert's options
    const char* color;              // pdfimages' colour
    const char* enc;                // pdfimages' encoding
    bool smask;                     // listed with a soft mask
    bool render;                    // rendering compared with the picture
  } cases[] = {
      {"l.jpg", {"-quality", "95"}, "rgb", "jpeg", false, true},
      {"l-gray.png", {"-colorspace", "gray", "-type", "TrueColor"}, "gray", "image", true, true},
      {"l-red.png",
       {"-colorspace", "gray", "-type", "TrueColor", "-fill", "red", "-draw", "point 0,29"},
       "rgb",
       "image",
       true,
       true},
      {"l-adobe.jpg", {"-colorspace", "CMYK"}, "cmyk", "image", false, false},
      {"l-cmyk.tif", {"-colorspace", "CMYK", "-depth", "8"}, "cmyk", "image", true, false},
      {"l.gif", {}, "rgb", "image", true, true},
      {"l.bmp", {"-type", "TrueColor"}, "rgb", "image", false, true},
      {"l.tif", {"-compress", "LZW"}, "rgb", "image", true, true},
  };
  File f;
  std::vector<std::shared_ptr<const std::string>> jpegs;
  for (const auto& c : cases) {
    auto bytes = Bytes(From(c.file, c.args));
    if (std::string(c.enc) == "jpeg") jpegs.push_back(bytes);
    auto [img, err] = newImage(f, bytes, false);
    ASSERT_EQ(err, nullptr) << c.file << ": " << errors::Text(err);
    auto page = f.NewPage(40, 30);
    page->GraphicsState_cm(40, 0, 0, 30, 0, 0);
    page->XObject_Do(img.Reference);
  }
  // A transparent GIF over a blue page: the clear pixels show the page.
  auto gif = Bytes(Make("l-clear.gif", {"-size", "40x30", "xc:red", "-fill", "white", "-draw",
                                        "rectangle 20,0 39,29", "-transparent", "white"}));
  auto [gimg, gerr] = newImage(f, gif, false);
  ASSERT_EQ(gerr, nullptr);
  auto page = f.NewPage(40, 30);
  page->Color_rg(0, 0, 1);
  page->Path_re(0, 0, 40, 30);
  page->Path_f();
  page->GraphicsState_q();
  page->GraphicsState_cm(40, 0, 0, 30, 0, 0);
  page->XObject_Do(gimg.Reference);
  page->GraphicsState_Q();

  std::string out;
  pdffile::StringWriter w(out);
  ASSERT_EQ(f.WriteTo(w).err, nullptr);
  const auto pdf = Path("images.pdf");
  tt::WriteFile(pdf, out);

  const auto rows = ListImages(pdf);
  size_t at = 0;
  for (const auto& c : cases) {
    ASSERT_LT(at, rows.size());
    EXPECT_EQ(rows[at].type, "image") << c.file;
    EXPECT_EQ(rows[at].color, c.color) << c.file;
    EXPECT_EQ(rows[at].enc, c.enc) << c.file;
    ++at;
    if (c.smask) {
      ASSERT_LT(at, rows.size());
      EXPECT_EQ(rows[at].type, "smask") << c.file;
      EXPECT_EQ(rows[at].color, "gray") << c.file;
      ++at;
    }
  }

  // mutool gives back the embedded JPEG byte for byte.
  auto r = tt::RunTool(
      {"sh", "-c", "cd '" + dir_->path().string() + "' && mutool extract " + pdf.string() + " 3"});
  ASSERT_EQ(r.status, 0) << r.output;
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(dir_->path())) {
    if (e.path().filename().string().rfind("image-", 0) == 0 && e.path().extension() == ".jpg") {
      EXPECT_EQ(tt::ReadFile(e.path()), *jpegs[0]);
      found = true;
    }
  }
  EXPECT_TRUE(found) << r.output;

  // Each page rendered at one pixel per point against the picture's pixels.
  int pageNo = 0;
  for (const auto& c : cases) {
    ++pageNo;
    if (!c.render) continue;
    SCOPED_TRACE(c.file);
    const auto base = Path("render");
    auto rr = tt::RunTool({"pdftoppm", "-r", "720", "-f", std::to_string(pageNo), "-l",
                           std::to_string(pageNo), "-singlefile", pdf.string(), base.string()});
    ASSERT_EQ(rr.status, 0) << rr.output;
    const auto pic = tt::ReadPPM(base.string() + ".ppm");
    const std::string want = Raw(c.file, "rgb");
    ASSERT_EQ(pic.width, 400);
    ASSERT_EQ(pic.height, 300);
    ASSERT_EQ(want.size(), 40u * 30 * 3);
    int bad = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const unsigned got = pic.At(10 * x + 5, 10 * y + 5);
        for (int k = 0; k < 3; ++k) {
          const int g = static_cast<int>(got >> (16 - 8 * k) & 255);
          bad += std::abs(g - static_cast<uint8_t>(want[(y * 40 + x) * 3 + k])) > 2;
        }
      }
    }
    EXPECT_EQ(bad, 0);
  }
  auto rr = tt::RunTool({"pdftoppm", "-r", "72", "-f", std::to_string(pageNo + 1), "-l",
                         std::to_string(pageNo + 1), "-singlefile", pdf.string(),
                         Path("clear").string()});
  ASSERT_EQ(rr.status, 0) << rr.output;
  const auto pic = tt::ReadPPM(Path("clear").string() + ".ppm");
  EXPECT_EQ(pic.At(5, 5), 0xFF0000u);
  EXPECT_EQ(pic.At(30, 5), 0x0000FFu);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
