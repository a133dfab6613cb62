#include "lib/hxweb/httpio/httpio.h"

#include <algorithm>
#include <cctype>

namespace omnix::httpio {

bool EqualFold(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string HeaderMap::Get(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (EqualFold(k, name)) return v;
  }
  return "";
}

bool HeaderMap::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& f) { return EqualFold(f.first, name); });
}

std::vector<std::string> HeaderMap::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_) {
    if (EqualFold(k, name)) out.push_back(v);
  }
  return out;
}

void HeaderMap::Set(std::string_view name, std::string_view value) {
  Del(name);
  Add(name, value);
}

void HeaderMap::Add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void HeaderMap::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return EqualFold(f.first, name); });
}

std::string_view HTTPRequest::Path() const {
  std::string_view t = Target;
  return t.substr(0, t.find('?'));
}

std::string_view HTTPRequest::RawQuery() const {
  size_t q = Target.find('?');
  return q == std::string::npos ? std::string_view() : std::string_view(Target).substr(q + 1);
}

void HTTPRequest::SetPath(std::string_view path) {
  std::string rest(Target.substr(Path().size()));
  Target = std::string(path) + rest;
}

std::string Params::ByName(std::string_view name) const {
  for (const auto& [k, v] : p_) {
    if (k == name) return v;
  }
  return "";
}

bool MatchPattern(std::string_view pattern, std::string_view path,
                  std::vector<std::pair<std::string, std::string>>* params) {
  std::vector<std::pair<std::string, std::string>> found;
  size_t pi = 0, xi = 0;
  while (pi < pattern.size()) {
    if (pattern[pi] == '*') {
      // The catch-all takes the rest of the path with the "/" before it.
      if (xi == 0 || path[xi - 1] != '/') return false;
      found.emplace_back(std::string(pattern.substr(pi + 1)), "/" + std::string(path.substr(xi)));
      xi = path.size();
      pi = pattern.size();
      break;
    }
    if (pattern[pi] == ':') {
      size_t pe = pattern.find('/', pi);
      if (pe == std::string_view::npos) pe = pattern.size();
      size_t xe = path.find('/', xi);
      if (xe == std::string_view::npos) xe = path.size();
      if (xe == xi) return false;
      found.emplace_back(std::string(pattern.substr(pi + 1, pe - pi - 1)),
                         std::string(path.substr(xi, xe - xi)));
      pi = pe;
      xi = xe;
      continue;
    }
    if (xi >= path.size() || pattern[pi] != path[xi]) return false;
    ++pi;
    ++xi;
  }
  if (xi != path.size()) return false;
  if (params) *params = std::move(found);
  return true;
}

}  // namespace omnix::httpio
