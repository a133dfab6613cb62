// Pictures (JPEG, PNG, GIF, BMP and TIFF bytes) turned into image objects of
// one File. A YCbCr JPEG is embedded as it is (DCTDecode); every other
// picture is decoded into 8-bit grey, RGB or CMYK samples and, for PNG, GIF
// and TIFF, an alpha soft mask, both Flate-compressed. Converted pictures
// are kept in the process-wide image cache, so a logo on ten thousand
// certificates is decoded and compressed once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "pdfcraft/pdf/imagecache/image_cache.h"
#include "pdfcraft/types/object.h"
#include "pdfcraft/types/xobjects.h"

namespace omnix::pdfcraft::pdf {

class File;

// A picture added to a file.
struct Image {
  types::Reference Reference;            // the image object (generation 0)
  std::shared_ptr<types::Image> Record;  // the record added; Width and Height in pixels
};

// Pictures with more pixels than this (width times height from the header)
// are refused with "image too large" before they are decoded. Default
// 100 000 000; the program's settings may change it at start.
int64_t MaxImagePixels();
void SetMaxImagePixels(int64_t pixels);

// The cache every File of the process converts pictures through.
imagecache::ImageCache& imageCache();

// The colour model a picture's header gives.
enum class HeaderModel { Gray, YCbCr, RGB, CMYK, Other };

// The picture bytes as image objects of the file: the format is found from
// the bytes. With threadSafe the file's newImageMux is held while the
// objects are added (builders drawing pages on several threads); without it
// no lock of the file is taken. The bytes are kept, unchanged, as the stream
// of an embedded JPEG. On any error the file is left as it was.
errors::Result<Image> newImage(File& f, std::shared_ptr<const std::string> data, bool threadSafe);

// The readers behind newImage, given the header's colour model and size.
errors::Result<Image> newImageJPG(File& f, std::shared_ptr<const std::string> data,
                                  HeaderModel model, int64_t width, int64_t height,
                                  bool threadSafe);
errors::Result<Image> newImagePNG(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                  int64_t height, bool threadSafe);
errors::Result<Image> newImageGIF(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                  int64_t height, bool threadSafe);
errors::Result<Image> newImageBmp(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                  int64_t height, bool threadSafe);
errors::Result<Image> newImageTIFF(File& f, std::shared_ptr<const std::string> data, int64_t width,
                                   int64_t height, bool threadSafe);

}  // namespace omnix::pdfcraft::pdf
