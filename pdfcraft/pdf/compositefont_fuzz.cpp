// Uploaded font files: both composite fonts made from arbitrary bytes, then
// what pages and the layout do with them (encode, measure, test glyphs) and
// the document written. Everything must end in a font or an error.
#include <cstdint>
#include <string>

#include "pdfcraft/pdf/composite_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::pdfcraft;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = "A\xC3\xA9?\xF0\x90\x90\x80 " + bytes.substr(0, 16);
  for (bool trueType : {true, false}) {
    pdf::File f;
    std::shared_ptr<pdf::FontHandler> font;
    if (trueType) {
      font = pdf::NewCompositeFontFromTTF(f, bytes, nullptr).value;
    } else {
      font = pdf::NewCompositeFontFromOTF(f, bytes).value;
    }
    if (!font) continue;
    (void)font->Encode(text);
    (void)font->GetWidth(text, 12);
    (void)font->GetHeight(12);
    (void)font->HasGylph({U'A', 0xFFFF, 0x10FFFF});
    std::string out;
    pdffile::StringWriter w(out);
    (void)f.WriteTo(w);
  }
  return 0;
}
