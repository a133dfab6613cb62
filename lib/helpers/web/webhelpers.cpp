#include "lib/helpers/web/webhelpers.h"

#include <unordered_set>

#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "model/date/date.h"

namespace omnix::helpers {
namespace {

bool IsFileNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ' ' || c == '_' || c == '.' || c == '(' || c == ')';
}

}  // namespace

std::string FormatDateRange(const date::Date& d1, const date::Date& d2_in,
                            std::string_view dateLayout) {
  const date::Date d2 = d2_in.IsZero() ? d1 : d2_in;
  if (d1.Equal(d2)) return d1.Format(dateLayout);
  if (d1.Year() == d2.Year() && dateLayout == kDayMonthYearLayout) {
    std::string out = d1.Format(d1.Month() == d2.Month() ? "02." : "02.01.");
    out += d2.Sub(d1) > 1 ? '-' : '/';
    out += d2.Format(dateLayout);
    return out;
  }
  return d1.Format(dateLayout) + "-" + d2.Format(dateLayout);
}

bool IsEmailValidList(std::string_view s) {
  size_t start = 0;
  while (true) {
    const size_t semi = s.find(';', start);
    const std::string_view piece =
        TrimSpace(s.substr(start, semi == std::string_view::npos ? s.npos : semi - start));
    if (piece.empty() || !IsEmailValid(piece)) return false;
    if (semi == std::string_view::npos) return true;
    start = semi + 1;
  }
}

std::string ValidFileName(std::string_view source) {
  std::string out;
  for (const char c : RemoveAccents(source)) {
    if (IsFileNameChar(c)) out += c;
  }
  return out;
}

std::vector<int64_t> IntersectInt(std::span<const int64_t> a1, std::span<const int64_t> a2) {
  std::vector<int64_t> out;
  if (a2.empty()) return out;
  const std::unordered_set<int64_t> in2(a2.begin(), a2.end());
  for (const int64_t v : a1) {
    if (in2.contains(v)) out.push_back(v);
  }
  return out;
}

}  // namespace omnix::helpers
