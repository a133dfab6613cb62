// The system's one JSON codec for records. Every record, answer and request
// body is written and read through it; nobody writes JSON by hand elsewhere.
//
// A record describes its members once, in a static JsonFields():
//
//   struct Contest {
//     int64_t ID = 0;                   // contest number
//     std::string Name;                 // name
//     std::vector<std::string> Group;   // grouping formulas
//     static constexpr auto JsonFields() {
//       return std::tuple{json::Field("ID", &Contest::ID),
//                         json::Field("Name", &Contest::Name),
//                         json::Field("Group", &Contest::Group, json::OmitEmpty)};
//     }
//   };
//
// and Marshal / AppendMarshal / Unmarshal do the rest. A member that is not
// listed is neither written nor read. json::Embed<Base>() in the list writes
// and reads the members of a base class at this level, as if they were the
// record's own; where an embedded key equals one of the record's own keys, the
// less deeply embedded one wins (two at the same depth: neither is used).
//
// Writing: members in the listed order, no white space. A member marked
// OmitEmpty is left out when it is empty: 0, false, "", an empty list or map,
// an absent optional or RawJSON, or whatever Adapter<T>::IsEmpty says. A type
// with its own form decides by itself, so that the answer never depends on
// which headers are included: by its IsEmpty() when it has one (the model's
// Variant), else by equality with its default value (the model's Decimal at
// 0). Records, and types that know a zero time (IsZero: dates, date-times,
// instants), are never empty.
//
// Reading: keys are matched exactly first, then without regard to case
// (Unicode simple folding); unknown keys are ignored; a member whose key is
// missing keeps its value. JSON null leaves a member unchanged, except that it
// makes a list, map, optional or RawJSON absent. A value of the wrong JSON
// kind is skipped, the rest is still read, and the first such fault is
// returned at the end. A text that is not JSON is refused before anything is
// assigned.
//
// Forms of the member types:
//   bool                      true / false
//   integers, enums           JSON numbers; reading needs an integer in range
//   double                    shortest form (AppendFloat); NaN and infinities
//                             make Marshal fail
//   float                     shortest form of the 32-bit value (AppendFloat32);
//                             reading rounds to 32 bits, a value beyond their
//                             range does not fit
//   std::string               a JSON string (AppendString's escaping)
//   std::vector<uint8_t>      Base64 text; reading takes that text or an array
//                             of numbers
//   std::vector<T>            an array; empty is the absent list, written null
//   std::optional<T>          null when absent, else T's form (an optional
//                             vector tells [] from null)
//   maps (string, integer or  an object, keys in ascending byte order of
//     text-form keys)         their text; empty is the absent map, written null
//   records                   an object (JsonFields)
//   RawJSON                   the JSON value it holds, null when absent
//   types with their own form, as the model's value types:
//     AppendMarshalJSON(std::string&) -> Error, or MarshalJSON() -> std::string
//     or Result<std::string>: that text as it is;
//     else MarshalText() -> std::string or Result<std::string>: a JSON string;
//     UnmarshalJSON(std::string_view raw) -> Error: the raw JSON value (a
//     string with its quotes, a number as written);
//     else UnmarshalText(std::string_view) -> Error: the content of a string.
//   Adapter<T> specialisations (see below) override all of the above.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/json/json.h"
#include "lib/json/reader.h"
#include "lib/log/errors/errors.h"

namespace omnix::json {

// ---- Field descriptions -------------------------------------------------------

// Flag of Field: leave the member out when it is empty.
inline constexpr unsigned OmitEmpty = 1;

template <class T, class M>
struct FieldSpec {
  std::string_view key;  // the JSON key
  M T::*member;          // the member
  unsigned flags;        // OmitEmpty or 0
};

template <class T, class M>
constexpr FieldSpec<T, M> Field(std::string_view key, M T::*member, unsigned flags = 0) {
  return {key, member, flags};
}

template <class Base>
struct EmbedSpec {};

// The members of the base class Base, written and read at this level.
template <class Base>
constexpr EmbedSpec<Base> Embed() {
  return {};
}

// ---- Writer ------------------------------------------------------------------

// Output of a marshal in progress. A value that has no JSON form records an
// error; the output is then discarded by Marshal.
struct Writer {
  std::string& out;   // the JSON written so far
  errors::Error err;  // the first error

  void Fail(errors::Error e) {
    if (!err) err = std::move(e);
  }
};

// ---- Customisation -------------------------------------------------------------

// Specialise for a type whose JSON rules differ from what its members give.
// A specialisation may define any of
//   static void Write(Writer& w, const T& v);
//   static void Read(Reader& r, T& v);  // consumes exactly one value, null too
//   static bool IsEmpty(const T& v);    // for OmitEmpty
// and must be visible wherever the type is marshalled.
template <class T>
struct Adapter {};

// ---- A JSON value kept as it is -------------------------------------------------

// Any JSON value (number, text, flag, list, object or null), held as its
// text: read values are kept as read (numbers digit for digit, strings
// re-escaped, white space dropped) and written back unchanged. Default:
// absent, written as null.
class RawJSON {
 public:
  RawJSON() = default;

  // The JSON text of v. Fails as Marshal does.
  template <class T>
  static errors::Result<RawJSON> From(const T& v);
  // Parses text and keeps it in the system's form. Fails on a text that is
  // not JSON.
  static errors::Result<RawJSON> Parse(std::string_view text);

  // Reads the held value into v (Unmarshal); absent reads as null.
  template <class T>
  errors::Error To(T& v) const;

  // The JSON text; empty when absent.
  const std::string& Bytes() const { return text_; }
  bool IsAbsent() const { return text_.empty(); }
  bool operator==(const RawJSON&) const = default;

 private:
  friend struct RawAccess;
  std::string text_;  // the value in the system's form; empty: absent
};

struct RawAccess {
  static std::string& Text(RawJSON& r) { return r.text_; }
};

// ---- Type traits ----------------------------------------------------------------

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
concept Record = requires {
  T::JsonFields();
};

template <class T>
concept AdapterWrite = requires(Writer& w, const T& v) {
  Adapter<T>::Write(w, v);
};
template <class T>
concept AdapterRead = requires(Reader& r, T& v) {
  Adapter<T>::Read(r, v);
};
template <class T>
concept AdapterEmpty = requires(const T& v) {
  { Adapter<T>::IsEmpty(v) } -> std::same_as<bool>;
};

template <class T>
concept AppendMarshaler = requires(const T& v, std::string& s) {
  { v.AppendMarshalJSON(s) } -> std::same_as<errors::Error>;
};
template <class T>
concept StringMarshaler = requires(const T& v) {
  { v.MarshalJSON() } -> std::same_as<std::string>;
};
template <class T>
concept ResultMarshaler = requires(const T& v) {
  { v.MarshalJSON() } -> std::same_as<errors::Result<std::string>>;
};
template <class T>
concept StringTextMarshaler = requires(const T& v) {
  { v.MarshalText() } -> std::same_as<std::string>;
};
template <class T>
concept ResultTextMarshaler = requires(const T& v) {
  { v.MarshalText() } -> std::same_as<errors::Result<std::string>>;
};
template <class T>
concept JSONUnmarshaler = requires(T& v, std::string_view s) {
  { v.UnmarshalJSON(s) } -> std::same_as<errors::Error>;
};
template <class T>
concept TextUnmarshaler = requires(T& v, std::string_view s) {
  { v.UnmarshalText(s) } -> std::same_as<errors::Error>;
};

// A value type that says itself whether it holds a value.
template <class T>
concept EmptyReporter = requires(const T& v) {
  { v.IsEmpty() } -> std::same_as<bool>;
};
// A time type: its zero time is a value like any other and is written.
template <class T>
concept ZeroTimeReporter = requires(const T& v) {
  { v.IsZero() } -> std::same_as<bool>;
};

template <class T>
concept String = std::same_as<T, std::string>;
template <class T>
concept Bytes = std::same_as<T, std::vector<uint8_t>>;
template <class T>
concept MapLike = requires(T& m, const T& cm) {
  typename T::key_type;
  typename T::mapped_type;
  m.insert_or_assign(std::declval<typename T::key_type>(), std::declval<typename T::mapped_type>());
  cm.begin();
  cm.empty();
};
template <class T>
concept Sequence = !String<T> && !MapLike<T> && requires(T & s, const T& cs) {
  typename T::value_type;
  s.push_back(std::declval<typename T::value_type>());
  s.clear();
  cs.begin();
  cs.empty();
};
template <class T>
concept Integer = std::is_integral_v<T> && !std::same_as<T, bool>;

// A short name of T for error texts.
template <class T>
constexpr std::string_view TypeName() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_enum_v<T>) {
    return TypeName<std::underlying_type_t<T>>();
  } else if constexpr (Integer<T>) {
    constexpr std::string_view s[] = {"int8", "int16", "int32", "int64"};
    constexpr std::string_view u[] = {"uint8", "uint16", "uint32", "uint64"};
    constexpr int i = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
    return std::is_signed_v<T> ? s[i] : u[i];
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (std::is_floating_point_v<T>) {
    return "float64";
  } else if constexpr (String<T>) {
    return "string";
  } else if constexpr (Bytes<T>) {
    return "bytes";
  } else if constexpr (Sequence<T>) {
    return "array";
  } else {
    return "object";
  }
}

// ---- Records: their members as a table, built once per type ----

// One member of a record as the codec sees it, embedded ones included.
struct FieldEntry {
  std::string_view key;   // the JSON key
  std::string quotedKey;  // key as written, with its quotes and the colon
  bool omitEmpty;         // OmitEmpty was given
  int depth;              // 0 for the record's own members, 1 per embedding
  const void* spec;       // the FieldSpec
  void (*write)(Writer&, const void* rec, const void* spec);
  bool (*isEmpty)(const void* rec, const void* spec);
  void (*read)(Reader&, void* rec, const void* spec);
};

struct FieldTable {
  std::vector<FieldEntry> entries;  // in writing order
  bool foldUnique = true;           // no two keys are equal without regard to case
  // The entry for key: exact match first (trying `hint` before the others,
  // since keys mostly arrive in writing order), then a match without regard to
  // case. hint is moved past the entry found.
  const FieldEntry* Find(std::string_view key, size_t& hint) const;
};

// Drops keys that an embedding hides (see Embed) and fills quotedKey.
void FinishTable(FieldTable& table);

// Forward declarations of the value functions, which recurse.
template <class T>
void WriteValue(Writer& w, const T& v);
template <class T>
void ReadValue(Reader& r, T& v);
template <class T>
bool IsEmptyValue(const T& v);

// Functions of one member of Owner, reached from a record of type Outer
// (Owner itself or a class derived from it).
template <class Outer, class Owner, class Spec>
struct MemberOps {
  static const auto& Get(const void* rec, const void* spec) {
    const Owner& owner = *static_cast<const Outer*>(rec);
    return owner.*(static_cast<const Spec*>(spec)->member);
  }
  static void Write(Writer& w, const void* rec, const void* spec) {
    detail::WriteValue(w, Get(rec, spec));
  }
  static bool Empty(const void* rec, const void* spec) {
    return detail::IsEmptyValue(Get(rec, spec));
  }
  static void Read(Reader& r, void* rec, const void* spec) {
    Owner& owner = *static_cast<Outer*>(rec);
    detail::ReadValue(r, owner.*(static_cast<const Spec*>(spec)->member));
  }
};

template <class Outer, class Owner>
void AddEntries(FieldTable& table, int depth);

template <class Outer, class Owner, class Spec>
void AddEntry(FieldTable& table, int depth, const Spec& spec) {
  using Ops = MemberOps<Outer, Owner, Spec>;
  table.entries.push_back(FieldEntry{spec.key,
                                     {},
                                     (spec.flags & OmitEmpty) != 0,
                                     depth,
                                     &spec,
                                     &Ops::Write,
                                     &Ops::Empty,
                                     &Ops::Read});
}

template <class Outer, class Owner, class Base>
void AddEntry(FieldTable& table, int depth, const EmbedSpec<Base>&) {
  static_assert(std::is_base_of_v<Base, Owner>, "json::Embed names a base class of the record");
  AddEntries<Outer, Base>(table, depth + 1);
}

template <class Outer, class Owner>
void AddEntries(FieldTable& table, int depth) {
  // The specs live as long as the program: the table points at them.
  static const auto specs = Owner::JsonFields();
  std::apply([&](const auto&... spec) { (AddEntry<Outer, Owner>(table, depth, spec), ...); },
             specs);
}

template <Record T>
const FieldTable& TableOf() {
  static const FieldTable table = [] {
    FieldTable t;
    AddEntries<T, T>(t, 0);
    FinishTable(t);
    return t;
  }();
  return table;
}

// ---- Numbers ----

template <class I>
void AppendInteger(std::string& out, I v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(buf, static_cast<size_t>(end - buf));
}

// Reads a JSON number's text as a float64: false when it lies beyond the
// range (a value too small to represent reads as 0).
bool ParseFloatText(std::string_view text, double& out);
// The same for a float32, rounded once from the text.
bool ParseFloat32Text(std::string_view text, float& out);

// ---- Writing ----

template <class M>
void WriteMap(Writer& w, const M& m) {
  using K = typename M::key_type;
  if (m.empty()) {
    w.out.append("null");
    return;
  }
  w.out.push_back('{');
  if constexpr (String<K>) {
    // The map's own order is already ascending byte order.
    bool first = true;
    for (const auto& [k, v] : m) {
      if (!first) w.out.push_back(',');
      first = false;
      AppendString(w.out, k);
      w.out.push_back(':');
      detail::WriteValue(w, v);
    }
  } else {
    std::vector<std::pair<std::string, const typename M::mapped_type*>> items;
    items.reserve(m.size());
    for (const auto& [k, v] : m) {
      std::string text;
      if constexpr (Integer<K>) {
        AppendInteger(text, k);
      } else if constexpr (std::is_enum_v<K>) {
        AppendInteger(text, static_cast<std::underlying_type_t<K>>(k));
      } else if constexpr (StringTextMarshaler<K>) {
        text = k.MarshalText();
      } else if constexpr (ResultTextMarshaler<K>) {
        auto [t, err] = k.MarshalText();
        if (err) w.Fail(std::move(err));
        text = std::move(t);
      } else {
        static_assert(Integer<K>, "json: map keys must be texts, integers or have MarshalText");
      }
      items.emplace_back(std::move(text), &v);
    }
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    bool first = true;
    for (const auto& [k, v] : items) {
      if (!first) w.out.push_back(',');
      first = false;
      AppendString(w.out, k);
      w.out.push_back(':');
      detail::WriteValue(w, *v);
    }
  }
  w.out.push_back('}');
}

template <class T>
void WriteValue(Writer& w, const T& v) {
  if constexpr (AdapterWrite<T>) {
    Adapter<T>::Write(w, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.out.append(v ? "true" : "false");
  } else if constexpr (std::is_enum_v<T>) {
    AppendInteger(w.out, static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (Integer<T>) {
    AppendInteger(w.out, v);
  } else if constexpr (std::is_same_v<T, double>) {
    if (errors::Error err = AppendFloat(w.out, v)) w.Fail(std::move(err));
  } else if constexpr (std::is_same_v<T, float>) {
    if (errors::Error err = AppendFloat32(w.out, v)) w.Fail(std::move(err));
  } else if constexpr (String<T> || std::is_same_v<T, std::string_view>) {
    AppendString(w.out, v);
  } else if constexpr (std::is_same_v<T, RawJSON>) {
    w.out.append(v.IsAbsent() ? std::string_view("null") : std::string_view(v.Bytes()));
  } else if constexpr (Record<T>) {
    const FieldTable& table = TableOf<T>();
    w.out.push_back('{');
    bool first = true;
    for (const FieldEntry& e : table.entries) {
      if (e.omitEmpty && e.isEmpty(&v, e.spec)) continue;
      if (!first) w.out.push_back(',');
      first = false;
      w.out.append(e.quotedKey);
      e.write(w, &v, e.spec);
    }
    w.out.push_back('}');
  } else if constexpr (AppendMarshaler<T>) {
    if (errors::Error err = v.AppendMarshalJSON(w.out)) w.Fail(std::move(err));
  } else if constexpr (StringMarshaler<T>) {
    w.out.append(v.MarshalJSON());
  } else if constexpr (ResultMarshaler<T>) {
    auto [text, err] = v.MarshalJSON();
    if (err) w.Fail(std::move(err));
    w.out.append(text);
  } else if constexpr (StringTextMarshaler<T>) {
    AppendString(w.out, v.MarshalText());
  } else if constexpr (ResultTextMarshaler<T>) {
    auto [text, err] = v.MarshalText();
    if (err) w.Fail(std::move(err));
    AppendString(w.out, text);
  } else if constexpr (IsOptional<T>::value) {
    using U = typename T::value_type;
    if (!v) {
      w.out.append("null");
    } else if constexpr (Bytes<U> || Sequence<U> || MapLike<U>) {
      // A present empty list or map is what the optional is there to tell
      // from an absent one.
      if (v->empty()) {
        w.out.append(Bytes<U> ? "\"\"" : (Sequence<U> ? "[]" : "{}"));
      } else {
        detail::WriteValue(w, *v);
      }
    } else {
      detail::WriteValue(w, *v);
    }
  } else if constexpr (Bytes<T>) {
    if (v.empty()) {
      w.out.append("null");
      return;
    }
    w.out.push_back('"');
    AppendBase64(w.out, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
    w.out.push_back('"');
  } else if constexpr (Sequence<T>) {
    if (v.empty()) {
      w.out.append("null");
      return;
    }
    w.out.push_back('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) w.out.push_back(',');
      first = false;
      detail::WriteValue(w, static_cast<const typename T::value_type&>(item));
    }
    w.out.push_back(']');
  } else if constexpr (MapLike<T>) {
    WriteMap(w, v);
  } else {
    static_assert(Record<T>,
                  "json: no JSON form for this type (for the model's value types "
                  "include model/records/codec.h)");
  }
}

template <class T>
bool IsEmptyValue(const T& v) {
  if constexpr (AdapterEmpty<T>) {
    return Adapter<T>::IsEmpty(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return v == T{};
  } else if constexpr (String<T> || std::is_same_v<T, std::string_view>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, RawJSON>) {
    return v.IsAbsent();
  } else if constexpr (Record<T>) {
    return false;
  } else if constexpr (AppendMarshaler<T> || StringMarshaler<T> || ResultMarshaler<T> ||
                       StringTextMarshaler<T> || ResultTextMarshaler<T>) {
    if constexpr (EmptyReporter<T>) {
      return v.IsEmpty();
    } else if constexpr (!ZeroTimeReporter<T> && std::equality_comparable<T> &&
                         std::is_default_constructible_v<T>) {
      return v == T{};
    } else {
      return false;
    }
  } else if constexpr (IsOptional<T>::value) {
    return !v.has_value();
  } else if constexpr (Sequence<T> || MapLike<T>) {
    return v.empty();
  } else {
    return false;
  }
}

// ---- Reading ----

template <class I>
void ReadInteger(Reader& r, I& v) {
  if (r.Kind() != TokenKind::kNumber) {
    r.Mismatch(TypeName<I>());
    return;
  }
  const std::string_view s = r.Text();
  I x{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec != std::errc() || end != s.data() + s.size()) {
    r.Mismatch(TypeName<I>());
    return;
  }
  v = x;
  r.Next();
}

// Reads a map key from its text; false when the text does not fit K.
template <class K>
bool ReadKey(std::string_view text, K& k) {
  if constexpr (String<K>) {
    k.assign(text);
    return true;
  } else if constexpr (Integer<K> || std::is_enum_v<K>) {
    using I = std::conditional_t<std::is_enum_v<K>, std::underlying_type<K>, std::type_identity<K>>;
    typename I::type x{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    k = static_cast<K>(x);
    return true;
  } else {
    static_assert(TextUnmarshaler<K>,
                  "json: map keys must be texts, integers or have "
                  "UnmarshalText");
    return !k.UnmarshalText(text);
  }
}

template <class M>
void ReadMap(Reader& r, M& m) {
  if (r.Kind() != TokenKind::kObjectBegin) {
    r.Mismatch("object");
    return;
  }
  r.Next();
  while (r.Kind() == TokenKind::kKey) {
    typename M::key_type key{};
    const std::string_view keyText = r.Text();
    r.PushKey(keyText);
    if (!ReadKey(keyText, key)) {
      // The key itself does not fit: reported like a value that does not.
      r.SetError(errors::New("json: cannot unmarshal key " + std::string(keyText) +
                             " into map key of type " +
                             std::string(TypeName<typename M::key_type>())));
      r.Next();
      r.Skip();
      r.PopKey();
      continue;
    }
    r.Next();
    typename M::mapped_type value{};
    detail::ReadValue(r, value);
    r.PopKey();
    m.insert_or_assign(std::move(key), std::move(value));
  }
  r.Next();
}

template <class T>
void ReadValue(Reader& r, T& v) {
  if constexpr (AdapterRead<T>) {
    Adapter<T>::Read(r, v);
    return;
  } else {
    if (r.Kind() == TokenKind::kNull) {
      r.Next();
      if constexpr (IsOptional<T>::value) {
        v.reset();
      } else if constexpr (std::is_same_v<T, RawJSON>) {
        RawAccess::Text(v).clear();
      } else if constexpr (!Record<T> && !JSONUnmarshaler<T> && !TextUnmarshaler<T> &&
                           (Sequence<T> || MapLike<T>)) {
        v.clear();
      }
      return;
    }
    if constexpr (std::is_same_v<T, bool>) {
      if (r.Kind() == TokenKind::kTrue || r.Kind() == TokenKind::kFalse) {
        v = r.Kind() == TokenKind::kTrue;
        r.Next();
      } else {
        r.Mismatch("bool");
      }
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> x = static_cast<std::underlying_type_t<T>>(v);
      ReadInteger(r, x);
      v = static_cast<T>(x);
    } else if constexpr (Integer<T>) {
      ReadInteger(r, v);
    } else if constexpr (std::is_same_v<T, double>) {
      double x = 0;
      if (r.Kind() != TokenKind::kNumber || !ParseFloatText(r.Text(), x)) {
        r.Mismatch("float64");
        return;
      }
      v = x;
      r.Next();
    } else if constexpr (std::is_same_v<T, float>) {
      float x = 0;
      if (r.Kind() != TokenKind::kNumber || !ParseFloat32Text(r.Text(), x)) {
        r.Mismatch("float32");
        return;
      }
      v = x;
      r.Next();
    } else if constexpr (String<T>) {
      if (r.Kind() != TokenKind::kString) {
        r.Mismatch("string");
        return;
      }
      v.assign(r.Text());
      r.Next();
    } else if constexpr (std::is_same_v<T, RawJSON>) {
      std::string& text = RawAccess::Text(v);
      text.clear();
      r.AppendRaw(text);
    } else if constexpr (Record<T>) {
      if (r.Kind() != TokenKind::kObjectBegin) {
        r.Mismatch("object");
        return;
      }
      const FieldTable& table = TableOf<T>();
      size_t hint = 0;
      r.Next();
      while (r.Kind() == TokenKind::kKey) {
        const FieldEntry* e = table.Find(r.Text(), hint);
        r.Next();
        if (!e) {
          r.Skip();
          continue;
        }
        r.PushKey(e->key);
        e->read(r, &v, e->spec);
        r.PopKey();
      }
      r.Next();
    } else if constexpr (JSONUnmarshaler<T>) {
      if (r.Kind() == TokenKind::kNumber) {
        // The common case, a number, needs no copy.
        if (errors::Error err = v.UnmarshalJSON(r.Text())) r.SetError(std::move(err));
        r.Next();
        return;
      }
      std::string raw;
      r.AppendRaw(raw);
      if (errors::Error err = v.UnmarshalJSON(raw)) r.SetError(std::move(err));
    } else if constexpr (TextUnmarshaler<T>) {
      if (r.Kind() != TokenKind::kString) {
        r.Mismatch("string");
        return;
      }
      if (errors::Error err = v.UnmarshalText(r.Text())) r.SetError(std::move(err));
      r.Next();
    } else if constexpr (IsOptional<T>::value) {
      if (!v) v.emplace();
      detail::ReadValue(r, *v);
    } else if constexpr (Bytes<T> || Sequence<T>) {
      if constexpr (Bytes<T>) {
        if (r.Kind() == TokenKind::kString) {
          std::vector<uint8_t> bytes;
          if (errors::Error err = DecodeBase64(r.Text(), bytes)) {
            r.SetError(std::move(err));
          } else {
            v = std::move(bytes);
          }
          r.Next();
          return;
        }
      }
      if (r.Kind() != TokenKind::kArrayBegin) {
        r.Mismatch(TypeName<T>());
        return;
      }
      v.clear();
      r.Next();
      while (r.Kind() != TokenKind::kArrayEnd) {
        typename T::value_type item{};
        detail::ReadValue(r, item);
        v.push_back(std::move(item));
      }
      r.Next();
    } else if constexpr (MapLike<T>) {
      ReadMap(r, v);
    } else {
      static_assert(Record<T>,
                    "json: no JSON reading for this type (for the model's value "
                    "types include model/records/codec.h)");
    }
  }
}

}  // namespace detail

// ---- Marshal and Unmarshal ------------------------------------------------------

// Appends the JSON of v to out. On failure (a float without JSON form, a
// value whose own writer fails) out is left as it was.
template <class T>
errors::Error AppendMarshal(std::string& out, const T& v) {
  const size_t start = out.size();
  Writer w{out, nullptr};
  detail::WriteValue(w, v);
  if (w.err) out.resize(start);
  return std::move(w.err);
}

// The JSON of v.
template <class T>
errors::Result<std::string> Marshal(const T& v) {
  std::string out;
  errors::Error err = AppendMarshal(out, v);
  return {std::move(out), std::move(err)};
}

// Reads the JSON value in data into v (see the top of this file). A syntax
// error leaves v unchanged; after a value that does not fit, the rest is
// still read and the first fault returned.
template <class T>
errors::Error Unmarshal(std::string_view data, T& v) {
  Reader r;
  if (errors::Error err = r.Parse(data)) return err;
  detail::ReadValue(r, v);
  return r.Error();
}

// Reads the current value of r into v: for adapters and own readers that
// hold values of other types.
template <class T>
void ReadValue(Reader& r, T& v) {
  detail::ReadValue(r, v);
}

// Writes v: for adapters and own writers that hold values of other types.
template <class T>
void WriteValue(Writer& w, const T& v) {
  detail::WriteValue(w, v);
}

template <class T>
errors::Result<RawJSON> RawJSON::From(const T& v) {
  RawJSON raw;
  errors::Error err = AppendMarshal(raw.text_, v);
  return {std::move(raw), std::move(err)};
}

template <class T>
errors::Error RawJSON::To(T& v) const {
  return Unmarshal(IsAbsent() ? std::string_view("null") : std::string_view(text_), v);
}

}  // namespace omnix::json
