#include "hxws/pkg/event/simpleapi/simpleapi.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

#include "lib/json/codec.h"
#include "model/variant/variant.h"

namespace omnix::simpleapi {

namespace {

using Items = std::vector<model::SimpleAPIItem>;

// Where the key first stands in the stored text, -1 when nowhere (a key
// written with escapes); the object forms are ordered by it, which is the
// order of the document.
ptrdiff_t firstPosition(std::string_view text, const std::string& key) {
  size_t pos = text.find(key);
  return pos == std::string_view::npos ? -1 : static_cast<ptrdiff_t>(pos);
}

void sortByDocument(std::string_view text, Items& items) {
  std::vector<std::pair<ptrdiff_t, model::SimpleAPIItem>> keyed;
  keyed.reserve(items.size());
  for (auto& it : items) keyed.emplace_back(firstPosition(text, it.Key), std::move(it));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [pos, it] : keyed) items.push_back(std::move(it));
}

}  // namespace

errors::Result<Items> parseSimpleAPISettings(std::string_view text) {
  Items items;
  if (!json::Unmarshal(text, items)) return {std::move(items), nullptr};

  std::map<std::string, std::vector<std::string>> older;
  if (!json::Unmarshal(text, older)) {
    Items out;
    for (auto& [key, texts] : older) {
      if (texts.size() < 2) continue;
      model::SimpleAPIItem it;
      it.Key = key;
      it.URL = std::move(texts[0]);
      it.Label = std::move(texts[1]);
      it.Disabled = texts.size() > 2 && texts[2] == "1";
      out.push_back(std::move(it));
    }
    sortByDocument(text, out);
    return {std::move(out), nullptr};
  }

  std::map<std::string, std::string> oldest;
  if (errors::Error err = json::Unmarshal(text, oldest)) return {{}, err};
  Items out;
  for (auto& [key, url] : oldest) {
    model::SimpleAPIItem it;
    it.Key = key;
    it.URL = std::move(url);
    out.push_back(std::move(it));
  }
  sortByDocument(text, out);
  return {std::move(out), nullptr};
}

errors::Result<Items> Command::Get() {
  auto [value, err] = ses_->Settings()->GetValue(std::string(kSettingName));
  if (err) return {{}, err};
  const std::string text = variant::ToString(value);
  if (text.empty()) return {{}, nullptr};
  return parseSimpleAPISettings(text);
}

errors::Result<Found> Command::GetOne(std::string_view key) {
  auto [items, err] = Get();
  if (err) return {{}, err};
  for (auto& it : items) {
    if (it.Key == key) return {Found{std::move(it), true}, nullptr};
  }
  return {Found{}, nullptr};
}

errors::Error Command::SaveAll(const Items& items) {
  auto [text, err] = json::Marshal(items);
  if (err) return err;
  return ses_->Settings()->SaveValue(std::string(kSettingName), variant::RString(text));
}

errors::Error Command::Save(const Items& items) {
  auto [stored, err] = Get();
  if (err) return err;
  Items out;
  for (auto& it : stored) {
    bool replaced = std::any_of(items.begin(), items.end(),
                                [&](const model::SimpleAPIItem& n) { return n.Key == it.Key; });
    if (!replaced) out.push_back(std::move(it));
  }
  out.insert(out.end(), items.begin(), items.end());
  return SaveAll(out);
}

errors::Error Command::Delete(std::string_view key) {
  auto [stored, err] = Get();
  if (err) return err;
  Items out;
  for (auto& it : stored) {
    if (it.Key != key) out.push_back(std::move(it));
  }
  return SaveAll(out);
}

std::string CreateURL(const model::SimpleAPIItem& item, std::string_view eventID,
                      std::string_view sessionID, std::string_view rawQuery) {
  std::string url = "/_";
  url += eventID;
  url += "/api/";
  url += item.URL;
  if (!rawQuery.empty()) {
    url += url.find('?') != std::string::npos ? '&' : '?';
    url += rawQuery;
  }
  url += url.find('?') != std::string::npos ? '&' : '?';
  url += "pw=0";
  if (!sessionID.empty()) {
    url += '_';
    url += sessionID;
  }
  return url;
}

}  // namespace omnix::simpleapi
