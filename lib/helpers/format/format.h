// printf-style texts with the verbs of the whole system.
//
//   std::string s = helpers::Sprintf("%q has %d entries (%v)", name, n, err);
//
// The verbs and flags behave as in Go's fmt, because stored texts, log lines
// and messages of the system were written against those rules:
//
//   %v %+v %#v  the value in its default form
//   %s %q       text, quoted text (Quote; %+q ASCII only, %#q backquoted)
//   %d %b %o %O %x %X %c %U   integers (%x %X also hex of texts and bytes)
//   %e %E %f %F %g %G         floating point
//   %t          bool
//   %T          the type's name
//   %p          a pointer's address
//   %%          a percent sign
//   flags '-' '+' '#' '0' ' ', width and precision (also '*'), argument
//   indexes %[n]d.
//
// A verb that does not fit its argument, a missing or a superfluous argument
// is written into the text in Go's forms ("%!d(string=hi)", "%!d(MISSING)",
// "%!(EXTRA int=3)") instead of failing.
//
// Arguments: bool, char (a character), all other integer types and enums,
// floats, texts (std::string, std::string_view, char pointers and arrays),
// ranges such as std::vector, std::array and std::span ("[a b c]", the verb
// applied to each element), map-like ranges ("map[k:v k2:v2]"), pointers and
// nullptr. Other types take part through one of these customization points,
// tried in this order:
//   - a member  std::string Format(char verb, std::string_view flags, int width) const
//     which writes the value for any verb itself (flags holds the flag
//     characters, width is -1 when none is given);
//   - a member  Error() const, String() const or ToString() const returning a
//     text, which is then formatted as a text;
//   - a free function  std::string FormatValue(const T&)  found by ADL.
// Raw and smart pointers to such types format the pointee, "<nil>" when null;
// so an errors::Error prints its text.
//
// The header stays light on purpose: every argument is erased into a small
// Arg and the work happens in one non-template function.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace omnix::helpers {

// s as a double-quoted literal with Go's escapes: \a \b \f \n \r \t \v \\ \",
// other non-printable characters as \xhh, \uhhhh or \Uhhhhhhhh, bytes that are
// not valid UTF-8 as \xhh; printable non-ASCII characters stay as they are.
std::string Quote(std::string_view s);

namespace format_internal {

// The formatting state of one call; defined in format.cpp.
class Printer;

enum class ArgKind : uint8_t {
  kNil,        // nullptr, a null pointer to a text-giving type
  kBool,       // b
  kInt,        // i
  kUint,       // u
  kChar,       // i: a character (char), printed as such by %v and %s
  kFloat,      // f, bits tells float (32) from double (64)
  kString,     // s
  kBytes,      // s: a contiguous range of bytes
  kPointer,    // p
  kText,       // obj + text: a value that gives its own text
  kFormatter,  // obj + formatter: a value that formats itself per verb
  kList,       // obj + visit: elements via PrintElement
  kMap,        // obj + visit: entries via PrintEntry
};

// One argument, erased. Holds references only: it must not outlive the call.
struct Arg {
  ArgKind kind = ArgKind::kNil;
  uint8_t bits = 64;                     // width of the float type (32 or 64)
  std::string (*type_name)() = nullptr;  // the type's name for %T and error forms
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
    const void* p;
  };
  std::string_view s;         // kString, kBytes
  const void* obj = nullptr;  // kText, kFormatter, kList, kMap
  // kText: the value's own text.
  std::string (*text)(const void* obj) = nullptr;
  // kFormatter: the value written for a verb, its flags and width (-1: none).
  std::string (*formatter)(const void* obj, char verb, std::string_view flags, int width) = nullptr;
  // kList, kMap: hands each element or entry to PrintElement or PrintEntry.
  void (*visit)(Printer& p, const void* obj) = nullptr;

  Arg() : i(0) {}
};

// Called by the visit function of a list for each element, of a map for each entry.
void PrintElement(Printer& p, const Arg& elem);
void PrintEntry(Printer& p, const Arg& key, const Arg& value);

// The name of a type outside the built-in ones: demangled, "omnix::" dropped,
// "::" written as "." (so omnix::decimal::Decimal is "decimal.Decimal").
std::string DemangledName(const std::type_info& t);

// The parts one after the other.
std::string Joined(std::initializer_list<std::string_view> parts);

// The core: the format filled with the n erased arguments.
std::string Format(std::string_view format, const Arg* args, size_t n);

template <class T>
concept SelfFormatter = requires(const T& t, char verb, std::string_view flags, int width) {
  { t.Format(verb, flags, width) } -> std::convertible_to<std::string>;
};
template <class T>
concept HasError = requires(const T& t) {
  { t.Error() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasString = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasToString = requires(const T& t) {
  { t.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasFormatValue = requires(const T& t) {
  { FormatValue(t) } -> std::convertible_to<std::string>;
};
template <class T>
concept TextGiver = HasError<T> || HasString<T> || HasToString<T> || HasFormatValue<T>;
template <class T>
concept Custom = SelfFormatter<T> || TextGiver<T>;

// Smart pointers are recognised by their shape (element_type and get()), so
// that this header need not include <memory>.
template <class T>
struct PointeeOf {
  using type = void;
};
template <class T>
struct PointeeOf<T*> {
  using type = T;
};
template <class T>
requires requires(const T& p) {
  typename T::element_type;
  { p.get() } -> std::convertible_to<const typename T::element_type*>;
}
struct PointeeOf<T> {
  using type = typename T::element_type;
};
template <class T>
using Pointee = std::remove_cv_t<typename PointeeOf<std::remove_cv_t<T>>::type>;

template <class T>
concept CharType = std::same_as<T, char>;
template <class T>
concept TextLike =
    std::convertible_to<const T&, std::string_view> && !std::is_pointer_v<T> && !std::is_array_v<T>;
template <class T>
concept Range = std::is_array_v<T> || requires(const T& t) {
  t.begin();
  t.end();
};
template <class T>
concept MapLike = Range<T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};
// Maps without an order of their own (hash maps) are printed sorted by key.
template <class T>
concept UnorderedMap = MapLike<T> && !requires {
  typename T::key_compare;
};
template <class T>
concept ByteRange = requires(const T& t) {
  { t.data() } -> std::convertible_to<const uint8_t*>;
  { t.size() } -> std::convertible_to<size_t>;
}
|| requires(const T& t) {
  { t.data() } -> std::convertible_to<const std::byte*>;
  { t.size() } -> std::convertible_to<size_t>;
};
template <class T>
using ElementOf = std::remove_cvref_t<decltype(*std::declval<const T&>().begin())>;

// Sorts n entries with the given order (used for hash maps).
void SortEntries(const void** entries, size_t n, bool (*less)(const void* a, const void* b));

template <class T>
std::string TypeName();

template <class T>
std::string CustomText(const void* obj) {
  const T& v = *static_cast<const T*>(obj);
  if constexpr (HasError<T>) {
    return std::string(v.Error());
  } else if constexpr (HasString<T>) {
    return std::string(v.String());
  } else if constexpr (HasToString<T>) {
    return std::string(v.ToString());
  } else {
    return std::string(FormatValue(v));
  }
}

template <class T>
std::string CustomFormat(const void* obj, char verb, std::string_view flags, int width) {
  return std::string(static_cast<const T*>(obj)->Format(verb, flags, width));
}

template <class T>
Arg MakeArg(const T& v);

template <class T>
void VisitList(Printer& p, const void* obj) {
  for (const auto& e : *static_cast<const T*>(obj)) PrintElement(p, MakeArg(e));
}

template <class T>
void VisitMap(Printer& p, const void* obj) {
  const T& m = *static_cast<const T*>(obj);
  if constexpr (UnorderedMap<T>) {
    using Entry = typename T::value_type;
    std::vector<const void*> entries;
    entries.reserve(m.size());
    for (const auto& e : m) entries.push_back(&e);
    SortEntries(entries.data(), entries.size(), [](const void* a, const void* b) {
      return static_cast<const Entry*>(a)->first < static_cast<const Entry*>(b)->first;
    });
    for (const void* e : entries) {
      const Entry& entry = *static_cast<const Entry*>(e);
      PrintEntry(p, MakeArg(entry.first), MakeArg(entry.second));
    }
  } else {
    for (const auto& [k, v] : m) PrintEntry(p, MakeArg(k), MakeArg(v));
  }
}

template <class T>
Arg MakeArg(const T& v) {
  Arg a;
  a.type_name = &TypeName<T>;
  if constexpr (Custom<T>) {
    a.obj = &v;
    if constexpr (SelfFormatter<T>) {
      a.kind = ArgKind::kFormatter;
      a.formatter = &CustomFormat<T>;
    } else {
      a.kind = ArgKind::kText;
      a.text = &CustomText<T>;
    }
  } else if constexpr (!std::is_void_v<Pointee<T>> && Custom<Pointee<T>>) {
    if (v == nullptr) return a;  // kNil
    a = MakeArg(*v);
    a.type_name = &TypeName<T>;
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return a;
  } else if constexpr (std::is_same_v<T, bool>) {
    a.kind = ArgKind::kBool;
    a.b = v;
  } else if constexpr (CharType<T>) {
    a.kind = ArgKind::kChar;
    a.i = static_cast<unsigned char>(v);
  } else if constexpr (std::is_enum_v<T>) {
    a = MakeArg(static_cast<std::underlying_type_t<T>>(v));
    a.type_name = &TypeName<T>;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    a.kind = ArgKind::kInt;
    a.i = v;
  } else if constexpr (std::is_integral_v<T>) {
    a.kind = ArgKind::kUint;
    a.u = v;
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = ArgKind::kFloat;
    a.f = static_cast<double>(v);
    a.bits = sizeof(T) == sizeof(float) ? 32 : 64;
  } else if constexpr (std::is_array_v<T> && CharType<std::remove_cv_t<std::remove_extent_t<T>>>) {
    a.kind = ArgKind::kString;
    // Up to the first NUL, and never beyond the array.
    const char* nul = std::char_traits<char>::find(v, std::extent_v<T>, '\0');
    a.s = std::string_view(v, nul != nullptr ? nul - v : std::extent_v<T>);
  } else if constexpr (std::is_pointer_v<T> &&
                       CharType<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    if (v == nullptr) return a;
    a.kind = ArgKind::kString;
    a.s = std::string_view(v);
  } else if constexpr (TextLike<T>) {
    a.kind = ArgKind::kString;
    a.s = std::string_view(v);
  } else if constexpr (ByteRange<T>) {
    a.kind = ArgKind::kBytes;
    a.s = std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
  } else if constexpr (MapLike<T>) {
    a.kind = ArgKind::kMap;
    a.obj = &v;
    a.visit = &VisitMap<T>;
  } else if constexpr (Range<T>) {
    a.kind = ArgKind::kList;
    a.obj = &v;
    a.visit = &VisitList<T>;
  } else if constexpr (std::is_pointer_v<T>) {
    a.kind = ArgKind::kPointer;
    a.p = reinterpret_cast<const void*>(v);
  } else if constexpr (!std::is_void_v<Pointee<T>>) {
    a.kind = ArgKind::kPointer;
    a.p = v.get();
  } else {
    static_assert(sizeof(T) == 0,
                  "helpers::Sprintf: give the type a String(), ToString(), Error() or Format() "
                  "member or an ADL FormatValue function");
  }
  return a;
}

template <class T>
std::string TypeName() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<U, char>) {
    return "char";
  } else if constexpr (std::is_enum_v<U> || Custom<U>) {
    return DemangledName(typeid(U));
  } else if constexpr (std::is_integral_v<U>) {
    std::string n = std::is_signed_v<U> ? "int" : "uint";
    if constexpr (!std::is_same_v<U, int> && !std::is_same_v<U, unsigned>) {
      n += std::to_string(sizeof(U) * 8);
    }
    return n;
  } else if constexpr (std::is_floating_point_v<U>) {
    return sizeof(U) == sizeof(float) ? "float32" : "float64";
  } else if constexpr ((std::is_array_v<U> &&
                        CharType<std::remove_cv_t<std::remove_extent_t<U>>>) ||
                       TextLike<U> ||
                       (std::is_pointer_v<U> &&
                        CharType<std::remove_cv_t<std::remove_pointer_t<U>>>)) {
    return "string";
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return "<nil>";
  } else if constexpr (!std::is_void_v<Pointee<U>>) {
    return Joined({"*", TypeName<Pointee<U>>()});
  } else if constexpr (std::is_pointer_v<U>) {
    return Joined({"*", DemangledName(typeid(std::remove_pointer_t<U>))});
  } else if constexpr (MapLike<U>) {
    return Joined(
        {"map[", TypeName<typename U::key_type>(), "]", TypeName<typename U::mapped_type>()});
  } else if constexpr (Range<U>) {
    if constexpr (std::is_array_v<U>) {
      return Joined({"[]", TypeName<std::remove_extent_t<U>>()});
    } else {
      return Joined({"[]", TypeName<ElementOf<U>>()});
    }
  } else {
    return DemangledName(typeid(U));
  }
}

}  // namespace format_internal

// The format filled with the arguments (see the top of this file).
template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return format_internal::Format(format, nullptr, 0);
  } else {
    const format_internal::Arg erased[] = {format_internal::MakeArg(args)...};
    return format_internal::Format(format, erased, sizeof...(Args));
  }
}

}  // namespace omnix::helpers
