#include "omnixserver/pkg/events/engine/forbidden_bibs.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::engine {
namespace {

// The whole trimmed text as a decimal integer.
bool readInt(std::string_view s, int64_t& out) {
  s = helpers::TrimSpace(s);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// The bibs of one item (a bib or a range) appended to out.
void parseItem(std::string_view item, std::vector<int64_t>& out) {
  const size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    int64_t bib = 0;
    if (readInt(item, bib)) out.push_back(bib);
    return;
  }
  std::string_view second = item.substr(dash + 1);
  second = second.substr(0, second.find('-'));  // parts after the second are ignored
  int64_t from = 0;
  int64_t to = 0;
  if (!readInt(item.substr(0, dash), from) || !readInt(second, to)) return;
  if (from > to) return;
  // Compared as a difference that cannot overflow: both are non-negative.
  if (to - from >= kMaxForbiddenRange) {
    log::Warn().Msg("forbidden bib range " + std::to_string(from) + "-" + std::to_string(to) +
                    " is too large and is ignored");
    return;
  }
  for (int64_t b = from; b <= to; ++b) out.push_back(b);
}

}  // namespace

std::vector<int64_t> ParseForbiddenBibs(std::string_view text) {
  std::vector<int64_t> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(",;\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    parseItem(text.substr(start, end - start), out);
    start = end + 1;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

ForbiddenBibs::ForbiddenBibs(std::shared_ptr<Settings> settings) : settings_(std::move(settings)) {}

void ForbiddenBibs::fillMap() {
  if (isLoaded_.load()) return;
  std::unique_lock lock(localMux_);
  if (isLoaded_.load()) return;
  items_.clear();
  // A change heard while the setting is read leaves the set unloaded, so
  // that the next use reads the new value.
  const uint64_t generation = generation_.load();
  const std::string text = settings_->GetValueNoError(kSettingForbiddenBibs).toString();
  for (int64_t bib : ParseForbiddenBibs(text)) items_.insert(bib);
  isLoaded_.store(generation_.load() == generation);
}

bool ForbiddenBibs::IsForbidden(int64_t bib) {
  fillMap();
  std::shared_lock lock(localMux_);
  return items_.contains(bib);
}

std::vector<int64_t> ForbiddenBibs::Get() {
  fillMap();
  std::vector<int64_t> out;
  {
    std::shared_lock lock(localMux_);
    out.assign(items_.begin(), items_.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void ForbiddenBibs::UnsetForbiddenBibs(std::vector<bool>& list) {
  fillMap();
  std::shared_lock lock(localMux_);
  if (list.size() <= items_.size()) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] && items_.contains(static_cast<int64_t>(i))) list[i] = false;
    }
    return;
  }
  for (int64_t bib : items_) {
    if (bib >= 0 && static_cast<uint64_t>(bib) < list.size())
      list[static_cast<size_t>(bib)] = false;
  }
}

errors::Error ForbiddenBibs::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID == 0 && nameUpper == "FORBIDDENBIBS") {
    generation_.fetch_add(1);
    isLoaded_.store(false);
  }
  return nullptr;
}

std::shared_ptr<ForbiddenBibs> NewForbiddenBibs(std::shared_ptr<Settings> settings,
                                                dependencies::Dependencies* deps) {
  auto f = std::make_shared<ForbiddenBibs>(std::move(settings));
  if (deps != nullptr) deps->Listeners().AddSettingChangedListener(f);
  return f;
}

}  // namespace omnix::engine
