// A small JSON document model for the output formats, which read a
// serialized record back: numbers keep their literal text so that they are
// written out exactly as the record had them. Internal to the log library.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace omnix::log::json {

struct Value {
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  using Member = std::pair<std::string, Value>;

  // Declared here and defaulted below the class: a pair over Value needs
  // Value complete, and some compilers (Clang with libstdc++) instantiate the
  // implicit members of the vectors inside the class, where it is not yet.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind = Kind::kNull;
  bool boolean = false;        // kBool
  std::string text;            // kString: the decoded text; kNumber: the literal
  std::vector<Value> array;    // kArray
  std::vector<Member> object;  // kObject: sorted by key, one member per key (the last given)

  // The member of an object, or null when there is none.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Sets a member of an object, keeping the members sorted.
  void Set(std::string key, Value v);

  static Value String(std::string s);
  static Value Number(std::string literal);
};

inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

// The first JSON value of `bytes`; text after it is ignored. Gives false and
// the parser's message on failure. Invalid UTF-8 inside strings is kept.
bool Decode(std::string_view bytes, Value& out, std::string& error);

// Appends v as compact JSON with the text escapes of the system's JSON
// writer: \n \r \t, other control characters as \u00xx, <, > and & as
// \u003c, \u003e and \u0026, U+2028 and U+2029 escaped, bytes that are not
// UTF-8 as \ufffd. Keys in ascending byte order; numbers as their literal text.
void Encode(std::string& dst, const Value& v);

}  // namespace omnix::log::json
