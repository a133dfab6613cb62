// One tab of an event website: when it is active and whether the website's
// menu shows it. The event portal builds and shows tabs; the tab's own
// settings travel as JSON the portal's tab kinds read.
#pragma once

#include <string>
#include <tuple>

#include "lib/json/codec.h"
#include "model/datetime/datetime.h"
#include "model/records/codec.h"

namespace omnix::website {

struct Tab {
  std::string Label;               // label shown in the menu
  std::string URLName;             // name of the tab in the website's address
  bool Enabled = false;            // the tab is switched on
  bool ShowInMenu = false;         // menu visibility when ShowInMenu2 names no rule
  std::string ShowInMenu2;         // menu rule: "always", "never", "whenactive", or anything else
  datetime::DateTime ActiveFrom;   // start of the active frame; zero: no start
  datetime::DateTime ActiveUntil;  // end of the active frame; zero: no end
  std::string Type;                // kind of tab (the portal's tab kinds)
  json::RawJSON Config;            // the kind's settings, kept unparsed; empty is written null

  // Whether t lies within the active frame; both bounds belong to it.
  bool IsWithinActiveTimeFrame(const datetime::DateTime& t) const;
  // ShowInMenu2 "always" true, "never" false, "whenactive" the frame at t
  // (exact spelling, case included); anything else ShowInMenu.
  bool IsVisibleInMenu(const datetime::DateTime& t) const;

  static constexpr auto JsonFields() {
    using T = Tab;
    return std::tuple{json::Field("Label", &T::Label),
                      json::Field("URLName", &T::URLName),
                      json::Field("Enabled", &T::Enabled),
                      json::Field("ShowInMenu", &T::ShowInMenu),
                      json::Field("ShowInMenu2", &T::ShowInMenu2),
                      json::Field("ActiveFrom", &T::ActiveFrom),
                      json::Field("ActiveUntil", &T::ActiveUntil),
                      json::Field("Type", &T::Type),
                      json::Field("Config", &T::Config)};
  }
};

}  // namespace omnix::website
