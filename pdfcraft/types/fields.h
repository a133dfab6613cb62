// Shared steps of the typed objects: putting optional fields into the
// dictionary they write, comparing and copying field kinds, and reading
// entries with their fixed error texts. Internal to the package.
#pragma once

#include <string>

#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::types::fields {

inline errors::Error Fail(const char* text) { return errors::Foreign(text); }

inline void PutName(Dictionary& d, const char* key, const std::string& v) {
  if (!v.empty()) d.Set(key, MakeName(v));
}
inline void PutString(Dictionary& d, const char* key, const std::string& v) {
  if (!v.empty()) d.Set(key, MakeString(v));
}
inline void PutObject(Dictionary& d, const char* key, const ObjectPtr& v) {
  if (v) d.Set(key, v);
}
// A reference whose number is greater than 0.
inline void PutRef(Dictionary& d, const char* key, const Reference& r) {
  if (r.Number > 0) d.Set(key, MakeRef(r));
}
inline void PutDate(Dictionary& d, const char* key, const Date& v) {
  if (!v.IsZero()) d.Set(key, std::make_shared<Date>(v));
}
inline void PutInt(Dictionary& d, const char* key, int64_t v) {
  if (v != 0) d.Set(key, MakeInt(v));
}
inline void PutReal(Dictionary& d, const char* key, double v) {
  if (v != 0) d.Set(key, MakeNumber(v));
}
// An array with at least one element.
inline void PutArray(Dictionary& d, const char* key, const ArrayPtr& v) {
  if (v && !v->Value.empty()) d.Set(key, v);
}

// Arrays and dictionaries element by element; an absent one has none.
inline bool SameArray(const ArrayPtr& a, const ArrayPtr& b) {
  static const Array empty;
  return (a ? *a : empty).Equal(b ? b.get() : &empty);
}
inline bool SameDict(const DictionaryPtr& a, const DictionaryPtr& b) {
  static const Dictionary empty;
  return (a ? *a : empty).Equal(b ? b.get() : &empty);
}

// A real read from a Number or an Int.
inline bool ToReal(const ObjectPtr& v, double& out) {
  if (const auto* n = As<Number>(v)) {
    out = n->Value;
    return true;
  }
  if (const auto* i = As<Int>(v)) {
    out = static_cast<double>(i->Value);
    return true;
  }
  return false;
}

// The Type entry: absent, not a name, or another name than want.
inline errors::Error CheckType(const ObjectPtr& v, bool found, const char* want,
                               const char* missing, const char* invalid, const char* unexpected) {
  if (!found || !v) return Fail(missing);
  const auto* n = As<Name>(v);
  if (n == nullptr) return Fail(invalid);
  if (n->Value != want) return Fail(unexpected);
  return nullptr;
}

}  // namespace omnix::pdfcraft::types::fields
