// The values of a PDF file and their syntax.
//
// Every value is an Object: it appends itself in PDF syntax to a buffer
// (ToRawBytes), compares itself with another object of the same kind (Equal)
// and copies itself into another document, mapping the references it holds
// through the caller's copyRef (Copy). Objects are shared: containers hold
// ObjectPtr, an empty pointer being an absent value, and a Dictionary is
// changed in place by whoever holds it (the parser's page inheritance and the
// filling of parsed forms rely on this).
//
// Dictionaries are written with their keys in ascending byte order, so that
// the same document is written byte for byte the same on every run.
//
// Every failure is a plain error value with a short fixed text.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::pdfcraft::types {

class Object;
class Reference;
class Dictionary;
class Array;

// A shared PDF value; empty stands for an absent value.
using ObjectPtr = std::shared_ptr<Object>;
// Maps a reference of the source document to the reference of the same
// object in the target document.
using CopyRefFunc = std::function<Reference(const Reference&)>;

// Any PDF value.
class Object {
 public:
  virtual ~Object() = default;
  // True when obj is of the same kind with the same content; an absent obj
  // (nullptr) is never equal.
  virtual bool Equal(const Object* obj) const = 0;
  // Appends the value in PDF syntax to out.
  virtual void AppendRawBytes(std::string& out) const = 0;
  // A copy for another document; references are mapped through copyRef.
  virtual ObjectPtr Copy(const CopyRefFunc& copyRef) const = 0;

  // The value in PDF syntax.
  std::string ToRawBytes() const {
    std::string out;
    AppendRawBytes(out);
    return out;
  }
  bool Equal(const ObjectPtr& obj) const { return Equal(obj.get()); }
};

// Follows references; the PDF file is one.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // The object a Reference points to (one level); any other object unchanged.
  virtual errors::Result<ObjectPtr> ResolveReference(const ObjectPtr& obj) = 0;
};

// The object as kind T, or nullptr when it is absent or of another kind.
template <class T>
T* As(const ObjectPtr& obj) {
  return dynamic_cast<T*>(obj.get());
}
template <class T>
const T* As(const Object* obj) {
  return dynamic_cast<const T*>(obj);
}

// True when both are absent, or a is present and Equal to b.
bool EqualOpt(const ObjectPtr& a, const ObjectPtr& b);
// The copy of an optional object (absent stays absent).
ObjectPtr CopyOpt(const ObjectPtr& obj, const CopyRefFunc& copyRef);

// Syntax helpers shared by every kind and object type.
void AppendName(std::string& out, std::string_view text);
void AppendString(std::string& out, std::string_view bytes);
void AppendNumber(std::string& out, double value);
void AppendInt(std::string& out, int64_t value);

// ---- Basic kinds ------------------------------------------------------------

class Int final : public Object {
 public:
  explicit Int(int64_t v = 0) : Value(v) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  int64_t Value;  // the integer
};

// A PDF real.
class Number final : public Object {
 public:
  explicit Number(double v = 0) : Value(v) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  double Value;  // the real number
};

class Boolean final : public Object {
 public:
  explicit Boolean(bool v = false) : Value(v) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  bool Value;  // true or false
};

class Null final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
};

class Name final : public Object {
 public:
  explicit Name(std::string v = {}) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  std::string Value;  // the name's bytes without the leading solidus
};

// A colour-space family name such as DeviceRGB; written as a name.
class ColorSpaceFamily final : public Object {
 public:
  explicit ColorSpaceFamily(std::string v = {}) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  std::string Value;  // the family's name without the solidus
};

// A procedure set name such as PDF or Text; written as a name.
class ProcedureSet final : public Object {
 public:
  explicit ProcedureSet(std::string v = {}) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  std::string Value;  // the procedure set's name without the solidus
};

// A byte string, always written as a literal string.
class String final : public Object {
 public:
  explicit String(std::string v = {}) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  std::string Value;  // the string's bytes
};

// An instant with the offset of its time zone; Instant at its minimum means
// that no date is set.
class Date final : public Object {
 public:
  using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;
  Date() = default;
  Date(Instant instant, std::chrono::seconds offset) : Value(instant), Offset(offset) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // True when no date is set.
  bool IsZero() const { return Value == Instant::min(); }
  Instant Value = Instant::min();  // the instant (UTC), nanoseconds
  std::chrono::seconds Offset{0};  // the zone's offset east of UTC, seconds
};

class Reference final : public Object {
 public:
  Reference() = default;
  Reference(int64_t number, int64_t generation) : Number(number), Generation(generation) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Number 0 unchanged (copyRef is not called); any other through copyRef.
  Reference CopyRef(const CopyRefFunc& copyRef) const;
  bool operator==(const Reference& o) const {
    return Number == o.Number && Generation == o.Generation;
  }
  int64_t Number = 0;      // object number; 0 stands for no object
  int64_t Generation = 0;  // generation number
};

class Array final : public Object {
 public:
  Array() = default;
  explicit Array(std::vector<ObjectPtr> v) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // The copy of an array that may be absent: always a present array.
  static std::shared_ptr<Array> CopyOf(const Array* a, const CopyRefFunc& copyRef);
  std::vector<ObjectPtr> Value;  // the elements, shared
};
using ArrayPtr = std::shared_ptr<Array>;

// Name to value; keys are names without their solidus.
class Dictionary final : public Object {
 public:
  using Map = std::map<std::string, ObjectPtr>;
  Dictionary() = default;
  explicit Dictionary(Map v) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // The copy of a dictionary that may be absent: always a present one.
  static std::shared_ptr<Dictionary> CopyOf(const Dictionary* d, const CopyRefFunc& copyRef);

  // The entry as found (a reference stays a reference), or nullptr.
  ObjectPtr Get(std::string_view key) const;
  // The entry with a reference resolved one level through file; a missing
  // key or a reference that cannot be resolved gives (nullptr, false). A
  // null file resolves no reference.
  std::pair<ObjectPtr, bool> GetValue(std::string_view key, Resolver* file) const;
  // Sets the entry; an absent value removes it.
  void Set(const std::string& key, ObjectPtr value);

  Map Value;  // the entries, shared
};
using DictionaryPtr = std::shared_ptr<Dictionary>;

// Four reals: lower-left and upper-right corner.
class Rectangle final : public Object {
 public:
  Rectangle() = default;
  Rectangle(double llx, double lly, double urx, double ury)
      : LLX(llx), LLY(lly), URX(urx), URY(ury) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the rectangle from an array of four numbers (integers become
  // reals; no reference is followed).
  errors::Error Read(const Array& array);
  bool SameValues(const Rectangle& o) const {
    return LLX == o.LLX && LLY == o.LLY && URX == o.URX && URY == o.URY;
  }
  double LLX = 0;  // lower-left x
  double LLY = 0;  // lower-left y
  double URX = 0;  // upper-right x
  double URY = 0;  // upper-right y
};

// Convenience constructors for building dictionaries.
inline ObjectPtr MakeName(std::string v) { return std::make_shared<Name>(std::move(v)); }
inline ObjectPtr MakeString(std::string v) { return std::make_shared<String>(std::move(v)); }
inline ObjectPtr MakeInt(int64_t v) { return std::make_shared<Int>(v); }
inline ObjectPtr MakeNumber(double v) { return std::make_shared<Number>(v); }
inline ObjectPtr MakeRef(const Reference& r) { return std::make_shared<Reference>(r); }

// ---- Records ----------------------------------------------------------------

// An object of a PDF file under its number.
struct IndirectObject {
  int64_t Number = 0;      // object number
  int64_t Generation = 0;  // generation number
  ObjectPtr Data;          // the object
};

// An indirect object already in PDF syntax, as the writer emits it.
struct RawIndirectObject {
  int64_t Number = 0;      // object number
  int64_t Generation = 0;  // generation number
  std::string Data;        // the object's PDF syntax
  // "N G obj", the data, an LF when the data ends in no white space, "endobj".
  void AppendRawBytes(std::string& out) const;
  std::string ToRawBytes() const {
    std::string out;
    AppendRawBytes(out);
    return out;
  }
};

// The trailer dictionary of a PDF file.
struct Trailer {
  int64_t Size = 0;               // one more than the highest object number
  int64_t Prev = 0;               // offset of the previous xref section, 0 none
  Reference Root;                 // the document catalog
  ObjectPtr Encrypt;              // the encryption dictionary, absent when none
  Reference Info;                 // the information dictionary, number 0 none
  std::array<std::string, 2> ID;  // the two file identifiers
  // "trailer", LF and the dictionary.
  void AppendRawBytes(std::string& out) const;
  std::string ToRawBytes() const {
    std::string out;
    AppendRawBytes(out);
    return out;
  }
  // Fills the trailer from a parsed dictionary; stops at the first bad entry.
  errors::Error Read(const Dictionary& dict, Resolver* file);
};

}  // namespace omnix::pdfcraft::types
