#include "pdfcraft/types/pages.h"

#include "pdfcraft/types/fields.h"

namespace omnix::pdfcraft::types {

using namespace fields;

// ---- Page ----

void Page::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Type", MakeName("Page"));
  d.Set("Parent", MakeRef(Parent));
  d.Set("MediaBox", std::make_shared<Rectangle>(MediaBox));
  d.Set("Resources", Resources ? Resources : std::make_shared<Dictionary>());
  PutDate(d, "LastModified", LastModified);
  PutObject(d, "CropBox", CropBox);
  PutObject(d, "BleedBox", BleedBox);
  PutObject(d, "TrimBox", TrimBox);
  PutObject(d, "ArtBox", ArtBox);
  PutObject(d, "BoxColorInfo", BoxColorInfo);
  PutObject(d, "Contents", Contents);
  PutInt(d, "Rotate", Rotate);
  PutObject(d, "Group", Group);
  PutObject(d, "Thumb", Thumb);
  if (B) d.Set("B", B);
  PutReal(d, "Dur", Dur);
  PutObject(d, "Trans", Trans);
  PutObject(d, "Annots", Annots);
  PutObject(d, "AA", AA);
  PutObject(d, "Metadata", Metadata);
  PutObject(d, "PieceInfo", PieceInfo);
  PutInt(d, "StructParents", StructParents);
  PutString(d, "ID", ID);
  PutReal(d, "PZ", PZ);
  PutObject(d, "SeparationInfo", SeparationInfo);
  d.AppendRawBytes(out);
}

bool Page::Equal(const Object* obj) const {
  const auto* o = As<Page>(obj);
  return o != nullptr && Parent == o->Parent && LastModified.Equal(&o->LastModified) &&
         EqualOpt(Resources, o->Resources) && MediaBox.SameValues(o->MediaBox) &&
         EqualOpt(CropBox, o->CropBox) && EqualOpt(BleedBox, o->BleedBox) &&
         EqualOpt(TrimBox, o->TrimBox) && EqualOpt(ArtBox, o->ArtBox) &&
         EqualOpt(BoxColorInfo, o->BoxColorInfo) && EqualOpt(Contents, o->Contents) &&
         Rotate == o->Rotate && EqualOpt(Group, o->Group) && EqualOpt(Thumb, o->Thumb) &&
         SameArray(B, o->B) && Dur == o->Dur && EqualOpt(Trans, o->Trans) &&
         EqualOpt(Annots, o->Annots) && EqualOpt(AA, o->AA) && EqualOpt(Metadata, o->Metadata) &&
         EqualOpt(PieceInfo, o->PieceInfo) && StructParents == o->StructParents && ID == o->ID &&
         PZ == o->PZ && EqualOpt(SeparationInfo, o->SeparationInfo);
}

ObjectPtr Page::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<Page>(*this);
  c->Parent = Reference();
  c->Resources = CopyOpt(Resources, copyRef);
  for (ObjectPtr* f : {&c->CropBox, &c->BleedBox, &c->TrimBox, &c->ArtBox, &c->BoxColorInfo,
                       &c->Contents, &c->Group, &c->Thumb, &c->Trans, &c->Annots, &c->AA,
                       &c->Metadata, &c->PieceInfo, &c->SeparationInfo}) {
    *f = CopyOpt(*f, copyRef);
  }
  c->B = Array::CopyOf(B.get(), copyRef);
  return c;
}

namespace {

// A box: a rectangle, or an array read as one.
errors::Error readBox(const ObjectPtr& v, Rectangle& out, const char* invalid) {
  if (const auto* r = As<Rectangle>(v)) {
    out = *r;
    return nullptr;
  }
  if (const auto* a = As<Array>(v)) return out.Read(*a);
  return Fail(invalid);
}

}  // namespace

errors::Error Page::Read(const Dictionary& dict, Resolver* file) {
  ObjectPtr type = dict.Get("Type");
  if (auto err = CheckType(type, type != nullptr, "Page", "page missing Type",
                           "page field Type invalid", "unexpected value in page field Type")) {
    return err;
  }
  ObjectPtr parent = dict.Get("Parent");
  if (!parent) return Fail("page field Parent missing");
  const auto* pr = As<Reference>(parent);
  if (pr == nullptr) return Fail("page field Parent invalid");
  Parent = *pr;
  if (const auto* d = As<Date>(dict.Get("LastModified"))) LastModified = *d;
  ObjectPtr res = dict.Get("Resources");
  if (!res) return Fail("page field Resource missing");
  Resources = res;

  auto [media, hasMedia] = dict.GetValue("MediaBox", file);
  if (!hasMedia) return Fail("page field MediaBox missing");
  if (auto err = readBox(media, MediaBox, "page field MediaBox invalid")) return err;

  struct Box {
    const char* key;      // the entry's key
    ObjectPtr* field;     // the field it fills
    const char* invalid;  // the error when the value has the wrong kind
  };
  const Box boxes[] = {
      {"CropBox", &CropBox, "page field CropBox invalid"},
      {"BleedBox", &BleedBox, "page field BleedBox invalid"},
      {"TrimBox", &TrimBox, "page field TrimBox invalid"},
      {"ArtBox", &ArtBox, "page field ArtBox invalid"},
  };
  for (const auto& b : boxes) {
    auto [v, found] = dict.GetValue(b.key, file);
    if (!found) continue;
    auto rect = std::make_shared<Rectangle>();
    if (auto err = readBox(v, *rect, b.invalid)) return err;
    *b.field = rect;
  }
  if (ObjectPtr v = dict.Get("BoxColorInfo")) BoxColorInfo = v;
  if (ObjectPtr v = dict.Get("Contents")) Contents = v;
  if (auto [v, found] = dict.GetValue("Rotate", file); found) {
    const auto* i = As<Int>(v);
    if (i == nullptr) return Fail("page field Rotate invalid");
    Rotate = i->Value;
  }
  if (ObjectPtr v = dict.Get("Group")) Group = v;
  if (ObjectPtr v = dict.Get("Thumb")) Thumb = v;
  if (auto [v, found] = dict.GetValue("B", file); found) {
    auto arr = std::dynamic_pointer_cast<Array>(v);
    if (!arr) return Fail("page field B invalid");
    B = arr;
  }
  if (auto [v, found] = dict.GetValue("Dur", file); found) {
    if (!ToReal(v, Dur)) return Fail("page field Dur invalid");
  }
  if (ObjectPtr v = dict.Get("Trans")) Trans = v;
  if (ObjectPtr v = dict.Get("Annots")) Annots = v;
  if (ObjectPtr v = dict.Get("AA")) AA = v;
  if (ObjectPtr v = dict.Get("Metadata")) Metadata = v;
  if (ObjectPtr v = dict.Get("PieceInfo")) PieceInfo = v;
  if (auto [v, found] = dict.GetValue("StructParents", file); found) {
    const auto* i = As<Int>(v);
    if (i == nullptr) return Fail("page field StructParents invalid");
    StructParents = i->Value;
  }
  if (auto [v, found] = dict.GetValue("ID", file); found) {
    const auto* s = As<String>(v);
    if (s == nullptr) return Fail("page field ID invalid");
    ID = s->Value;
  }
  if (auto [v, found] = dict.GetValue("PZ", file); found) {
    if (!ToReal(v, PZ)) return Fail("page field PZ invalid");
  }
  if (ObjectPtr v = dict.Get("SeparationInfo")) SeparationInfo = v;
  return nullptr;
}

// ---- PageTreeNode ----

void PageTreeNode::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Type", MakeName("Pages"));
  d.Set("Count", MakeInt(static_cast<int64_t>(Kids.size())));
  auto kids = std::make_shared<Array>();
  kids->Value.reserve(Kids.size());
  for (const auto& k : Kids) kids->Value.push_back(MakeRef(k));
  d.Set("Kids", kids);
  PutRef(d, "Parent", Parent);
  d.AppendRawBytes(out);
}

bool PageTreeNode::Equal(const Object* obj) const {
  const auto* o = As<PageTreeNode>(obj);
  return o != nullptr && Parent == o->Parent && Kids == o->Kids && Count == o->Count;
}

ObjectPtr PageTreeNode::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<PageTreeNode>();
  c->Parent = Parent.CopyRef(copyRef);
  c->Kids.reserve(Kids.size());
  for (const auto& k : Kids) c->Kids.push_back(k.CopyRef(copyRef));
  c->Count = Count;
  return c;
}

errors::Error PageTreeNode::Read(const Dictionary& dict) {
  ObjectPtr type = dict.Get("Type");
  if (auto err = CheckType(type, type != nullptr, "Pages", "pages missing Type",
                           "pages field Type invalid", "unexpected value in pages field Type")) {
    return err;
  }
  ObjectPtr kids = dict.Get("Kids");
  if (!kids) return Fail("pages field Kids missing");
  const auto* arr = As<Array>(kids);
  if (arr == nullptr) return Fail("pages field Kids invalid");
  for (const auto& k : arr->Value) {
    const auto* r = As<Reference>(k);
    if (r == nullptr) return Fail("pages field Kids invalid");
    Kids.push_back(*r);
  }
  ObjectPtr count = dict.Get("Count");
  if (!count) return Fail("pages field Count missing");
  const auto* c = As<Int>(count);
  if (c == nullptr) return Fail("pages field Count invalid");
  Count = c->Value;
  return nullptr;
}

// ---- ResourceDictionary ----

namespace {

struct ResourceKey {
  const char* name;                      // the entry's key
  ObjectPtr ResourceDictionary::*field;  // the field that holds it
};

constexpr ResourceKey kResourceKeys[] = {
    {"ExtGState", &ResourceDictionary::ExtGState}, {"ColorSpace", &ResourceDictionary::ColorSpace},
    {"Pattern", &ResourceDictionary::Pattern},     {"Shading", &ResourceDictionary::Shading},
    {"XObject", &ResourceDictionary::XObject},     {"Font", &ResourceDictionary::Font},
    {"ProcSet", &ResourceDictionary::ProcSet},     {"Properties", &ResourceDictionary::Properties},
};

}  // namespace

void ResourceDictionary::AppendRawBytes(std::string& out) const {
  Dictionary d;
  for (const auto& k : kResourceKeys) PutObject(d, k.name, this->*k.field);
  d.AppendRawBytes(out);
}

bool ResourceDictionary::Equal(const Object* obj) const {
  const auto* o = As<ResourceDictionary>(obj);
  if (o == nullptr) return false;
  for (const auto& k : kResourceKeys) {
    if (!EqualOpt(this->*k.field, o->*k.field)) return false;
  }
  return true;
}

ObjectPtr ResourceDictionary::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<ResourceDictionary>();
  for (const auto& k : kResourceKeys) c.get()->*k.field = CopyOpt(this->*k.field, copyRef);
  return c;
}

errors::Error ResourceDictionary::Read(const Dictionary& dict) {
  for (const auto& k : kResourceKeys) {
    if (ObjectPtr v = dict.Get(k.name)) this->*k.field = v;
  }
  return nullptr;
}

}  // namespace omnix::pdfcraft::types
