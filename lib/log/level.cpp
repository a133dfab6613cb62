#include "lib/log/level.h"

#include <array>
#include <string>

namespace omnix::log {

namespace {
constexpr std::array<std::string_view, 7> kLevelTexts = {"trace", "debug", "info", "warn",
                                                         "error", "fatal", "panic"};
}  // namespace

Level LevelFromString(std::string_view text) {
  // Only ASCII letters can match a level name, so lowering ASCII is enough.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (size_t i = 0; i < kLevelTexts.size(); ++i) {
    if (lower == kLevelTexts[i]) return static_cast<Level>(static_cast<int>(i) + TraceLevel);
  }
  return TraceLevel;
}

std::string_view LevelText(Level level) {
  const int i = static_cast<int>(level) - TraceLevel;
  if (i < 0 || i >= static_cast<int>(kLevelTexts.size())) return {};
  return kLevelTexts[static_cast<size_t>(i)];
}

}  // namespace omnix::log
