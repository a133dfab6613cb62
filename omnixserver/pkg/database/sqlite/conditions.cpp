#include "omnixserver/pkg/database/sqlite/conditions.h"

#include <string>
#include <utility>
#include <vector>

#include "lib/json/codec.h"

namespace omnix::sqlite {

namespace {

// The subquery that turns one bound JSON array into rows.
constexpr std::string_view kJSONList = " IN (SELECT value FROM json_each(?))";

// The JSON array of the values. Marshalling numbers and texts cannot fail.
template <class T>
std::string JSONArray(const std::vector<T>& values) {
  if (values.empty()) return "[]";  // the codec writes an empty list as null
  return json::Marshal(values).value;
}

Condition JSONListCondition(std::string_view column, std::string json) {
  Condition c;
  c.text.reserve(column.size() + kJSONList.size());
  c.text += column;
  c.text += kJSONList;
  c.args.emplace_back(std::move(json));
  return c;
}

// The bytes of s in upper-case hex digits, as SQLite's hex() writes them.
std::string UpperHex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2);
  for (const unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0f];
  }
  return out;
}

}  // namespace

// ---- Conditions ----------------------------------------------------------------

void Conditions::Add(Condition c) {
  texts_.push_back(std::move(c.text));
  for (auto& a : c.args) args_.push_back(std::move(a));
}

void Conditions::Add(std::string text, std::initializer_list<Arg> args) {
  texts_.push_back(std::move(text));
  args_.insert(args_.end(), args.begin(), args.end());
}

std::string Conditions::Text() const {
  std::string out;
  for (size_t i = 0; i < texts_.size(); ++i) {
    if (i > 0) out += " AND ";
    out += texts_[i];
  }
  return out;
}

void Conditions::AppendWhere(std::string& sql) const {
  if (texts_.empty()) return;
  sql += " WHERE ";
  sql += Text();
}

Condition intsToWhereClause(std::string_view column, std::span<const int64_t> ints) {
  if (ints.empty()) return {"1=1", {}};
  return IntsIn(column, ints);
}

Condition bytesToWhereClause(std::string_view column, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {"1=1", {}};
  const std::vector<int64_t> ints(bytes.begin(), bytes.end());
  return IntsIn(column, ints);
}

Condition IntsIn(std::string_view column, std::span<const int64_t> ints) {
  return JSONListCondition(column, JSONArray(std::vector<int64_t>(ints.begin(), ints.end())));
}

Condition TextsIn(std::string_view column, std::span<const std::string> texts) {
  if (texts.size() > kMaxInlineTexts) {
    std::vector<std::string> hex;
    hex.reserve(texts.size());
    for (const auto& t : texts) hex.push_back(UpperHex(t));
    return JSONListCondition("hex(" + std::string(column) + ")", JSONArray(hex));
  }
  Condition c;
  c.text = std::string(column) + " IN (";
  for (size_t i = 0; i < texts.size(); ++i) c.text += i == 0 ? "?" : ", ?";
  c.text += ")";
  c.args.assign(texts.begin(), texts.end());
  return c;
}

}  // namespace omnix::sqlite
