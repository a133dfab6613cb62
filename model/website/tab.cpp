#include "model/website/tab.h"

namespace omnix::website {

bool Tab::IsWithinActiveTimeFrame(const datetime::DateTime& t) const {
  if (!ActiveFrom.IsZero() && t.Before(ActiveFrom)) return false;
  if (!ActiveUntil.IsZero() && t.After(ActiveUntil)) return false;
  return true;
}

bool Tab::IsVisibleInMenu(const datetime::DateTime& t) const {
  if (ShowInMenu2 == "always") return true;
  if (ShowInMenu2 == "never") return false;
  if (ShowInMenu2 == "whenactive") return IsWithinActiveTimeFrame(t);
  return ShowInMenu;
}

}  // namespace omnix::website
