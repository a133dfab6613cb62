#include "omnixbase/omnixclient/chipfile.h"

#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "lib/helpers/unicode.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// The pieces of text between the separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t at = text.find(sep);
    if (at == std::string_view::npos) {
      out.push_back(text);
      return out;
    }
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + sep.size());
  }
}

}  // namespace

ChipFile::ChipFile(std::shared_ptr<omnixconn::OmnixConn> omnix, std::shared_ptr<cache::Cache> cache)
    : omnix_(std::move(omnix)), cache_(std::move(cache)) {}

errors::Error ChipFile::refresh() {
  if (cache_->ModJobIDSettings() == itemsMID_.load()) return nullptr;
  std::unique_lock lock(itemsMux_);
  // The counter is read again: another task may have read the file while
  // this one waited, and a counter read before the wait must not replace
  // the newer one that task stored.
  const int64_t mid = cache_->ModJobIDSettings();
  if (mid == itemsMID_.load()) return nullptr;

  auto [settings, serr] = omnix_->SettingsGetSettings({"ChipFileSearchTransponder"});
  if (serr) return serr;
  auto it = settings.find("ChipFileSearchTransponder");
  modeSearchTransponder_ = it != settings.end() && it->second.toBool();

  auto [text, err] = ReadAnswerText(omnix_->Exec("chipfile/get", ""));
  if (err) return err;

  auto items = std::make_shared<std::vector<model::ChipFileEntry>>();
  std::unordered_map<std::string, std::string> tToI;
  std::unordered_map<std::string, std::string> iToT;
  for (std::string_view line : split(text, kLineBreak)) {
    const std::vector<std::string_view> parts = split(line, ";");
    if (parts.size() != 2) continue;
    model::ChipFileEntry e{std::string(parts[0]), std::string(parts[1])};
    tToI.insert_or_assign(helpers::ToUpper(e.Vodiruvizad), e.Identification);
    auto [slot, fresh] = iToT.try_emplace(helpers::ToUpper(e.Identification), e.Vodiruvizad);
    if (!fresh) slot->second.append(";").append(e.Vodiruvizad);
    items->push_back(std::move(e));
  }
  items_ = std::move(items);
  cacheTtoI_ = std::move(tToI);
  cacheItoT_ = std::move(iToT);
  itemsMID_ = mid;
  return nullptr;
}

errors::Result<int64_t> ChipFile::Count() {
  if (errors::Error err = refresh()) return {0, std::move(err)};
  std::shared_lock lock(itemsMux_);
  return {static_cast<int64_t>(items_->size()), nullptr};
}

errors::Result<std::shared_ptr<const std::vector<model::ChipFileEntry>>> ChipFile::Get() {
  if (errors::Error err = refresh()) return {nullptr, std::move(err)};
  std::shared_lock lock(itemsMux_);
  return {items_, nullptr};
}

errors::Result<ChipFileMatch> ChipFile::lookUp(
    const std::unordered_map<std::string, std::string> ChipFile::*table, const std::string& key) {
  if (errors::Error err = refresh()) return {{}, std::move(err)};
  const std::string upper = helpers::ToUpper(key);
  std::shared_lock lock(itemsMux_);
  const auto& m = this->*table;
  auto it = m.find(upper);
  if (it == m.end()) return {{}, nullptr};
  return {{it->second, true}, nullptr};
}

errors::Result<ChipFileMatch> ChipFile::GetIdentification(const std::string& transponder) {
  return lookUp(&ChipFile::cacheTtoI_, transponder);
}

errors::Result<ChipFileMatch> ChipFile::GetTransponder(const std::string& identification) {
  return lookUp(&ChipFile::cacheItoT_, identification);
}

errors::Result<bool> ChipFile::ModeSearchTransponder() {
  if (errors::Error err = refresh()) return {false, std::move(err)};
  std::shared_lock lock(itemsMux_);
  return {modeSearchTransponder_, nullptr};
}

errors::Error ChipFile::Save(const std::vector<model::ChipFileEntry>& entries) {
  // Held for the whole job, so that a refresh waits for the save in progress.
  std::shared_lock lock(itemsMux_);
  std::string body;
  for (const model::ChipFileEntry& e : entries) {
    if (!body.empty()) body.append(kLineBreak);
    body.append(e.Vodiruvizad).append(";").append(e.Identification);
  }
  return CheckAnswer(omnix_->Exec("chipfile/save", body));
}

}  // namespace omnix::omnixclient
