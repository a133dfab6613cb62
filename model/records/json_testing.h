// Test helpers for the JSON forms of records: a table of record types, each
// with its JSON when every member is set and when none is, checked for the
// order of keys, the members left out, round trips and keys read without
// regard to case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/codec.h"

namespace omnix::model::testing {

template <class T>
std::string MustMarshal(const T& v) {
  auto [s, err] = json::Marshal(v);
  EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
  return s;
}

// One record type with its JSON when every member is set and when none is.
struct RecordCase {
  std::string name;
  std::string full;   // every member set, as written
  std::string empty;  // a default record, as written
  // Reads a text into a default record and writes it again.
  std::function<std::string(std::string_view)> reWrite;
  // Writes a default record.
  std::function<std::string()> writeEmpty;
  // Whether the keys in full are all member names: map keys and kept JSON
  // are data, which changing the case would change.
  bool keysAreMembers = true;
};

template <class T>
RecordCase Case(std::string name, std::string full, std::string empty, bool keysAreMembers = true) {
  return RecordCase{std::move(name),
                    std::move(full),
                    std::move(empty),
                    [](std::string_view text) {
                      T v;
                      const errors::Error err = json::Unmarshal(text, v);
                      EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
                      return MustMarshal(v);
                    },
                    [] { return MustMarshal(T{}); },
                    keysAreMembers};
}

// text with every object key (a quoted text followed by a colon) mapped
// through `to`, byte by byte.
inline std::string Recase(const std::string& text, int (*to)(int)) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '"') continue;
    size_t j = i + 1;
    while (j < out.size() && out[j] != '"') j += out[j] == '\\' ? 2 : 1;
    if (j + 1 < out.size() && out[j + 1] == ':') {
      for (size_t k = i + 1; k < j; ++k) {
        out[k] = static_cast<char>(to(static_cast<unsigned char>(out[k])));
      }
    }
    i = j;
  }
  return out;
}

// Every record writes its keys in member order, leaves out only the empty
// OmitEmpty members, reads back what it wrote, and reads keys in any case.
inline void ExpectJsonForms(const std::vector<RecordCase>& cases) {
  for (const RecordCase& c : cases) {
    EXPECT_EQ(c.writeEmpty(), c.empty) << c.name;
    EXPECT_EQ(c.reWrite(c.full), c.full) << c.name;
    EXPECT_EQ(c.reWrite(c.empty), c.empty) << c.name;
    if (!c.keysAreMembers) continue;
    EXPECT_EQ(c.reWrite(Recase(c.full, ::tolower)), c.full) << c.name << " in lower case";
    EXPECT_EQ(c.reWrite(Recase(c.full, ::toupper)), c.full) << c.name << " in upper case";
  }
}

}  // namespace omnix::model::testing
