#include "pdfcraft/types/object.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace omnix::pdfcraft::types {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

errors::Error Plain(const char* text) { return errors::Foreign(text); }

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there
// starts none.
size_t utf8Len(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

bool isDelimiter(unsigned char c) {
  return c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}';
}

void appendHexByte(std::string& out, unsigned char c) {
  out.push_back('#');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

template <class T>
bool sameValue(const T& self, const Object* obj) {
  const auto* o = As<T>(obj);
  return o != nullptr && o->Value == self.Value;
}

}  // namespace

bool EqualOpt(const ObjectPtr& a, const ObjectPtr& b) {
  if (!a) return !b;
  return a->Equal(b.get());
}

ObjectPtr CopyOpt(const ObjectPtr& obj, const CopyRefFunc& copyRef) {
  return obj ? obj->Copy(copyRef) : nullptr;
}

// Delimiters ( < > [ ] { } ) and bytes that are no UTF-8 are written as #xx,
// unlike the original writer: a delimiter written bare splits the name for
// every reader, and a replacement character would change a parsed name's
// bytes when the file is written again.
void AppendName(std::string& out, std::string_view text) {
  out.push_back('/');
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8Len(text, i);
    if (n == 0 || c < 42 || c == '/' || isDelimiter(c)) {
      appendHexByte(out, c);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
}

void AppendString(std::string& out, std::string_view bytes) {
  out.push_back('(');
  for (char ch : bytes) {
    switch (ch) {
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '(':
        out.append("\\(");
        break;
      case ')':
        out.append("\\)");
        break;
      case '\\':
        out.append("\\\\");
        break;
      default:
        out.push_back(ch);
    }
  }
  out.push_back(')');
}

// Six decimals, correctly rounded, trailing zeros and point removed; never an
// exponent. NaN and infinities have no PDF form and would break the file, so
// they are written as 0.
void AppendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  char buf[400];  // the longest double in fixed form with six decimals fits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  (void)ec;
  char* p = end;
  while (p > buf && p[-1] == '0') --p;
  if (p > buf && p[-1] == '.') --p;
  out.append(buf, p);
}

void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

// ---- Int, Number, Boolean, Null ----

bool Int::Equal(const Object* obj) const { return sameValue(*this, obj); }
void Int::AppendRawBytes(std::string& out) const { AppendInt(out, Value); }
ObjectPtr Int::Copy(const CopyRefFunc&) const { return std::make_shared<Int>(Value); }

bool Number::Equal(const Object* obj) const { return sameValue(*this, obj); }
void Number::AppendRawBytes(std::string& out) const { AppendNumber(out, Value); }
ObjectPtr Number::Copy(const CopyRefFunc&) const { return std::make_shared<Number>(Value); }

bool Boolean::Equal(const Object* obj) const { return sameValue(*this, obj); }
void Boolean::AppendRawBytes(std::string& out) const { out.append(Value ? "true" : "false"); }
ObjectPtr Boolean::Copy(const CopyRefFunc&) const { return std::make_shared<Boolean>(Value); }

bool Null::Equal(const Object* obj) const { return As<Null>(obj) != nullptr; }
void Null::AppendRawBytes(std::string& out) const { out.append("null"); }
ObjectPtr Null::Copy(const CopyRefFunc&) const { return std::make_shared<Null>(); }

// ---- Names and strings ----

bool Name::Equal(const Object* obj) const { return sameValue(*this, obj); }
void Name::AppendRawBytes(std::string& out) const { AppendName(out, Value); }
ObjectPtr Name::Copy(const CopyRefFunc&) const { return std::make_shared<Name>(Value); }

bool ColorSpaceFamily::Equal(const Object* obj) const { return sameValue(*this, obj); }
void ColorSpaceFamily::AppendRawBytes(std::string& out) const { AppendName(out, Value); }
ObjectPtr ColorSpaceFamily::Copy(const CopyRefFunc&) const {
  return std::make_shared<ColorSpaceFamily>(Value);
}

bool ProcedureSet::Equal(const Object* obj) const { return sameValue(*this, obj); }
void ProcedureSet::AppendRawBytes(std::string& out) const { AppendName(out, Value); }
ObjectPtr ProcedureSet::Copy(const CopyRefFunc&) const {
  return std::make_shared<ProcedureSet>(Value);
}

bool String::Equal(const Object* obj) const { return sameValue(*this, obj); }
void String::AppendRawBytes(std::string& out) const { AppendString(out, Value); }
ObjectPtr String::Copy(const CopyRefFunc&) const { return std::make_shared<String>(Value); }

// ---- Date ----

bool Date::Equal(const Object* obj) const { return sameValue(*this, obj); }

void Date::AppendRawBytes(std::string& out) const {
  using namespace std::chrono;
  const auto local = floor<seconds>(Value) + Offset;
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{local - day};
  const long offMin = static_cast<long>(Offset.count() / 60);
  const long absMin = offMin < 0 ? -offMin : offMin;
  char buf[64];
  std::snprintf(buf, sizeof buf, "D:%04d%02u%02u%02ld%02ld%02ld%c%02ld'%02ld'",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
                static_cast<long>(hms.minutes().count()), static_cast<long>(hms.seconds().count()),
                offMin < 0 ? '-' : '+', absMin / 60, absMin % 60);
  AppendString(out, buf);
}

ObjectPtr Date::Copy(const CopyRefFunc&) const { return std::make_shared<Date>(*this); }

// ---- Reference ----

bool Reference::Equal(const Object* obj) const {
  const auto* o = As<Reference>(obj);
  return o != nullptr && *o == *this;
}

void Reference::AppendRawBytes(std::string& out) const {
  AppendInt(out, Number);
  out.push_back(' ');
  AppendInt(out, Generation);
  out.append(" R");
}

Reference Reference::CopyRef(const CopyRefFunc& copyRef) const {
  if (Number == 0) return *this;
  return copyRef(*this);
}

ObjectPtr Reference::Copy(const CopyRefFunc& copyRef) const {
  return std::make_shared<Reference>(CopyRef(copyRef));
}

// ---- Array ----

bool Array::Equal(const Object* obj) const {
  const auto* o = As<Array>(obj);
  if (o == nullptr || o->Value.size() != Value.size()) return false;
  for (size_t i = 0; i < Value.size(); ++i) {
    if (!EqualOpt(Value[i], o->Value[i])) return false;
  }
  return true;
}

void Array::AppendRawBytes(std::string& out) const {
  out.push_back('[');
  for (size_t i = 0; i < Value.size(); ++i) {
    if (i > 0) out.push_back(' ');
    // An absent element is outside the contract; null keeps the file whole.
    if (Value[i]) {
      Value[i]->AppendRawBytes(out);
    } else {
      out.append("null");
    }
  }
  out.push_back(']');
}

ArrayPtr Array::CopyOf(const Array* a, const CopyRefFunc& copyRef) {
  auto out = std::make_shared<Array>();
  if (a == nullptr) return out;
  out->Value.reserve(a->Value.size());
  for (const auto& e : a->Value) out->Value.push_back(e ? e->Copy(copyRef) : nullptr);
  return out;
}

ObjectPtr Array::Copy(const CopyRefFunc& copyRef) const { return CopyOf(this, copyRef); }

// ---- Dictionary ----

bool Dictionary::Equal(const Object* obj) const {
  const auto* o = As<Dictionary>(obj);
  if (o == nullptr || o->Value.size() != Value.size()) return false;
  for (const auto& [key, value] : Value) {
    auto it = o->Value.find(key);
    if (!EqualOpt(value, it == o->Value.end() ? nullptr : it->second)) return false;
  }
  return true;
}

void Dictionary::AppendRawBytes(std::string& out) const {
  out.append("<<\n");
  for (const auto& [key, value] : Value) {
    if (!value) continue;
    AppendName(out, key);
    out.push_back(' ');
    value->AppendRawBytes(out);
    out.push_back('\n');
  }
  out.append(">>\n");
}

DictionaryPtr Dictionary::CopyOf(const Dictionary* d, const CopyRefFunc& copyRef) {
  auto out = std::make_shared<Dictionary>();
  if (d == nullptr) return out;
  for (const auto& [key, value] : d->Value) {
    out->Value.emplace(key, value ? value->Copy(copyRef) : nullptr);
  }
  return out;
}

ObjectPtr Dictionary::Copy(const CopyRefFunc& copyRef) const { return CopyOf(this, copyRef); }

ObjectPtr Dictionary::Get(std::string_view key) const {
  auto it = Value.find(std::string(key));
  return it == Value.end() ? nullptr : it->second;
}

std::pair<ObjectPtr, bool> Dictionary::GetValue(std::string_view key, Resolver* file) const {
  ObjectPtr v = Get(key);
  if (!v) return {nullptr, false};
  if (As<Reference>(v) == nullptr) return {v, true};
  if (file == nullptr) return {nullptr, false};
  auto [resolved, err] = file->ResolveReference(v);
  if (err || !resolved) return {nullptr, false};
  return {resolved, true};
}

void Dictionary::Set(const std::string& key, ObjectPtr value) {
  if (!value) {
    Value.erase(key);
    return;
  }
  Value[key] = std::move(value);
}

// ---- Rectangle ----

bool Rectangle::Equal(const Object* obj) const {
  const auto* o = As<Rectangle>(obj);
  return o != nullptr && SameValues(*o);
}

void Rectangle::AppendRawBytes(std::string& out) const {
  out.push_back('[');
  AppendNumber(out, LLX);
  out.push_back(' ');
  AppendNumber(out, LLY);
  out.push_back(' ');
  AppendNumber(out, URX);
  out.push_back(' ');
  AppendNumber(out, URY);
  out.push_back(']');
}

ObjectPtr Rectangle::Copy(const CopyRefFunc&) const { return std::make_shared<Rectangle>(*this); }

errors::Error Rectangle::Read(const Array& array) {
  if (array.Value.size() != 4) return Plain("rectangle requires array with 4 values");
  double* fields[4] = {&LLX, &LLY, &URX, &URY};
  for (size_t i = 0; i < 4; ++i) {
    const ObjectPtr& v = array.Value[i];
    if (const auto* n = As<Number>(v)) {
      *fields[i] = n->Value;
    } else if (const auto* k = As<Int>(v)) {
      *fields[i] = static_cast<double>(k->Value);
    } else {
      *fields[i] = 0;
      return Plain("rectangle value invalid");
    }
  }
  return nullptr;
}

// ---- Records ----

void RawIndirectObject::AppendRawBytes(std::string& out) const {
  AppendInt(out, Number);
  out.push_back(' ');
  AppendInt(out, Generation);
  out.append(" obj\n");
  out.append(Data);
  if (!Data.empty()) {
    const char last = Data.back();
    const bool white =
        last == '\0' || last == '\t' || last == '\n' || last == '\f' || last == '\r' || last == ' ';
    if (!white) out.push_back('\n');
  }
  out.append("endobj\n");
}

void Trailer::AppendRawBytes(std::string& out) const {
  Dictionary d;
  d.Set("Size", MakeInt(Size));
  d.Set("Root", MakeRef(Root));
  if (Prev != 0) d.Set("Prev", MakeInt(Prev));
  if (Encrypt) d.Set("Encrypt", Encrypt);
  if (Info.Number > 0) d.Set("Info", MakeRef(Info));
  if (!ID[0].empty() || !ID[1].empty()) {
    d.Set("ID",
          std::make_shared<Array>(std::vector<ObjectPtr>{MakeString(ID[0]), MakeString(ID[1])}));
  }
  out.append("trailer\n");
  d.AppendRawBytes(out);
}

errors::Error Trailer::Read(const Dictionary& dict, Resolver* file) {
  auto [size, hasSize] = dict.GetValue("Size", file);
  if (!hasSize) return Plain("trailer missing Size");
  const auto* sizeInt = As<Int>(size);
  if (sizeInt == nullptr) return Plain("trailer field Size invalid");
  Size = sizeInt->Value;

  if (auto [prev, has] = dict.GetValue("Prev", file); has) {
    const auto* p = As<Int>(prev);
    if (p == nullptr) return Plain("trailer field Prev invalid");
    Prev = p->Value;
  }

  ObjectPtr root = dict.Get("Root");
  if (!root) return Plain("trailer missing Root");
  const auto* rootRef = As<Reference>(root);
  if (rootRef == nullptr) return Plain("trailer field Root invalid");
  Root = *rootRef;

  if (auto [enc, has] = dict.GetValue("Encrypt", file); has) Encrypt = enc;

  if (ObjectPtr info = dict.Get("Info")) {
    const auto* r = As<Reference>(info);
    if (r == nullptr) return Plain("trailer field Info invalid");
    Info = *r;
  }

  if (auto [id, has] = dict.GetValue("ID", file); has) {
    const auto* arr = As<Array>(id);
    if (arr == nullptr || arr->Value.size() != 2) return Plain("trailer field ID invalid");
    const auto* a = As<String>(arr->Value[0]);
    const auto* b = As<String>(arr->Value[1]);
    if (a == nullptr || b == nullptr) return Plain("trailer field ID invalid");
    ID = {a->Value, b->Value};
  }
  return nullptr;
}

}  // namespace omnix::pdfcraft::types
