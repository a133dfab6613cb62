// Hand-built JSON: strings appended to a builder, objects whose members keep
// the order they were added in (MapSlice), and the error text of a peer's
// answer body.
//
// Strings are written by the system's JSON writer (json::AppendString), so
// hand-built output escapes exactly as every record does: '<', '>' and '&'
// as \u003c \u003e \u0026, U+2028 and U+2029 escaped, one \ufffd per byte
// that is not valid UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"

namespace omnix::helpers {

// The ASCII characters a JSON string carries unescaped: 0x20 to 0x7F except
// '"', '&', '<', '>' and '\\'.
inline constexpr std::array<bool, 128> htmlSafeSet = [] {
  std::array<bool, 128> set{};
  for (size_t c = 0x20; c < set.size(); ++c) {
    set[c] = c != '"' && c != '&' && c != '<' && c != '>' && c != '\\';
  }
  return set;
}();

// The hexadecimal digits in lower case.
inline constexpr std::string_view hexChars = "0123456789abcdef";

// Appends s to e as one JSON string, quotes included.
void AddJSONStringToBuilder(std::string& e, std::string_view s);

// ---- Ordered JSON objects --------------------------------------------------------

// Any value the system's JSON writer can write (json/codec.h: numbers, texts,
// flags, lists, records, the model's value types with their codec forms, a
// nested MapSlice), or nothing, written as null. The value is kept by copy
// (a std::string_view as a std::string); copies of a JSONValue share it.
class JSONValue {
 public:
  // Nothing: null.
  JSONValue() = default;
  JSONValue(std::nullptr_t) {}                             // NOLINT(google-explicit-constructor)
  JSONValue(const char* s) : JSONValue(std::string(s)) {}  // NOLINT(google-explicit-constructor)
  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, JSONValue> &&
           !std::is_same_v<std::decay_t<T>, std::nullptr_t> &&
           !std::is_convertible_v<T, const char*>)
      JSONValue(T&& v)  // NOLINT(google-explicit-constructor)
      : impl_(std::make_shared<const Model<Stored<T>>>(std::forward<T>(v))) {}

  // Appends the value's JSON. When the writer fails (a float without a JSON
  // form) out is left as it was and the error returned.
  errors::Error AppendMarshalJSON(std::string& out) const {
    if (!impl_) {
      out.append("null");
      return nullptr;
    }
    return impl_->Append(out);
  }

 private:
  // A text view is kept as its own copy: the value may outlive the text.
  template <class T>
  using Stored = std::conditional_t<std::is_same_v<std::decay_t<T>, std::string_view>, std::string,
                                    std::decay_t<T>>;

  struct Concept {
    virtual ~Concept() = default;
    virtual errors::Error Append(std::string& out) const = 0;
  };
  template <class T>
  struct Model final : Concept {
    template <class U>
    explicit Model(U&& u) : v(std::forward<U>(u)) {}
    errors::Error Append(std::string& out) const override { return json::AppendMarshal(out, v); }
    T v;  // the value
  };

  std::shared_ptr<const Concept> impl_;  // null: nothing
};

// One member of a MapSlice.
struct MapItem {
  std::string Key;  // the member name
  JSONValue Value;  // the member's value
};

// A JSON object whose members are written in the order of Items; a key may
// occur more than once and is then written each time. Not synchronised.
struct MapSlice {
  std::vector<MapItem> Items;  // the members in writing order

  // Adds one member at the end.
  void Append(std::string key, JSONValue value) {
    Items.push_back({std::move(key), std::move(value)});
  }
  // Orders the members by key, byte by byte (a prefix first). Not stable:
  // the order of members with equal keys is not defined.
  void Sort();
  // The object without blanks: "{}" when empty, else each key as a JSON
  // string, a colon and the value, separated by commas. When a value cannot
  // be written, its error and no output.
  errors::Result<std::string> MarshalJSON() const;
  // MarshalJSON appended to out; out is left as it was on failure. Also how
  // the JSON writer writes a MapSlice nested in a value.
  errors::Error AppendMarshalJSON(std::string& out) const;
};

// An empty MapSlice with room for size members.
MapSlice NewMapSlice(size_t size);

// ---- Error bodies ----------------------------------------------------------------

// The message of a peer's error answer: the text member "Error" (the name
// matched without regard to case) of the JSON object in bts; the whole body
// as text when it is no such object or the member is missing, empty or not a
// text.
std::string ParseJSONError(std::string_view bts);

}  // namespace omnix::helpers
