#include "pdfcraft/types/stream.h"

#include <atomic>

#include "pdfcraft/types/codecs.h"
#include "pdfcraft/types/runlength/runlength.h"

namespace omnix::pdfcraft::types {

namespace {

errors::Error Plain(const char* text) { return errors::Foreign(text); }

// 256 MiB: far above any page content or picture this system prints, far
// below what one upload may make the server allocate.
std::atomic<size_t> gMaxDecoded{size_t{256} << 20};

bool notImplemented(std::string_view name) {
  return name == "LZWDecode" || name == "DCTDecode" || name == "JBIG2Decode" ||
         name == "CCITTFaxDecode";
}

errors::Error notImplementedError(const std::string& name) {
  return errors::Foreign("filter " + name + " not implemented");
}

// A filter list: one name, or an array of names (or Filter values).
errors::Error readFilters(const ObjectPtr& v, FilterList& out, const char* invalid) {
  out.clear();
  if (const auto* n = As<Name>(v)) {
    out.emplace_back(n->Value);
    return nullptr;
  }
  if (const auto* f = As<Filter>(v)) {
    out.emplace_back(f->Value);
    return nullptr;
  }
  const auto* arr = As<Array>(v);
  if (arr == nullptr) return Plain(invalid);
  for (const auto& e : arr->Value) {
    if (const auto* n = As<Name>(e)) {
      out.emplace_back(n->Value);
    } else if (const auto* f = As<Filter>(e)) {
      out.emplace_back(f->Value);
    } else {
      out.clear();
      return Plain(invalid);
    }
  }
  return nullptr;
}

ObjectPtr filtersObject(const FilterList& filters) {
  if (filters.size() == 1) return std::make_shared<Filter>(filters[0]);
  auto arr = std::make_shared<Array>();
  for (const auto& f : filters) arr->Value.push_back(std::make_shared<Filter>(f));
  return arr;
}

bool sameFilters(const FilterList& a, const FilterList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Value != b[i].Value) return false;
  }
  return true;
}

// The filter list of a stream's dictionary; a reference is not followed.
errors::Error getFilters(const ObjectPtr& dict, FilterList& out) {
  out.clear();
  if (const auto* sd = As<StreamDictionary>(dict)) {
    out = sd->Filter;
    return nullptr;
  }
  if (const auto* d = As<Dictionary>(dict)) {
    ObjectPtr v = d->Get("Filter");
    if (!v) return nullptr;
    return readFilters(v, out, "stream dictionary field Filter invalid");
  }
  return nullptr;
}

errors::Error getDecodeParams(const ObjectPtr& dict, Resolver* file,
                              std::vector<FilterParameters>& out) {
  out.clear();
  if (!dict) return Plain("could not get DecodeParms of stream");
  ObjectPtr parms;
  if (const auto* sd = As<StreamDictionary>(dict)) {
    parms = sd->DecodeParms;
  } else if (const auto* d = As<Dictionary>(dict)) {
    StreamDictionary read;
    if (auto err = read.Read(*d, file)) return err;
    parms = read.DecodeParms;
  } else {
    return Plain("could not get DecodeParms of stream");
  }
  if (!parms) return nullptr;
  if (const auto* arr = As<Array>(parms)) {
    for (const auto& e : arr->Value) {
      const auto* pd = As<Dictionary>(e);
      if (pd == nullptr) return Plain("unexpected value in DecodeParms array");
      FilterParameters p;
      if (auto err = p.Read(*pd, file)) return err;
      out.push_back(p);
    }
    return nullptr;
  }
  if (const auto* pd = As<Dictionary>(parms)) {
    FilterParameters p;
    if (auto err = p.Read(*pd, file)) return err;
    out.push_back(p);
    return nullptr;
  }
  return Plain("unexpected value in DecodeParms of stream");
}

}  // namespace

size_t MaxDecodedSize() { return gMaxDecoded.load(std::memory_order_relaxed); }
void SetMaxDecodedSize(size_t bytes) { gMaxDecoded.store(bytes, std::memory_order_relaxed); }

// ---- Filter ----

bool Filter::Equal(const Object* obj) const {
  const auto* o = As<Filter>(obj);
  return o != nullptr && o->Value == Value;
}
void Filter::AppendRawBytes(std::string& out) const { AppendName(out, Value); }
ObjectPtr Filter::Copy(const CopyRefFunc&) const { return std::make_shared<Filter>(Value); }

// ---- FilterParameters ----

errors::Error FilterParameters::Read(const Dictionary& dict, Resolver* file) {
  *this = FilterParameters{};
  struct Key {
    const char* name;     // the entry's key
    int64_t* field;       // the field it fills
    const char* invalid;  // the error when the value has the wrong kind
  };
  const Key keys[] = {
      {"Predictor", &Predictor, "DecodeParms value Predictor invalid"},
      {"Colors", &Colors, "DecodeParms value Colors invalid"},
      {"BitsPerComponent", &BitsPerComponent, "DecodeParms value BitsPerComponent invalid"},
      {"Columns", &Columns, "DecodeParms value Columns invalid"},
      {"EarlyChange", &EarlyChange, "DecodeParms value EarlyChange invalid"},
  };
  for (const auto& k : keys) {
    auto [v, found] = dict.GetValue(k.name, file);
    if (!found) continue;
    const auto* i = As<Int>(v);
    if (i == nullptr) return Plain(k.invalid);
    *k.field = i->Value;
  }
  return nullptr;
}

// ---- StreamDictionary ----

DictionaryPtr StreamDictionary::createDict() const {
  auto d = std::make_shared<types::Dictionary>();
  d->Set("Length", MakeInt(Length));
  if (!Filter.empty()) d->Set("Filter", filtersObject(Filter));
  if (F) d->Set("F", F);
  if (DecodeParms) d->Set("DecodeParms", DecodeParms);
  if (FDecodeParms) d->Set("FDecodeParms", FDecodeParms);
  if (!FFilter.empty()) d->Set("FFilter", filtersObject(FFilter));
  return d;
}

void StreamDictionary::AppendRawBytes(std::string& out) const { createDict()->AppendRawBytes(out); }

bool StreamDictionary::Equal(const Object* obj) const {
  const auto* o = As<StreamDictionary>(obj);
  return o != nullptr && o->Length == Length && sameFilters(Filter, o->Filter) &&
         EqualOpt(DecodeParms, o->DecodeParms) && EqualOpt(F, o->F) &&
         sameFilters(FFilter, o->FFilter) && EqualOpt(FDecodeParms, o->FDecodeParms);
}

ObjectPtr StreamDictionary::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<StreamDictionary>();
  c->Length = Length;
  c->Filter = Filter;
  c->FFilter = FFilter;
  c->DecodeParms = CopyOpt(DecodeParms, copyRef);
  c->F = CopyOpt(F, copyRef);
  c->FDecodeParms = CopyOpt(FDecodeParms, copyRef);
  return c;
}

errors::Error StreamDictionary::Read(const types::Dictionary& dict, Resolver* file) {
  auto [length, hasLength] = dict.GetValue("Length", file);
  if (!hasLength) return Plain("stream dictionary missing Length");
  const auto* l = As<Int>(length);
  if (l == nullptr) return Plain("stream dictionary field Length invalid");
  Length = l->Value;
  if (auto [v, has] = dict.GetValue("Filter", file); has) {
    if (auto err = readFilters(v, Filter, "stream dictionary field Filter invalid")) return err;
  }
  if (auto [v, has] = dict.GetValue("DecodeParms", file); has) DecodeParms = v;
  if (auto [v, has] = dict.GetValue("F", file); has) F = v;
  if (auto [v, has] = dict.GetValue("FFilter", file); has) {
    if (auto err = readFilters(v, FFilter, "stream dictionary field FFilter invalid")) return err;
  }
  if (auto [v, has] = dict.GetValue("FDecodeParms", file); has) FDecodeParms = v;
  return nullptr;
}

// ---- StreamObject ----

void AppendStream(std::string& out, types::Dictionary& dict, std::string_view bytes) {
  dict.Set("Length", MakeInt(static_cast<int64_t>(bytes.size())));
  dict.AppendRawBytes(out);
  out.append("stream\n");
  out.append(bytes);
  out.append("\nendstream\n");
}

bool StreamObject::Equal(const Object* obj) const {
  const auto* o = As<StreamObject>(obj);
  return o != nullptr && EqualOpt(Dictionary, o->Dictionary) && o->Stream == Stream;
}

// The Length written is always the count of bytes written: a Length that
// disagrees with the bytes makes every reader misread the rest of the file.
void StreamObject::AppendRawBytes(std::string& out) const {
  if (const auto* sd = As<StreamDictionary>(Dictionary)) {
    AppendStream(out, *sd->createDict(), Stream);
  } else if (const auto* d = As<types::Dictionary>(Dictionary)) {
    types::Dictionary copy(d->Value);  // the parsed dictionary is shared
    AppendStream(out, copy, Stream);
  } else {
    types::Dictionary empty;
    AppendStream(out, empty, Stream);
  }
}

ObjectPtr StreamObject::Copy(const CopyRefFunc& copyRef) const {
  auto c = std::make_shared<StreamObject>();
  c->Dictionary = CopyOpt(Dictionary, copyRef);
  c->Stream = Stream;
  return c;
}

errors::Result<std::string> StreamObject::Decode(Resolver* file) const {
  FilterList filters;
  if (auto err = getFilters(Dictionary, filters)) return {"", err};
  std::vector<FilterParameters> params;
  if (auto err = getDecodeParams(Dictionary, file, params)) return {"", err};
  const size_t limit = MaxDecodedSize();
  // The stream's own bytes are read in place until a filter makes new ones.
  std::string buf;
  bool owned = false;
  std::string_view cur = Stream;
  auto take = [&]() -> std::string { return owned ? std::move(buf) : std::string(cur); };
  for (size_t i = 0; i < filters.size(); ++i) {
    const std::string& name = filters[i].Value;
    if (name == "RunLengthDecode") return runlength::Decode(cur, limit);
    if (notImplemented(name)) return {"", notImplementedError(name)};
    errors::Result<std::string> r;
    if (name == "FlateDecode") {
      r = FlateDecode(cur, limit);
    } else if (name == "ASCII85Decode") {
      r = Ascii85Decode(cur);
    } else if (name == "ASCIIHexDecode") {
      r = HexDecode(cur);
    } else {
      r.value = take();  // a filter this library does not know passes the bytes on
    }
    if (r.err) return {"", r.err};
    if (i < params.size()) {
      r = DecodePredictor(std::move(r.value), params[i]);
      if (r.err) return {"", r.err};
    }
    buf = std::move(r.value);
    owned = true;
    cur = buf;
  }
  return {take(), nullptr};
}

errors::Result<StreamObjectPtr> NewStream(std::string data, const FilterList& filters) {
  for (size_t i = filters.size(); i-- > 0;) {
    const std::string& name = filters[i].Value;
    if (name == "FlateDecode") {
      data = FlateEncode(data);
    } else if (name == "ASCIIHexDecode") {
      data = HexEncode(data);
    } else if (name == "ASCII85Decode") {
      data = Ascii85Encode(data);
    } else if (name == "RunLengthDecode") {
      data = runlength::Encode(data);
    } else if (notImplemented(name)) {
      return {nullptr, notImplementedError(name)};
    } else {
      return {nullptr, errors::Foreign("unknown filter " + name)};
    }
  }
  auto dict = std::make_shared<StreamDictionary>();
  dict->Length = static_cast<int64_t>(data.size());
  dict->Filter = filters;
  auto s = std::make_shared<StreamObject>();
  s->Dictionary = dict;
  s->Stream = std::move(data);
  return {s, nullptr};
}

errors::Result<StreamObjectPtr> NewStream(std::string data,
                                          const std::vector<std::string>& filters) {
  FilterList list;
  for (const auto& f : filters) list.emplace_back(f);
  return NewStream(std::move(data), list);
}

}  // namespace omnix::pdfcraft::types
