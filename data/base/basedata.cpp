#include "data/base/basedata.h"

#include <vector>

namespace omnix::basedata {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string Address::Format() const {
  std::vector<std::string> lines;
  if (!Company.empty()) lines.push_back(Company);
  if (!FirstName.empty() || (!LastName.empty() && LastName != Company)) {
    lines.push_back(Trimmed(FirstName + " " + LastName));
  }
  lines.push_back(Street);
  if (!State.empty()) {
    lines.push_back(City + ", " + State + " " + ZIP);
  } else {
    lines.push_back(ZIP + " " + City);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

void Address::TrimSpace() {
  for (std::string* s :
       {&Company, &FirstName, &LastName, &Street, &Street2, &ZIP, &State, &City, &VATID, &EORI}) {
    *s = Trimmed(*s);
  }
}

}  // namespace omnix::basedata
