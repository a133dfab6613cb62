#include "lib/json/codec.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "lib/helpers/strconv_float.h"
#include "lib/helpers/unicode.h"

namespace omnix::json {

namespace detail {

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool EqualAsciiFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + ('a' - 'A'));
    if (x != y) return false;
  }
  return true;
}

bool FoldEqual(std::string_view a, std::string_view b) {
  // Two ASCII texts are equal under simple folding exactly when they are
  // equal ignoring ASCII case; only other texts need the Unicode tables.
  return IsAscii(a) && IsAscii(b) ? EqualAsciiFold(a, b) : helpers::EqualFold(a, b);
}

}  // namespace

const FieldEntry* FieldTable::Find(std::string_view key, size_t& hint) const {
  const size_t n = entries.size();
  if (hint < n && entries[hint].key == key) return &entries[hint++];
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].key == key) {
      hint = i + 1;
      return &entries[i];
    }
  }
  // When no two keys fold alike, at most one entry can match, so the search
  // may start where keys in writing order would be; otherwise the first
  // entry that matches must win.
  const size_t start = foldUnique && hint < n ? hint : 0;
  for (size_t j = 0; j < n; ++j) {
    const size_t i = start + j < n ? start + j : start + j - n;
    if (FoldEqual(entries[i].key, key)) {
      hint = i + 1;
      return &entries[i];
    }
  }
  return nullptr;
}

void FinishTable(FieldTable& table) {
  std::vector<FieldEntry> kept;
  kept.reserve(table.entries.size());
  for (const FieldEntry& e : table.entries) {
    int minDepth = INT_MAX;
    int atMin = 0;  // entries with this key at the least depth
    for (const FieldEntry& o : table.entries) {
      if (o.key != e.key) continue;
      if (o.depth < minDepth) {
        minDepth = o.depth;
        atMin = 1;
      } else if (o.depth == minDepth) {
        ++atMin;
      }
    }
    if (e.depth == minDepth && atMin == 1) kept.push_back(e);
  }
  table.foldUnique = true;
  for (size_t i = 0; i < kept.size(); ++i) {
    for (size_t j = i + 1; j < kept.size(); ++j) {
      if (FoldEqual(kept[i].key, kept[j].key)) table.foldUnique = false;
    }
  }
  for (FieldEntry& e : kept) {
    e.quotedKey.clear();
    AppendString(e.quotedKey, e.key);
    e.quotedKey.push_back(':');
  }
  table.entries = std::move(kept);
}

bool ParseFloatText(std::string_view text, double& out) {
  // The parser has checked the syntax, so only the range can fail here.
  const std::optional<double> f = helpers::TryParseFloat(text);
  if (!f) return false;
  out = *f;
  return true;
}

bool ParseFloat32Text(std::string_view text, float& out) {
  float f = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
  if (ec == std::errc::result_out_of_range) {
    // Too small a value reads as 0 with its sign; too large does not fit.
    double d = 0;
    if (!ParseFloatText(text, d) || std::fabs(d) >= 1) return false;
    out = std::signbit(d) ? -0.0f : 0.0f;
    return true;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = f;
  return true;
}

}  // namespace detail

errors::Result<RawJSON> RawJSON::Parse(std::string_view text) {
  Reader r;
  if (errors::Error err = r.Parse(text)) return {RawJSON(), std::move(err)};
  RawJSON raw;
  if (r.Kind() != TokenKind::kNull) r.AppendRaw(raw.text_);
  return {std::move(raw), nullptr};
}

}  // namespace omnix::json
