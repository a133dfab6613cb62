#include "omnixserver/pkg/gui/theme.h"

#include <array>
#include <utility>

namespace omnix::gui {

namespace {

constexpr std::array<std::pair<std::string_view, float>, 15> kSizes{{
    {"text", 11},
    {"padding", 0},
    {"scrollBar", 12},
    {"scrollBarSmall", 3},
    {"scrollBarRadius", 3},
    {"separator", 1},
    {"helperText", 9},
    {"iconInline", 18},
    {"inputBorder", 1},
    {"inputRadius", 4},
    {"headingText", 21},
    {"subHeadingText", 15},
    {"lineSpacing", 4},
    {"innerPadding", 4},
    {"selectionRadius", 3},
}};

}  // namespace

float OmnixTheme::Size(std::string_view name) const {
  for (const auto& [n, v] : kSizes) {
    if (n == name) return v;
  }
  return 0;
}

bool OmnixTheme::Color(std::string_view name, Variant v, gui::Color& out) const {
  if (name == "background" && v == Variant::Light) {
    out = {251, 251, 251, 255};
    return true;
  }
  return false;
}

}  // namespace omnix::gui
