// The external objects a page paints with Do: raster images and forms.
// Both are complete streams; the Length written is always the count of
// bytes written.
#pragma once

#include <memory>
#include <string>

#include "pdfcraft/types/object.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::types {

// A raster image (Type XObject, Subtype Image).
class Image final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the image's keys from a parsed dictionary (not Stream), the stream
  // keys before Width.
  errors::Error Read(const types::Dictionary& dict, Resolver* file);

  StreamDictionary Dictionary;  // the stream keys
  std::string Stream;           // the samples, encoded as Dictionary.Filter says
  // Encoded samples shared with other files or with the caller, written in
  // place of Stream when set; never changed while shared.
  std::shared_ptr<const std::string> SharedStream;
  int64_t Width = 0;             // pixels
  int64_t Height = 0;            // pixels
  ObjectPtr ColorSpace;          // colour space, such as the family DeviceRGB; absent when none
  int64_t BitsPerComponent = 0;  // bits per colour component; 0 not written
  std::string Intent;            // rendering intent name, empty when unset
  bool ImageMask = false;        // a stencil mask; written only when true
  ObjectPtr Mask;                // explicit or colour-key mask, absent when none
  ObjectPtr SMask;               // the grey image carrying the alpha channel, absent when none
  ArrayPtr Decode;               // decode ranges, written when not empty
  bool Interpolate = false;      // smooth scaling; written only when true
  ArrayPtr Alternates;           // alternate images, written when not empty
  std::string Name;              // the image's resource name, empty when unset
  int64_t StructParent = 0;      // structural parent key; 0 not written
  std::string ID;                // digital identifier, empty when unset
  ObjectPtr OPI;                 // OPI dictionary, absent when none
  ObjectPtr Metadata;            // metadata stream, absent when none

  // The encoded samples: SharedStream when set, else Stream.
  const std::string& Bytes() const { return SharedStream ? *SharedStream : Stream; }
};

// A form: content placed like an image (Type XObject, Subtype Form).
class Form final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;

  StreamDictionary Dictionary;  // the stream keys
  std::string Stream;           // the content stream, encoded as Dictionary.Filter says
  int64_t FormType = 0;         // form type; 0 not written
  std::string Name;             // the form's resource name, empty when unset
  Date LastModified;            // last change, zero when unset
  Rectangle BBox;               // bounding box in form space; always written
  ArrayPtr Matrix;              // form to user space, written when not empty
  ObjectPtr Resources;          // resources (a dictionary or a reference), absent when none
  ObjectPtr Group;              // transparency group, absent when none
  ObjectPtr Metadata;           // metadata stream, absent when none
  ObjectPtr PieceInfo;          // page-piece dictionary, absent when none
  int64_t StructParent = 0;     // structural parent key; 0 not written
  int64_t StructParents = 0;    // structural parents key; 0 not written
  ObjectPtr OPI;                // OPI dictionary, absent when none
};

}  // namespace omnix::pdfcraft::types
