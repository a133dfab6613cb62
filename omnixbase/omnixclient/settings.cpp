#include "omnixbase/omnixclient/settings.h"

#include <tuple>
#include <utility>

#include "lib/helpers/query.h"
#include "lib/json/codec.h"
#include "model/records/codec.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {

constexpr std::string_view kSettingCategory = "SETTING";
constexpr std::string_view kNamesCategory = "SNP";

// One value as settings/savesettings takes it.
struct setting {
  std::string Name;        // the setting's name
  variant::Variant Value;  // its value

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &setting::Name), json::Field("Value", &setting::Value)};
  }
};

}  // namespace

Settings::Settings(std::shared_ptr<omnixconn::OmnixConn> omnix, std::shared_ptr<cache::Cache> cache)
    : omnix_(std::move(omnix)), cache_(std::move(cache)) {}

errors::Result<variant::VariantMap> Settings::Get(const std::vector<std::string>& names) {
  const int64_t mid = cache_->ModJobIDSettings();
  variant::VariantMap result;
  std::vector<std::string> toLoad;
  for (const std::string& name : names) {
    auto hit = cache_->Get<variant::Variant>(kSettingCategory, name, mid);
    // An empty cached value is asked for again: the setting may have been
    // stored meanwhile under the same counter.
    if (hit && !hit->IsEmpty()) {
      result.insert_or_assign(name, *hit);
    } else {
      toLoad.push_back(name);
    }
  }
  if (toLoad.empty()) return {std::move(result), nullptr};
  auto [loaded, err] = omnix_->SettingsGetSettings(toLoad);
  if (err) return {{}, std::move(err)};
  for (auto& [name, value] : loaded) {
    cache_->Add<variant::Variant>(kSettingCategory, name,
                                  std::make_shared<const variant::Variant>(value), mid);
    result.insert_or_assign(name, std::move(value));
  }
  return {std::move(result), nullptr};
}

errors::Result<variant::Variant> Settings::GetValue(const std::string& name) {
  // A hit answers without building a table; a miss goes the way of Get.
  const int64_t mid = cache_->ModJobIDSettings();
  auto hit = cache_->Get<variant::Variant>(kSettingCategory, name, mid);
  if (hit && !hit->IsEmpty()) return {*hit, nullptr};
  auto [values, err] = Get({name});
  if (err) return {{}, std::move(err)};
  auto it = values.find(name);
  if (it == values.end()) return {{}, errors::New("setting unexpectedly not in map")};
  return {std::move(it->second), nullptr};
}

errors::Error Settings::Save(const variant::VariantMap& values) {
  std::vector<setting> list;
  list.reserve(values.size());
  for (const auto& [name, value] : values) list.push_back({name, value});
  auto [body, err] = json::Marshal(list);
  if (err) return err;
  return CheckAnswer(omnix_->Exec("settings/savesettings", body));
}

errors::Error Settings::SaveValue(const std::string& name, const variant::Variant& value) {
  variant::VariantMap one;
  one.emplace(name, value);
  return Save(one);
}

errors::Error Settings::Delete(const std::string& name) {
  return CheckAnswer(omnix_->Exec("settings/deletesetting?name=" + helpers::QueryEscape(name), ""));
}

errors::Result<std::shared_ptr<const std::vector<std::string>>> Settings::NamesByPrefix(
    const std::string& prefix) {
  const int64_t mid = cache_->ModJobIDSettings();
  if (auto hit = cache_->Get<std::vector<std::string>>(kNamesCategory, prefix, mid)) {
    return {std::move(hit), nullptr};
  }
  auto [names, err] = DecodeAnswer<std::vector<std::string>>(
      omnix_->Exec("settings/SettingNamesByPrefix?prefix=" + helpers::QueryEscape(prefix), ""));
  if (err) return {nullptr, std::move(err)};
  auto shared = std::make_shared<const std::vector<std::string>>(std::move(names));
  cache_->Add<std::vector<std::string>>(kNamesCategory, prefix, shared, mid);
  return {std::move(shared), nullptr};
}

}  // namespace omnix::omnixclient
