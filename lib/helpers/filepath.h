// Lexical path handling with '/' as separator: cleaning, joining, and the
// check that a path taken from outside input stays below the folder it is
// joined to. Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace omnix::helpers {

// The shortest path naming the same place, by lexical rules alone: repeated
// separators collapse, "." elements vanish, ".." removes the element before it
// (at the root it vanishes; in a relative path with nothing before it stays),
// and a trailing separator goes. The empty path gives ".".
std::string CleanPath(std::string_view p);

// dir and name joined by one separator and cleaned; empty parts are left out,
// and two empty parts give the empty path.
std::string JoinPath(std::string_view dir, std::string_view name);

// Whether p, joined to a folder, names something inside that folder: not
// empty, not absolute, and not climbing above its start with ".." once
// cleaned ("a/../b" is local, "a/../../b" is not).
bool IsLocalPath(std::string_view p);

}  // namespace omnix::helpers
