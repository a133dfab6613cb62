// What a page and its document need of a font: its object reference for the
// page resources, the encoding of shown text, and the completion of its
// objects when the document is written. The composite fonts implement it,
// and add their measuring operations on top.
#pragma once

#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::pdf {

class FontHandler {
 public:
  virtual ~FontHandler() = default;
  // The bytes a content stream shows for UTF-8 text; may be called from
  // several page-building threads at once.
  virtual std::string Encode(std::string_view text) = 0;
  // The reference of the font object that page resources name.
  virtual types::Reference Reference() const = 0;
  // Completes the font's objects; called once, when the document is written.
  virtual errors::Error finish() = 0;
};

}  // namespace omnix::pdfcraft::pdf
