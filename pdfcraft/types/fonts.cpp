#include "pdfcraft/types/fonts.h"

#include "pdfcraft/types/fields.h"

namespace omnix::pdfcraft::types {

using namespace fields;

namespace {

errors::Error readFontType(const Dictionary& dict) {
  ObjectPtr type = dict.Get("Type");
  return CheckType(type, type != nullptr, "Font", "font missing Type", "font field Type invalid",
                   "unexpected value in font field Type");
}

errors::Error readBaseFont(const Dictionary& dict, std::string& field) {
  ObjectPtr v = dict.Get("BaseFont");
  if (!v) return Fail("font field BaseFont missing");
  const auto* n = As<Name>(v);
  if (n == nullptr) {
    field.clear();
    return Fail("font field BaseFont invalid");
  }
  field = n->Value;
  return nullptr;
}

}  // namespace

// ---- CIDSystemInfoDictionary ----

void CIDSystemInfoDictionary::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Registry", MakeString(Registry));
  d.Set("Ordering", MakeString(Ordering));
  d.Set("Supplement", MakeInt(Supplement));
  d.AppendRawBytes(out);
}

bool CIDSystemInfoDictionary::Equal(const Object* obj) const {
  const auto* o = As<CIDSystemInfoDictionary>(obj);
  return o != nullptr && Registry == o->Registry && Ordering == o->Ordering &&
         Supplement == o->Supplement;
}

ObjectPtr CIDSystemInfoDictionary::Copy(const CopyRefFunc&) const {
  return std::make_shared<CIDSystemInfoDictionary>(*this);
}

// ---- FontSubType ----

bool FontSubType::Equal(const Object* obj) const {
  const auto* o = As<FontSubType>(obj);
  return o != nullptr && o->Value == Value;
}
void FontSubType::AppendRawBytes(std::string& out) const { AppendName(out, Value); }
ObjectPtr FontSubType::Copy(const CopyRefFunc&) const {
  return std::make_shared<FontSubType>(Value);
}

// ---- CIDFont ----

// A field that must be set before writing is left out when it is not, like
// every absent value, rather than written as a broken entry.
void CIDFont::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Type", MakeName("Font"));
  d.Set("Subtype", std::make_shared<FontSubType>(Subtype));
  d.Set("BaseFont", MakeName(BaseFont));
  PutObject(d, "CIDSystemInfo", CIDSystemInfo);
  d.Set("FontDescriptor", MakeRef(FontDescriptor));
  PutObject(d, "DW", DW);
  PutObject(d, "W", W);
  PutObject(d, "DW2", DW2);
  PutObject(d, "W2", W2);
  PutObject(d, "CIDToGIDMap", CIDToGIDMap);
  d.AppendRawBytes(out);
}

bool CIDFont::Equal(const Object* obj) const {
  const auto* o = As<CIDFont>(obj);
  return o != nullptr && Subtype.Value == o->Subtype.Value && BaseFont == o->BaseFont &&
         EqualOpt(CIDSystemInfo, o->CIDSystemInfo) && FontDescriptor == o->FontDescriptor &&
         EqualOpt(DW, o->DW) && EqualOpt(W, o->W) && EqualOpt(DW2, o->DW2) && EqualOpt(W2, o->W2) &&
         EqualOpt(CIDToGIDMap, o->CIDToGIDMap);
}

ObjectPtr CIDFont::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<CIDFont>(*this);
  c->CIDSystemInfo = CopyOpt(CIDSystemInfo, copyRef);
  c->FontDescriptor = FontDescriptor.CopyRef(copyRef);
  for (ObjectPtr* f : {&c->DW, &c->W, &c->DW2, &c->W2, &c->CIDToGIDMap}) *f = CopyOpt(*f, copyRef);
  return c;
}

errors::Error CIDFont::Read(const Dictionary& dict) {
  if (auto err = readFontType(dict)) return err;
  ObjectPtr sub = dict.Get("Subtype");
  if (!sub) return Fail("font field Subtype missing");
  const auto* n = As<Name>(sub);
  if (n == nullptr || (n->Value != "CIDFontType0" && n->Value != "CIDFontType2")) {
    return Fail("font field Subtype invalid");
  }
  Subtype.Value = n->Value;
  if (auto err = readBaseFont(dict, BaseFont)) return err;
  ObjectPtr info = dict.Get("CIDSystemInfo");
  if (!info) return Fail("font field CIDSystemInfo missing");
  CIDSystemInfo = info;
  ObjectPtr fd = dict.Get("FontDescriptor");
  if (!fd) return Fail("font field FontDescriptor missing");
  const auto* r = As<Reference>(fd);
  if (r == nullptr) {
    FontDescriptor = Reference();
    return Fail("font field FontDescriptor invalid");
  }
  FontDescriptor = *r;
  if (ObjectPtr v = dict.Get("DW")) DW = v;
  if (ObjectPtr v = dict.Get("W")) W = v;
  if (ObjectPtr v = dict.Get("DW2")) DW2 = v;
  if (ObjectPtr v = dict.Get("W2")) W2 = v;
  if (ObjectPtr v = dict.Get("CIDToGIDMap")) CIDToGIDMap = v;
  return nullptr;
}

// ---- Type0Font ----

void Type0Font::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Type", MakeName("Font"));
  d.Set("Subtype", MakeName("Type0"));
  d.Set("BaseFont", MakeName(BaseFont));
  PutObject(d, "Encoding", Encoding);
  PutObject(d, "DescendantFonts", DescendantFonts);
  if (ToUnicode.Number != 0) d.Set("ToUnicode", MakeRef(ToUnicode));
  d.AppendRawBytes(out);
}

bool Type0Font::Equal(const Object* obj) const {
  const auto* o = As<Type0Font>(obj);
  return o != nullptr && BaseFont == o->BaseFont && EqualOpt(Encoding, o->Encoding) &&
         EqualOpt(DescendantFonts, o->DescendantFonts) && ToUnicode == o->ToUnicode;
}

ObjectPtr Type0Font::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<Type0Font>(*this);
  c->Encoding = CopyOpt(Encoding, copyRef);
  c->DescendantFonts = CopyOpt(DescendantFonts, copyRef);
  c->ToUnicode = ToUnicode.CopyRef(copyRef);
  return c;
}

errors::Error Type0Font::Read(const Dictionary& dict) {
  if (auto err = readFontType(dict)) return err;
  ObjectPtr sub = dict.Get("Subtype");
  if (!sub) return Fail("font field Subtype missing");
  const auto* n = As<Name>(sub);
  if (n == nullptr || n->Value != "Type0") return Fail("font field Subtype invalid");
  if (auto err = readBaseFont(dict, BaseFont)) return err;
  ObjectPtr enc = dict.Get("Encoding");
  if (!enc) return Fail("font field Encoding missing");
  Encoding = enc;
  ObjectPtr desc = dict.Get("DescendantFonts");
  if (!desc) return Fail("font field DescendantFonts missing");
  DescendantFonts = desc;
  ObjectPtr tu = dict.Get("ToUnicode");
  if (!tu) return nullptr;
  const auto* r = As<Reference>(tu);
  if (r == nullptr) {
    ToUnicode = Reference();
    return Fail("font field ToUnicode invalid");
  }
  ToUnicode = *r;
  return nullptr;
}

// ---- FontDescriptor ----

void FontDescriptor::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Type", MakeName("FontDescriptor"));
  d.Set("FontName", MakeName(FontName));
  d.Set("Flags", MakeInt(Flags));
  d.Set("FontBBox", std::make_shared<Rectangle>(FontBBox));
  d.Set("ItalicAngle", MakeNumber(ItalicAngle));
  d.Set("Ascent", MakeNumber(Ascent));
  d.Set("Descent", MakeNumber(Descent));
  PutReal(d, "Leading", Leading);
  d.Set("CapHeight", MakeNumber(CapHeight));
  PutReal(d, "XHeight", XHeight);
  d.Set("StemV", MakeNumber(StemV));
  PutReal(d, "StemH", StemH);
  PutReal(d, "AvgWidth", AvgWidth);
  PutReal(d, "MaxWidth", MaxWidth);
  PutReal(d, "MissingWidth", MissingWidth);
  PutRef(d, "FontFile", FontFile);
  PutRef(d, "FontFile2", FontFile2);
  PutRef(d, "FontFile3", FontFile3);
  PutString(d, "CharSet", CharSet);
  d.AppendRawBytes(out);
}

bool FontDescriptor::Equal(const Object* obj) const {
  const auto* o = As<FontDescriptor>(obj);
  return o != nullptr && FontName == o->FontName && Flags == o->Flags &&
         FontBBox.SameValues(o->FontBBox) && ItalicAngle == o->ItalicAngle && Ascent == o->Ascent &&
         Descent == o->Descent && Leading == o->Leading && CapHeight == o->CapHeight &&
         XHeight == o->XHeight && StemV == o->StemV && StemH == o->StemH &&
         AvgWidth == o->AvgWidth && MaxWidth == o->MaxWidth && MissingWidth == o->MissingWidth &&
         FontFile == o->FontFile && FontFile2 == o->FontFile2 && FontFile3 == o->FontFile3 &&
         CharSet == o->CharSet;
}

ObjectPtr FontDescriptor::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<FontDescriptor>(*this);
  c->FontFile = FontFile.CopyRef(copyRef);
  c->FontFile2 = FontFile2.CopyRef(copyRef);
  c->FontFile3 = FontFile3.CopyRef(copyRef);
  return c;
}

errors::Error FontDescriptor::Read(const Dictionary& dict) {
  ObjectPtr type = dict.Get("Type");
  if (auto err = CheckType(type, type != nullptr, "FontDescriptor", "fontdescriptor missing Type",
                           "fontdescriptor field Type invalid",
                           "unexpected value in fontdescriptor field Type")) {
    return err;
  }
  ObjectPtr name = dict.Get("FontName");
  if (!name) return Fail("fontdescriptor missing field FontName");
  const auto* n = As<Name>(name);
  if (n == nullptr) {
    FontName.clear();
    return Fail("fontdescriptor field FontName invalid");
  }
  FontName = n->Value;
  ObjectPtr flags = dict.Get("Flags");
  if (!flags) return Fail("fontdescriptor missing field Flags");
  const auto* f = As<Int>(flags);
  if (f == nullptr) {
    Flags = 0;
    return Fail("fontdescriptor field Flags invalid");
  }
  Flags = f->Value;
  ObjectPtr bbox = dict.Get("FontBBox");
  if (!bbox) return Fail("font field FontBBox missing");
  if (const auto* r = As<Rectangle>(bbox)) {
    FontBBox = *r;
  } else if (const auto* a = As<Array>(bbox)) {
    if (auto err = FontBBox.Read(*a)) return err;
  } else {
    FontBBox = Rectangle();
    return Fail("font field FontBBox invalid");
  }

  struct Real {
    const char* key;      // the entry's key
    double* field;        // the field it fills
    const char* missing;  // the error when it is absent; nullptr: optional
    const char* invalid;  // the error when the value has the wrong kind
  };
  const Real reals[] = {
      {"ItalicAngle", &ItalicAngle, "fontdescriptor missing field ItalicAngle",
       "fontdescriptor field ItalicAngle invalid"},
      {"Ascent", &Ascent, "fontdescriptor missing field Ascent",
       "fontdescriptor field Ascent invalid"},
      {"Descent", &Descent, "fontdescriptor missing field Descent",
       "fontdescriptor field Descent invalid"},
      {"Leading", &Leading, nullptr, "fontdescriptor field Leading invalid"},
      {"CapHeight", &CapHeight, "fontdescriptor missing field CapHeight",
       "fontdescriptor field CapHeight invalid"},
      {"XHeight", &XHeight, nullptr, "fontdescriptor field XHeight invalid"},
      {"StemV", &StemV, "fontdescriptor missing field StemV", "fontdescriptor field StemV invalid"},
      {"StemH", &StemH, nullptr, "fontdescriptor field StemH invalid"},
      {"AvgWidth", &AvgWidth, nullptr, "fontdescriptor field AvgWidth invalid"},
      {"MaxWidth", &MaxWidth, nullptr, "fontdescriptor field MaxWidth invalid"},
      {"MissingWidth", &MissingWidth, nullptr, "fontdescriptor field MissingWidth invalid"},
  };
  for (const auto& r : reals) {
    ObjectPtr v = dict.Get(r.key);
    if (!v) {
      if (r.missing != nullptr) return Fail(r.missing);
      continue;
    }
    if (!ToReal(v, *r.field)) {
      *r.field = 0;
      return Fail(r.invalid);
    }
  }
  struct Ref {
    const char* key;      // the entry's key
    Reference* field;     // the field it fills
    const char* invalid;  // the error when the value has the wrong kind
  };
  const Ref refs[] = {
      {"FontFile", &FontFile, "fontdescriptor field FontFile invalid"},
      {"FontFile2", &FontFile2, "fontdescriptor field FontFile2 invalid"},
      {"FontFile3", &FontFile3, "fontdescriptor field FontFile3 invalid"},
  };
  for (const auto& r : refs) {
    ObjectPtr v = dict.Get(r.key);
    if (!v) continue;
    const auto* ref = As<Reference>(v);
    if (ref == nullptr) {
      *r.field = Reference();
      return Fail(r.invalid);
    }
    *r.field = *ref;
  }
  if (ObjectPtr v = dict.Get("CharSet")) {
    const auto* s = As<String>(v);
    if (s == nullptr) {
      CharSet.clear();
      return Fail("fontdescriptor field CharSet invalid");
    }
    CharSet = s->Value;
  }
  return nullptr;
}

}  // namespace omnix::pdfcraft::types
