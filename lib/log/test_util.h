// Helpers shared by the log library's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace omnix::log::testutil {

// Whether s has the record time layout 2024-05-01T10:00:00.250000+02:00.
inline bool IsRecordTime(std::string_view s) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00.000000+00:00";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char want = kShape[i];
    if (want == '0'   ? (s[i] < '0' || s[i] > '9')
        : want == '+' ? (s[i] != '+' && s[i] != '-')
                      : s[i] != want) {
      return false;
    }
  }
  return true;
}

// The record with its timestamp replaced by TS (when it has the record
// layout) and its stack text by STACK.
inline std::string Norm(std::string rec) {
  constexpr std::string_view kTime = "\"log_timestamp\":\"";
  if (size_t at = rec.find(kTime); at != std::string::npos) {
    const size_t b = at + kTime.size();
    const size_t e = rec.find('"', b);
    if (e != std::string::npos && IsRecordTime(std::string_view(rec).substr(b, e - b))) {
      rec.replace(b, e - b, "TS");
    }
  }
  constexpr std::string_view kStack = "\"stack\":\"Stack:\\n    > ";
  if (size_t at = rec.find(kStack); at != std::string::npos) {
    const size_t b = at + 9;  // after "stack":"
    size_t e = b;
    while (e < rec.size() && rec[e] != '"') e += rec[e] == '\\' ? 2 : 1;
    rec.replace(b, e - b, "STACK");
  }
  return rec;
}

inline std::vector<std::string> Norm(const std::vector<std::string>& recs) {
  std::vector<std::string> out;
  for (const auto& r : recs) out.push_back(Norm(r));
  return out;
}

}  // namespace omnix::log::testutil
