#include "omnixserver/pkg/events/command/settings.h"

#include <utility>

#include "lib/helpers/unicode.h"
#include "model/date/date.h"
#include "model/variant/convert.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::command {

namespace {

// The value of a grouped read: an unset setting reads as the empty text.
helpers::JSONValue itemValue(const variant::Variant& v) {
  if (v.IsEmpty()) return std::string();
  return v;
}

// The value text converted to the kind of cur (see SaveSettingExt).
variant::Variant likeCurrent(const variant::Variant& cur, std::string_view value) {
  switch (variant::GetType(cur)) {
    case variant::TypeRBool:
      return variant::RBool(variant::TextToBool(value));
    case variant::TypeRInt:
      return variant::RInt(variant::TextToInt(value));
    case variant::TypeRFloat:
      return variant::RFloat(variant::TextToFloat64(value));
    case variant::TypeRDecimal:
      return variant::RDecimal(variant::TextToDecimal(value));
    case variant::TypeRDateTime:
      return variant::RDateTime(variant::TextToDateTime(value));
    case variant::TypeRDate: {
      date::Date d = variant::TextToDate(value);
      if (d.IsZero()) d = date::ZeroDateVB;
      return variant::RawRDate(d);
    }
    default:
      return variant::RString(value);
  }
}

}  // namespace

void Settings::announce(const job::OmnixJob& jb) {
  sync_.WriteJob(true, jb, []() -> errors::Error { return nullptr; });
}

errors::Result<helpers::MapSlice> Settings::GetSettings(const std::vector<std::string>& names,
                                                        std::string_view mode) {
  std::string m = helpers::ToLower(mode);
  if (m == "result") return ResultSettingsJSON(names);
  if (m == "contest") return ContestSettingsJSON(names);
  return SettingsJSON(names);
}

errors::Result<variant::Variant> Settings::GetSetting(std::string_view name, int64_t contestID,
                                                      int64_t resultID) {
  return e_.Settings->GetValueExt(name, resultID, contestID);
}

errors::Error Settings::SaveSettings(const std::vector<SettingToSave>& items,
                                     const job::OmnixJob& jb) {
  bool changed = false;
  for (const SettingToSave& it : items) {
    auto [ch, err] = e_.Settings->SaveValue(it.Name, it.Value, it.Result, it.Contest);
    if (err) return err;
    changed = changed || ch;
  }
  if (changed) announce(jb);
  return nullptr;
}

errors::Result<bool> Settings::SaveSettingExt(std::string_view name, std::string_view value,
                                              int64_t contestID, int64_t resultID,
                                              std::string_view stype) {
  std::string t = helpers::ToLower(stype);
  variant::Variant v;
  if (t == "date") {
    v = variant::RDateTime(variant::TextToDateTime(value));
  } else if (t == "string") {
    v = variant::RString(value);
  } else if (t == "boolean") {
    v = variant::RBool(variant::TextToBool(value));
  } else if (t == "currency") {
    v = variant::RDecimal(variant::TextToDecimal(value));
  } else {
    auto [cur, err] = e_.Settings->GetValueExt(name, resultID, contestID);
    if (err) return {false, err};
    v = likeCurrent(cur, value);
  }
  return e_.Settings->SaveValue(name, v, resultID, contestID);
}

errors::Error Settings::SaveSetting(std::string_view name, int64_t contestID, int64_t resultID,
                                    std::string_view stype, std::string_view value,
                                    const job::OmnixJob& jb) {
  auto [changed, err] = SaveSettingExt(name, value, contestID, resultID, stype);
  if (changed) announce(jb);
  return err;
}

errors::Error Settings::DeleteSetting(std::string_view name, int64_t contestID, int64_t resultID,
                                      const job::OmnixJob& jb) {
  errors::Error err = e_.Settings->Delete(name, resultID, contestID);
  if (!err) announce(jb);
  return err;
}

errors::Result<std::vector<std::string>> Settings::ExternalSettingsVersionIDs() {
  return e_.Settings->ExternalSettingsVersionIDs();
}

errors::Result<std::vector<std::string>> Settings::SettingNamesByPrefix(std::string_view prefix) {
  return e_.Settings->NamesByPrefix(prefix);
}

errors::Result<helpers::MapSlice> Settings::SettingsJSON(const std::vector<std::string>& names) {
  helpers::MapSlice out = helpers::NewMapSlice(names.size());
  for (const std::string& n : names) {
    if (n.empty()) continue;
    auto [v, err] = e_.Settings->GetValueExt(n, 0, 0);
    if (err) return {std::move(out), err};
    out.Append(n, itemValue(v));
  }
  return {std::move(out), nullptr};
}

errors::Result<helpers::MapSlice> Settings::perOwner(const std::vector<std::string>& names,
                                                     const std::vector<int64_t>& ids,
                                                     bool byResult) {
  helpers::MapSlice out = helpers::NewMapSlice(names.size() * (ids.size() + 1));
  auto read = [&](std::string_view name, int64_t id) {
    return byResult ? e_.Settings->GetValueExt(name, id, 0) : e_.Settings->GetValueExt(name, 0, id);
  };
  for (const std::string& n : names) {
    if (n.empty()) continue;
    size_t slash = n.find('/');
    if (slash == std::string::npos) {
      for (int64_t id : ids) {
        auto [v, err] = read(n, id);
        if (err) return {std::move(out), err};
        out.Append(n + "/" + std::to_string(id), itemValue(v));
      }
      continue;
    }
    std::string_view rest = std::string_view(n).substr(slash + 1);
    rest = rest.substr(0, rest.find('/'));
    auto [v, err] = read(std::string_view(n).substr(0, slash), variant::TextToInt(rest));
    if (err) return {std::move(out), err};
    out.Append(n, itemValue(v));
  }
  return {std::move(out), nullptr};
}

errors::Result<helpers::MapSlice> Settings::ContestSettingsJSON(
    const std::vector<std::string>& names) {
  auto [ids, err] = e_.Contests->ExistingIDs();
  if (err) return {helpers::MapSlice{}, err};
  return perOwner(names, ids, false);
}

errors::Result<helpers::MapSlice> Settings::ResultSettingsJSON(
    const std::vector<std::string>& names) {
  auto [ids, err] = e_.Results->GetIDs(false);
  if (err) return {helpers::MapSlice{}, err};
  return perOwner(names, ids, true);
}

}  // namespace omnix::command
