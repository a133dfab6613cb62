#include "pdfcraft/types/xobjects.h"

#include "pdfcraft/types/fields.h"

namespace omnix::pdfcraft::types {

using namespace fields;

namespace {

StreamDictionary copyStreamDict(const StreamDictionary& sd, const CopyRefFunc& copyRef) {
  return *std::static_pointer_cast<StreamDictionary>(sd.Copy(copyRef));
}

}  // namespace

// ---- Image ----

void Image::AppendRawBytes(std::string& out) const {
  auto d = Dictionary.createDict();
  d->Set("Type", MakeName("XObject"));
  d->Set("Subtype", MakeName("Image"));
  d->Set("Width", MakeInt(Width));
  d->Set("Height", MakeInt(Height));
  PutObject(*d, "ColorSpace", ColorSpace);
  PutInt(*d, "BitsPerComponent", BitsPerComponent);
  PutName(*d, "Intent", Intent);
  if (ImageMask) d->Set("ImageMask", std::make_shared<Boolean>(true));
  PutObject(*d, "Mask", Mask);
  PutObject(*d, "SMask", SMask);
  PutArray(*d, "Decode", Decode);
  if (Interpolate) d->Set("Interpolate", std::make_shared<Boolean>(true));
  PutArray(*d, "Alternates", Alternates);
  PutName(*d, "Name", Name);
  PutInt(*d, "StructParent", StructParent);
  PutString(*d, "ID", ID);
  PutObject(*d, "OPI", OPI);
  PutObject(*d, "Metadata", Metadata);
  AppendStream(out, *d, Bytes());
}

bool Image::Equal(const Object* obj) const {
  const auto* o = As<Image>(obj);
  return o != nullptr && Dictionary.Equal(&o->Dictionary) && Bytes() == o->Bytes() &&
         Width == o->Width && Height == o->Height && EqualOpt(ColorSpace, o->ColorSpace) &&
         BitsPerComponent == o->BitsPerComponent && Intent == o->Intent &&
         ImageMask == o->ImageMask && EqualOpt(Mask, o->Mask) && EqualOpt(SMask, o->SMask) &&
         SameArray(Decode, o->Decode) && Interpolate == o->Interpolate &&
         SameArray(Alternates, o->Alternates) && Name == o->Name &&
         StructParent == o->StructParent && ID == o->ID && EqualOpt(OPI, o->OPI) &&
         EqualOpt(Metadata, o->Metadata);
}

ObjectPtr Image::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<Image>(*this);
  c->Dictionary = copyStreamDict(Dictionary, copyRef);
  for (ObjectPtr* f : {&c->ColorSpace, &c->Mask, &c->SMask, &c->OPI, &c->Metadata}) {
    *f = CopyOpt(*f, copyRef);
  }
  c->Decode = Array::CopyOf(Decode.get(), copyRef);
  c->Alternates = Array::CopyOf(Alternates.get(), copyRef);
  return c;
}

errors::Error Image::Read(const types::Dictionary& dict, Resolver* file) {
  auto [type, hasType] = dict.GetValue("Type", file);
  if (auto err =
          CheckType(type, hasType, "XObject", "XObject missing Type", "XObject field Type invalid",
                    "unexpected value in XObject field Type")) {
    return err;
  }
  auto [sub, hasSub] = dict.GetValue("Subtype", file);
  if (!hasSub) return Fail("XObject field Subtype missing");
  const auto* subName = As<types::Name>(sub);
  if (subName == nullptr || subName->Value != "Image") return Fail("XObject field SubType invalid");

  StreamDictionary sd;
  if (auto err = sd.Read(dict, file)) return err;
  Dictionary = sd;

  struct Integer {
    const char* key;      // the entry's key
    int64_t* field;       // the field it fills
    const char* missing;  // the error when it is absent; nullptr: optional
    const char* invalid;  // the error when the value has the wrong kind
  };
  const Integer size[] = {
      {"Width", &Width, "XObject field Width missing", "XObject field Width invalid"},
      {"Height", &Height, "XObject field Height missing", "XObject field Height invalid"},
  };
  for (const auto& k : size) {
    auto [v, found] = dict.GetValue(k.key, file);
    if (!found) return Fail(k.missing);
    const auto* i = As<Int>(v);
    if (i == nullptr) {
      *k.field = 0;
      return Fail(k.invalid);
    }
    *k.field = i->Value;
  }
  if (ObjectPtr v = dict.Get("ColorSpace")) ColorSpace = v;
  if (auto [v, found] = dict.GetValue("BitsPerComponent", file); found) {
    const auto* i = As<Int>(v);
    if (i == nullptr) {
      BitsPerComponent = 0;
      return Fail("XObject field BitsPerComponent invalid");
    }
    BitsPerComponent = i->Value;
  }
  auto readName = [&](const char* key, std::string& field, const char* invalid) -> errors::Error {
    auto [v, found] = dict.GetValue(key, file);
    if (!found) return nullptr;
    const auto* n = As<types::Name>(v);
    if (n == nullptr) {
      field.clear();
      return Fail(invalid);
    }
    field = n->Value;
    return nullptr;
  };
  auto readBool = [&](const char* key, bool& field, const char* invalid) -> errors::Error {
    auto [v, found] = dict.GetValue(key, file);
    if (!found) return nullptr;
    const auto* b = As<Boolean>(v);
    if (b == nullptr) {
      field = false;
      return Fail(invalid);
    }
    field = b->Value;
    return nullptr;
  };
  auto readArray = [&](const char* key, ArrayPtr& field, const char* invalid) -> errors::Error {
    auto [v, found] = dict.GetValue(key, file);
    if (!found) return nullptr;
    auto a = std::dynamic_pointer_cast<Array>(v);
    if (!a) {
      field = std::make_shared<Array>();
      return Fail(invalid);
    }
    field = a;
    return nullptr;
  };
  if (auto err = readName("Intent", Intent, "XObject field Intent invalid")) return err;
  if (auto err = readBool("ImageMask", ImageMask, "XObject field ImageMask invalid")) return err;
  if (ObjectPtr v = dict.Get("Mask")) Mask = v;
  if (ObjectPtr v = dict.Get("SMask")) SMask = v;
  if (auto err = readArray("Decode", Decode, "XObject field Decode invalid")) return err;
  if (auto err = readBool("Interpolate", Interpolate, "XObject field Interpolate invalid")) {
    return err;
  }
  if (auto err = readArray("Alternates", Alternates, "XObject field Alternates invalid")) {
    return err;
  }
  if (auto err = readName("Name", Name, "XObject field Name invalid")) return err;
  if (auto [v, found] = dict.GetValue("StructParent", file); found) {
    const auto* i = As<Int>(v);
    if (i == nullptr) {
      StructParent = 0;
      return Fail("XObject field StructParent invalid");
    }
    StructParent = i->Value;
  }
  if (auto [v, found] = dict.GetValue("ID", file); found) {
    const auto* s = As<String>(v);
    if (s == nullptr) {
      ID.clear();
      return Fail("XObject field ID invalid");
    }
    ID = s->Value;
  }
  if (ObjectPtr v = dict.Get("OPI")) OPI = v;
  if (ObjectPtr v = dict.Get("Metadata")) Metadata = v;
  return nullptr;
}

// ---- Form ----

void Form::AppendRawBytes(std::string& out) const {
  auto d = Dictionary.createDict();
  d->Set("Type", MakeName("XObject"));
  d->Set("Subtype", MakeName("Form"));
  PutInt(*d, "FormType", FormType);
  PutName(*d, "Name", Name);
  PutDate(*d, "LastModified", LastModified);
  d->Set("BBox", std::make_shared<Rectangle>(BBox));
  PutArray(*d, "Matrix", Matrix);
  PutObject(*d, "Resources", Resources);
  PutObject(*d, "Group", Group);
  PutObject(*d, "Metadata", Metadata);
  PutObject(*d, "PieceInfo", PieceInfo);
  PutInt(*d, "StructParent", StructParent);
  PutInt(*d, "StructParents", StructParents);
  PutObject(*d, "OPI", OPI);
  AppendStream(out, *d, Stream);
}

bool Form::Equal(const Object* obj) const {
  const auto* o = As<Form>(obj);
  return o != nullptr && Dictionary.Equal(&o->Dictionary) && Stream == o->Stream &&
         FormType == o->FormType && Name == o->Name && LastModified.Equal(&o->LastModified) &&
         BBox.SameValues(o->BBox) && SameArray(Matrix, o->Matrix) &&
         EqualOpt(Resources, o->Resources) && EqualOpt(Group, o->Group) &&
         EqualOpt(Metadata, o->Metadata) && EqualOpt(PieceInfo, o->PieceInfo) &&
         StructParent == o->StructParent && StructParents == o->StructParents &&
         EqualOpt(OPI, o->OPI);
}

ObjectPtr Form::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<Form>(*this);
  c->Dictionary = copyStreamDict(Dictionary, copyRef);
  c->Matrix = Array::CopyOf(Matrix.get(), copyRef);
  for (ObjectPtr* f : {&c->Resources, &c->Group, &c->Metadata, &c->PieceInfo, &c->OPI}) {
    *f = CopyOpt(*f, copyRef);
  }
  return c;
}

}  // namespace omnix::pdfcraft::types
