#include "lib/helpers/general/in_range.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/helpers/strconv.h"
#include "lib/helpers/strconv_float.h"
#include "lib/helpers/unicode.h"
#include "model/decimal/decimal.h"

namespace omnix::helpers {
namespace {

// The dashes that stand for a hyphen-minus in a range.
constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kEmDash = "\u2014";

// A numeric reading of an item: the single value, or both ends of a range.
// Unset where the part does not read in that kind.
template <class T>
struct Bounds {
  bool isRange = false;   // two or more parts
  std::optional<T> from;  // the single value, or the lower end
  std::optional<T> to;    // the upper end of a range

  bool Contains(const T& n) const {
    if (!isRange) return from && *from == n;
    return from && to && *from <= n && n <= *to;
  }
};

std::optional<int64_t> ReadInt(std::string_view s) {
  auto [v, err] = ParseInt(s, 10, 64);
  if (err) return std::nullopt;
  return v;
}

std::optional<double> ReadFloat(std::string_view s) { return TryParseFloat(s); }

std::optional<decimal::Decimal> ReadDecimal(std::string_view s) {
  auto [d, err] = decimal::Decimal::FromString(s);
  if (err) return std::nullopt;
  return d;
}

// The first two parts of an item split at hyphen-minus signs (dashes
// replaced first), trimmed; count is the number of parts.
struct Parts {
  std::string first;   // the single value or the lower end
  std::string second;  // the upper end; empty for a single value
  size_t count = 0;    // parts the item has
};

Parts SplitItem(std::string_view item) {
  std::string text;
  text.reserve(item.size());
  for (size_t i = 0; i < item.size();) {
    const std::string_view rest = item.substr(i);
    if (rest.starts_with(kEnDash) || rest.starts_with(kEmDash)) {
      text.push_back('-');
      i += kEnDash.size();  // both dashes take three bytes
    } else {
      text.push_back(item[i++]);
    }
  }
  Parts p;
  const size_t hyphen = text.find('-');
  p.first = TrimSpace(std::string_view(text).substr(0, hyphen));
  if (hyphen == std::string::npos) {
    p.count = 1;
    return p;
  }
  const size_t next = text.find('-', hyphen + 1);
  p.second = TrimSpace(std::string_view(text).substr(hyphen + 1, next - hyphen - 1));
  p.count = 2;
  return p;
}

template <class T, class Read>
Bounds<T> ReadBounds(const Parts& p, Read read) {
  Bounds<T> b;
  b.isRange = p.count >= 2;
  b.from = read(p.first);
  if (b.isRange) b.to = read(p.second);
  return b;
}

// One item of an expression, read in every kind a row may ask for.
struct Item {
  std::string text;                   // upper-cased and trimmed, for text values
  Bounds<int64_t> ints;               // for integer values
  Bounds<double> floats;              // for float values
  Bounds<decimal::Decimal> decimals;  // for decimal values
};

// The items of an expression as the column test compares them.
std::vector<Item> Prepare(std::string_view r) {
  std::string upper = ToUpper(r);
  for (char& c : upper) {
    if (c == ',') c = ';';
  }
  std::vector<Item> items;
  for (size_t pos = 0; pos <= upper.size();) {
    size_t semi = upper.find(';', pos);
    if (semi == std::string::npos) semi = upper.size();
    Item item;
    item.text = TrimSpace(std::string_view(upper).substr(pos, semi - pos));
    const Parts parts = SplitItem(item.text);
    item.ints = ReadBounds<int64_t>(parts, ReadInt);
    item.floats = ReadBounds<double>(parts, ReadFloat);
    item.decimals = ReadBounds<decimal::Decimal>(parts, ReadDecimal);
    items.push_back(std::move(item));
    pos = semi + 1;
  }
  return items;
}

bool Matches(const variant::Variant& v, const std::vector<Item>& items) {
  switch (v.getType()) {
    case variant::TypeEmpty:
      return false;
    case variant::TypeRInt:
      for (const Item& item : items) {
        if (item.ints.Contains(v.AsInt())) return true;
      }
      return false;
    case variant::TypeRFloat:
      for (const Item& item : items) {
        if (item.floats.Contains(v.AsFloat64())) return true;
      }
      return false;
    case variant::TypeRDecimal:
      for (const Item& item : items) {
        if (item.decimals.Contains(v.AsDecimal())) return true;
      }
      return false;
    default: {
      const std::string text = ToUpper(v.toString());
      for (const Item& item : items) {
        if (item.text == text) return true;
      }
      return false;
    }
  }
}

}  // namespace

bool InRangeNumber(int64_t n, std::string_view r) {
  for (size_t pos = 0; pos <= r.size();) {
    size_t sep = r.find_first_of(";,", pos);
    if (sep == std::string_view::npos) sep = r.size();
    const Parts parts = SplitItem(r.substr(pos, sep - pos));
    if (ReadBounds<int64_t>(parts, ReadInt).Contains(n)) return true;
    pos = sep + 1;
  }
  return false;
}

bool InRangeVariant(const variant::Variant& n, std::string_view r) {
  return InRangeVariantMulti(variant::VariantList{n}, variant::StringList{std::string(r)})[0];
}

variant::BoolList InRangeVariantMulti(const variant::RList& n, const variant::StringList& p1) {
  const size_t rows = n.size();
  if (p1.size() < rows) {
    throw std::out_of_range("InRangeVariantMulti: " + std::to_string(p1.size()) +
                            " range expressions for " + std::to_string(rows) + " values");
  }
  variant::BoolList out = variant::NewBoolList(rows);
  std::vector<Item> items;
  const std::string* prepared = nullptr;  // the expression items was made from
  for (size_t i = 0; i < rows; ++i) {
    if (!prepared || *prepared != p1[i]) {
      items = Prepare(p1[i]);
      prepared = &p1[i];
    }
    out[i] = Matches(n.Item(static_cast<int64_t>(i)), items);
  }
  return out;
}

}  // namespace omnix::helpers
