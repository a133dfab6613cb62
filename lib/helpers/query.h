// The standard form encoding of URL queries, as every client of the system
// writes them: keys in ascending byte order, unreserved bytes as they are, a
// blank as "+", every other byte as %XX, pairs joined by "&".
//
//   EncodeQuery({{"filter", "a b"}, {"contest", "3"}})  // "contest=3&filter=a+b"
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace omnix::helpers {

// Appends the encoding of one key or value.
void AppendQueryEscaped(std::string& out, std::string_view s);

// The encoding of one key or value.
std::string QueryEscape(std::string_view s);

// The pairs encoded in the map's order, which is ascending by key; empty for
// no pairs.
std::string EncodeQuery(const std::map<std::string, std::string>& values);

}  // namespace omnix::helpers
