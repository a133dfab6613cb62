// The dictionaries of a composite font: the Type0 font resource, its one
// descendant CIDFont, the character collection it names and the font
// descriptor that links the embedded font program.
#pragma once

#include <string>

#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::types {

// The character collection of a CIDFont (no Type entry, no reader).
class CIDSystemInfoDictionary final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;

  std::string Registry;    // issuer of the collection, such as Adobe
  std::string Ordering;    // the collection's name, such as Identity
  int64_t Supplement = 0;  // supplement number; always written
};

// The subtype of a CIDFont; written as a name.
class FontSubType final : public Object {
 public:
  explicit FontSubType(std::string v = {}) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  std::string Value;  // CIDFontType0 or CIDFontType2
};

// The descendant font of a composite font (Type Font).
class CIDFont final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the font from a parsed dictionary; plain look-ups only.
  errors::Error Read(const Dictionary& dict);

  FontSubType Subtype;       // CIDFontType2 for TrueType programs
  std::string BaseFont;      // the font's PostScript name
  ObjectPtr CIDSystemInfo;   // the character collection or a reference to it; set before writing
  Reference FontDescriptor;  // the font descriptor; always written
  ObjectPtr DW;              // default glyph width, absent when none
  ObjectPtr W;               // glyph widths, absent when none
  ObjectPtr DW2;             // default vertical metrics, absent when none
  ObjectPtr W2;              // vertical metrics, absent when none
  ObjectPtr CIDToGIDMap;     // CID to glyph map (a stream reference or Identity), absent when none
};

// The composite font resource (Type Font, Subtype Type0).
class Type0Font final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the font from a parsed dictionary; plain look-ups only.
  errors::Error Read(const Dictionary& dict);

  std::string BaseFont;       // the font's PostScript name
  ObjectPtr Encoding;         // the CMap, normally the name Identity-H; set before writing
  ObjectPtr DescendantFonts;  // an array with one reference to the CIDFont; set before writing
  Reference ToUnicode;        // the ToUnicode CMap stream, number 0 when none
};

// Font metrics and the link to the embedded program (Type FontDescriptor).
class FontDescriptor final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the descriptor from a parsed dictionary; plain look-ups only.
  errors::Error Read(const Dictionary& dict);

  std::string FontName;     // the font's PostScript name
  int64_t Flags = 0;        // font flags bit set
  Rectangle FontBBox;       // glyph bounding box, glyph space units
  double ItalicAngle = 0;   // degrees counter-clockwise from vertical; always written
  double Ascent = 0;        // ascender, glyph space units
  double Descent = 0;       // descender (negative), glyph space units
  double Leading = 0;       // line spacing; 0 not written
  double CapHeight = 0;     // capital height
  double XHeight = 0;       // x height; 0 not written
  double StemV = 0;         // vertical stem width
  double StemH = 0;         // horizontal stem width; 0 not written
  double AvgWidth = 0;      // average glyph width; 0 not written
  double MaxWidth = 0;      // largest glyph width; 0 not written
  double MissingWidth = 0;  // width of a missing glyph; 0 not written
  Reference FontFile;       // Type 1 program, number 0 when none
  Reference FontFile2;      // TrueType program, number 0 when none
  Reference FontFile3;      // compact or OpenType program, number 0 when none
  std::string CharSet;      // glyph names of a subset, empty when unset
};

}  // namespace omnix::pdfcraft::types
