#include "pdfcraft/types/document.h"

#include "pdfcraft/types/fields.h"

namespace omnix::pdfcraft::types {

using namespace fields;

// ---- DocumentCatalog ----

void DocumentCatalog::AppendRawBytes(std::string& out) const {
  types::Dictionary d;
  d.Set("Type", MakeName("Catalog"));
  d.Set("Pages", MakeRef(Pages));
  PutName(d, "Version", Version);
  PutObject(d, "PageLabels", PageLabels);
  PutObject(d, "Names", Names);
  PutRef(d, "Dests", Dests);
  PutObject(d, "ViewerPreferences", ViewerPreferences);
  PutName(d, "PageLayout", PageLayout);
  PutName(d, "PageMode", PageMode);
  PutRef(d, "Outlines", Outlines);
  if (Threads) d.Set("Threads", Threads);
  PutObject(d, "OpenAction", OpenAction);
  PutObject(d, "AA", AdditionalActions);
  PutObject(d, "URI", URI);
  PutObject(d, "AcroForm", AcroForm);
  PutRef(d, "Metadata", Metadata);
  PutObject(d, "StructTreeRoot", StructTreeRoot);
  PutObject(d, "MarkInfo", MarkInfo);
  PutString(d, "Lang", Lang);
  PutObject(d, "SpiderInfo", SpiderInfo);
  PutObject(d, "OutputIntents", OutputIntents);
  PutArray(d, "AF", AF);
  d.AppendRawBytes(out);
}

bool DocumentCatalog::Equal(const Object* obj) const {
  const auto* o = As<DocumentCatalog>(obj);
  return o != nullptr && Version == o->Version && Pages == o->Pages &&
         EqualOpt(PageLabels, o->PageLabels) && EqualOpt(Names, o->Names) && Dests == o->Dests &&
         EqualOpt(ViewerPreferences, o->ViewerPreferences) && PageLayout == o->PageLayout &&
         PageMode == o->PageMode && Outlines == o->Outlines && SameArray(Threads, o->Threads) &&
         EqualOpt(OpenAction, o->OpenAction) && EqualOpt(AdditionalActions, o->AdditionalActions) &&
         EqualOpt(URI, o->URI) && EqualOpt(AcroForm, o->AcroForm) && Metadata == o->Metadata &&
         EqualOpt(StructTreeRoot, o->StructTreeRoot) && EqualOpt(MarkInfo, o->MarkInfo) &&
         Lang == o->Lang && EqualOpt(SpiderInfo, o->SpiderInfo) &&
         EqualOpt(OutputIntents, o->OutputIntents) && SameArray(AF, o->AF);
}

ObjectPtr DocumentCatalog::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<DocumentCatalog>();
  c->Version = Version;
  c->Pages = Pages.CopyRef(copyRef);
  c->PageLabels = CopyOpt(PageLabels, copyRef);
  c->Names = CopyOpt(Names, copyRef);
  c->Dests = Dests.CopyRef(copyRef);
  c->ViewerPreferences = CopyOpt(ViewerPreferences, copyRef);
  c->PageLayout = PageLayout;
  c->PageMode = PageMode;
  c->Outlines = Outlines.CopyRef(copyRef);
  c->Threads = Array::CopyOf(Threads.get(), copyRef);
  c->OpenAction = CopyOpt(OpenAction, copyRef);
  c->AdditionalActions = CopyOpt(AdditionalActions, copyRef);
  c->URI = CopyOpt(URI, copyRef);
  c->AcroForm = CopyOpt(AcroForm, copyRef);
  c->Metadata = Metadata.CopyRef(copyRef);
  c->StructTreeRoot = CopyOpt(StructTreeRoot, copyRef);
  c->MarkInfo = CopyOpt(MarkInfo, copyRef);
  c->Lang = Lang;
  c->SpiderInfo = CopyOpt(SpiderInfo, copyRef);
  c->OutputIntents = CopyOpt(OutputIntents, copyRef);
  c->AF = Array::CopyOf(AF.get(), copyRef);
  return c;
}

namespace {

// An optional reference entry of the catalog.
errors::Error readCatalogRef(const types::Dictionary& dict, const char* key, Reference& field,
                             const char* invalid) {
  ObjectPtr v = dict.Get(key);
  if (!v) return nullptr;
  const auto* r = As<Reference>(v);
  if (r == nullptr) return Fail(invalid);
  field = *r;
  return nullptr;
}

errors::Error readCatalogName(const types::Dictionary& dict, const char* key, std::string& field,
                              const char* invalid) {
  ObjectPtr v = dict.Get(key);
  if (!v) return nullptr;
  const auto* n = As<Name>(v);
  if (n == nullptr) return Fail(invalid);
  field = n->Value;
  return nullptr;
}

}  // namespace

errors::Error DocumentCatalog::Read(const types::Dictionary& dict) {
  ObjectPtr type = dict.Get("Type");
  if (auto err =
          CheckType(type, type != nullptr, "Catalog", "catalog missing Type",
                    "catalog field Type invalid", "unexpected value in catalog field Type")) {
    return err;
  }
  ObjectPtr pages = dict.Get("Pages");
  if (!pages) return Fail("catalog field Pages missing");
  const auto* pr = As<Reference>(pages);
  if (pr == nullptr) return Fail("catalog field Pages invalid");
  Pages = *pr;
  if (auto err = readCatalogName(dict, "Version", Version,
                                 "unexpected value type in catalog field Version")) {
    return err;
  }
  if (ObjectPtr v = dict.Get("PageLabels")) PageLabels = v;
  if (ObjectPtr v = dict.Get("Names")) Names = v;
  if (auto err =
          readCatalogRef(dict, "Dests", Dests, "unexpected value type in catalog field Dests")) {
    return err;
  }
  if (ObjectPtr v = dict.Get("ViewerPreferences")) ViewerPreferences = v;
  if (auto err = readCatalogName(dict, "PageLayout", PageLayout,
                                 "unexpected value type in catalog field PageLayout")) {
    return err;
  }
  if (auto err = readCatalogName(dict, "PageMode", PageMode,
                                 "unexpected value type in catalog field PageMode")) {
    return err;
  }
  if (auto err = readCatalogRef(dict, "Outlines", Outlines,
                                "unexpected value type in catalog field Outlines")) {
    return err;
  }
  if (ObjectPtr v = dict.Get("Threads")) {
    auto arr = std::dynamic_pointer_cast<Array>(v);
    if (!arr) return Fail("unexpected value type in catalog field Threads");
    Threads = arr;
  }
  if (ObjectPtr v = dict.Get("OpenAction")) OpenAction = v;
  if (ObjectPtr v = dict.Get("AA")) AdditionalActions = v;
  if (ObjectPtr v = dict.Get("URI")) URI = v;
  if (ObjectPtr v = dict.Get("AcroForm")) AcroForm = v;
  if (auto err = readCatalogRef(dict, "Metadata", Metadata,
                                "unexpected value type in catalog field Metadata")) {
    return err;
  }
  if (ObjectPtr v = dict.Get("StructTreeRoot")) StructTreeRoot = v;
  if (ObjectPtr v = dict.Get("MarkInfo")) MarkInfo = v;
  if (ObjectPtr v = dict.Get("Lang")) {
    const auto* s = As<String>(v);
    if (s == nullptr) return Fail("unexpected value type in catalog field Lang");
    Lang = s->Value;
  }
  if (ObjectPtr v = dict.Get("SpiderInfo")) SpiderInfo = v;
  if (ObjectPtr v = dict.Get("OutputIntents")) OutputIntents = v;
  return nullptr;
}

// ---- InformationDictionary ----

void InformationDictionary::AppendRawBytes(std::string& out) const {
  types::Dictionary d;
  PutString(d, "Title", Title);
  PutString(d, "Author", Author);
  PutString(d, "Subject", Subject);
  PutString(d, "Keywords", Keywords);
  PutString(d, "Creator", Creator);
  PutString(d, "Producer", Producer);
  PutDate(d, "CreationDate", CreationDate);
  PutDate(d, "ModDate", ModDate);
  PutName(d, "Trapped", Trapped);
  d.AppendRawBytes(out);
}

bool InformationDictionary::Equal(const Object* obj) const {
  const auto* o = As<InformationDictionary>(obj);
  return o != nullptr && Title == o->Title && Author == o->Author && Subject == o->Subject &&
         Keywords == o->Keywords && Creator == o->Creator && Producer == o->Producer &&
         CreationDate.Equal(&o->CreationDate) && ModDate.Equal(&o->ModDate) &&
         Trapped == o->Trapped;
}

ObjectPtr InformationDictionary::Copy(const CopyRefFunc&) const {
  return std::make_shared<InformationDictionary>(*this);
}

errors::Error InformationDictionary::Read(const types::Dictionary& dict, Resolver* file) {
  struct Text {
    const char* key;      // the entry's key
    std::string* field;   // the field it fills
    const char* invalid;  // the error when the value has the wrong kind
  };
  const Text texts[] = {
      {"Title", &Title, "information dictionary field Title invalid"},
      {"Author", &Author, "information dictionary field Author invalid"},
      {"Subject", &Subject, "information dictionary field Subject invalid"},
      {"Keywords", &Keywords, "information dictionary field Keywords invalid"},
      {"Creator", &Creator, "information dictionary field Creator invalid"},
      {"Producer", &Producer, "information dictionary field Producer invalid"},
  };
  for (const auto& t : texts) {
    auto [v, found] = dict.GetValue(t.key, file);
    if (!found) continue;
    const auto* s = As<String>(v);
    if (s == nullptr) return Fail(t.invalid);
    *t.field = s->Value;
  }
  struct When {
    const char* key;      // the entry's key
    Date* field;          // the field it fills
    const char* invalid;  // the error when the value has the wrong kind
  };
  const When dates[] = {
      {"CreationDate", &CreationDate, "information dictionary field CreationDate invalid"},
      {"ModDate", &ModDate, "information dictionary field ModDate invalid"},
  };
  for (const auto& w : dates) {
    auto [v, found] = dict.GetValue(w.key, file);
    if (!found) continue;
    const auto* d = As<Date>(v);
    if (d == nullptr) return Fail(w.invalid);
    *w.field = *d;
  }
  if (auto [v, found] = dict.GetValue("Trapped", file); found) {
    const auto* n = As<Name>(v);
    if (n == nullptr) return Fail("information dictionary field Trapped invalid");
    Trapped = n->Value;
  }
  return nullptr;
}

// ---- MetaData ----

void MetaData::AppendRawBytes(std::string& out) const {
  auto d = Dictionary.createDict();
  d->Set("Type", MakeName("Metadata"));
  PutName(*d, "Subtype", Subtype);
  AppendStream(out, *d, Stream);
}

bool MetaData::Equal(const Object* obj) const {
  const auto* o = As<MetaData>(obj);
  return o != nullptr && Dictionary.Equal(&o->Dictionary) && Stream == o->Stream &&
         Subtype == o->Subtype;
}

ObjectPtr MetaData::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<MetaData>();
  c->Dictionary = *std::static_pointer_cast<StreamDictionary>(Dictionary.Copy(copyRef));
  c->Stream = Stream;
  c->Subtype = Subtype;
  return c;
}

errors::Error MetaData::Read(const types::Dictionary& dict, Resolver* file) {
  auto [type, hasType] = dict.GetValue("Type", file);
  if (auto err =
          CheckType(type, hasType, "Metadata", "Metadata missing Type",
                    "Metadata field Type invalid", "unexpected value in Metadata field Type")) {
    return err;
  }
  auto [sub, hasSub] = dict.GetValue("Subtype", file);
  if (!hasSub) return Fail("Metadata missing Subtype");
  const auto* n = As<Name>(sub);
  if (n == nullptr) return Fail("Metadata field Subtype invalid");
  Subtype = n->Value;
  return nullptr;
}

// ---- EmbeddedFile ----

void EmbeddedFile::AppendRawBytes(std::string& out) const {
  auto d = Dictionary.createDict();
  d->Set("Type", MakeName("EmbeddedFile"));
  d->Set("Subtype", MakeName(Subtype));
  d->Set("Params", Params ? ObjectPtr(Params) : std::make_shared<types::Dictionary>());
  AppendStream(out, *d, Stream);
}

bool EmbeddedFile::Equal(const Object* obj) const {
  const auto* o = As<EmbeddedFile>(obj);
  return o != nullptr && Dictionary.Equal(&o->Dictionary) && Stream == o->Stream &&
         SameDict(Params, o->Params) && Subtype == o->Subtype;
}

ObjectPtr EmbeddedFile::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<EmbeddedFile>();
  c->Dictionary = *std::static_pointer_cast<StreamDictionary>(Dictionary.Copy(copyRef));
  c->Stream = Stream;
  c->Params = types::Dictionary::CopyOf(Params.get(), copyRef);
  c->Subtype = Subtype;
  return c;
}

// ---- FileSpec ----

void FileSpec::AppendRawBytes(std::string& out) const {
  types::Dictionary d;
  d.Set("Type", MakeName("Filespec"));
  PutName(d, "AFRelationship", AFRelationship);
  PutString(d, "Desc", Desc);
  PutString(d, "UF", UF);
  if (EF && !EF->Value.empty()) d.Set("EF", EF);
  PutString(d, "F", F);
  d.AppendRawBytes(out);
}

bool FileSpec::Equal(const Object* obj) const {
  const auto* o = As<FileSpec>(obj);
  return o != nullptr && AFRelationship == o->AFRelationship && Desc == o->Desc && UF == o->UF &&
         SameDict(EF, o->EF) && F == o->F;
}

ObjectPtr FileSpec::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<FileSpec>(*this);
  c->EF = types::Dictionary::CopyOf(EF.get(), copyRef);
  return c;
}

}  // namespace omnix::pdfcraft::types
