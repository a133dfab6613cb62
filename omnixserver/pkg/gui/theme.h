// The window's theme: the built-in light theme with a lighter background
// and smaller sizes.
#pragma once

#include <cstdint>
#include <string_view>

#include "omnixserver/pkg/gui/widgets/widgets.h"

namespace omnix::gui {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

enum class Variant { Light, Dark };

class OmnixTheme final : public widgets::Theme {
 public:
  // The size of the name; 0 for a name the theme does not set (the
  // toolkit's own then holds).
  float Size(std::string_view name) const override;
  // "background" in the light variant is 251/251/251; every other colour
  // is the toolkit's: nothing (false) from here.
  bool Color(std::string_view name, Variant v, gui::Color& out) const;
};

}  // namespace omnix::gui
