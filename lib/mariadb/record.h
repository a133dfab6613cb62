// How a record maps to the columns of a table.
//
// A record type is described once with Boost.Describe:
//
//   struct CacheItem {
//     std::string EventID;  // ...
//     int64_t ModJobID = 0; // ...
//   };
//   BOOST_DESCRIBE_STRUCT(CacheItem, (), (EventID, ModJobID))
//
// Its columns are its described members in declaration order:
//   - a member's column is its column tag when it has one, else its name;
//   - a member tagged "-" is left out;
//   - a tag ending in ",nested" marks a member that is itself a described
//     record: its columns are named by the part of the tag before ",nested"
//     followed directly by the inner member's column (one level deep);
//   - the top-level member named exactly "ID" is the row key.
// Tags are given, where any are needed, by specialising ColumnTags:
//
//   template <> struct mariadb::ColumnTags<Rec> {
//     static constexpr std::pair<std::string_view, std::string_view> tags[] = {
//         {"Internal", "-"}, {"Address", "Addr,nested"}};
//   };
//
// Members may be std::string, integers, bool, Bytes or date::Time.
#pragma once

#include <array>
#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "lib/mariadb/value.h"

namespace omnix::mariadb {

// Column tags of a record type, by member name; none by default.
template <class T>
struct ColumnTags {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 0> tags{};
};

// One column of a record: its name, the member it is read from and written
// to, and whether it is the row key.
struct Column {
  std::string name;       // column name
  std::string fieldName;  // the member's own name (the inner one for nested records)
  bool isID = false;      // the top-level member "ID"
  std::function<Value(const void* rec)> get;                   // the member as a parameter
  std::function<errors::Error(void* rec, const Cell& c)> set;  // reads a cell into the member
};

namespace detail {

errors::Error ConvertCell(const Cell& c, std::string& v);
errors::Error ConvertCell(const Cell& c, int64_t& v);
errors::Error ConvertCell(const Cell& c, bool& v);
errors::Error ConvertCell(const Cell& c, Bytes& v);
errors::Error ConvertCell(const Cell& c, date::Time& v);

template <class M>
Value ToValue(const M& v) {
  if constexpr (std::is_same_v<M, bool>) {
    return int64_t{v ? 1 : 0};
  } else if constexpr (std::is_integral_v<M>) {
    return static_cast<int64_t>(v);
  } else {
    return v;
  }
}

template <class M>
errors::Error FromCell(const Cell& c, M& v) {
  if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool> && !std::is_same_v<M, int64_t>) {
    int64_t x = 0;
    if (errors::Error err = ConvertCell(c, x)) return err;
    v = static_cast<M>(x);
    return nullptr;
  } else {
    return ConvertCell(c, v);
  }
}

template <class T>
std::string_view TagOf(std::string_view member) {
  for (const auto& [name, tag] : ColumnTags<T>::tags) {
    if (name == member) return tag;
  }
  return {};
}

template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

template <class T, class Outer>
void AddColumns(std::vector<Column>& out, std::string_view prefix, int depth,
                std::function<const void*(const void*)> in, std::function<void*(void*)> inMut) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  boost::mp11::mp_for_each<Members>([&](auto D) {
    using M = std::remove_cvref_t<decltype(std::declval<T&>().*D.pointer)>;
    const std::string_view member = D.name;
    const std::string_view tag = TagOf<T>(member);
    if (tag == "-") return;
    constexpr std::string_view kNested = ",nested";
    if (tag.ends_with(kNested)) {
      if constexpr (Described<M>) {
        if (depth == 0) {
          const std::string innerPrefix(tag.substr(0, tag.size() - kNested.size()));
          auto p = D.pointer;
          AddColumns<M, Outer>(
              out, innerPrefix, depth + 1,
              [in, p](const void* r) -> const void* { return &(static_cast<const T*>(in(r))->*p); },
              [inMut, p](void* r) -> void* { return &(static_cast<T*>(inMut(r))->*p); });
          return;
        }
      }
    }
    if constexpr (!Described<M>) {
      auto p = D.pointer;
      Column c;
      c.name = std::string(prefix) + std::string(tag.empty() ? member : tag);
      c.fieldName = std::string(member);
      c.isID = depth == 0 && member == "ID";
      c.get = [in, p](const void* r) { return ToValue(static_cast<const T*>(in(r))->*p); };
      c.set = [inMut, p](void* r, const Cell& cell) {
        return FromCell(cell, static_cast<T*>(inMut(r))->*p);
      };
      out.push_back(std::move(c));
    }
  });
}

}  // namespace detail

// The columns of T in record order, built once.
template <class T>
const std::vector<Column>& ColumnsOf() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> out;
    detail::AddColumns<T, T>(
        out, "", 0, [](const void* r) { return r; }, [](void* r) { return r; });
    return out;
  }();
  return columns;
}

}  // namespace omnix::mariadb
