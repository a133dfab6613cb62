#include "omnixserver/pkg/events/memdb/settings/settings.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"
#include "omnixserver/pkg/events/memdb/settings/setting/setting.h"

namespace omnix::settings {

namespace {

// Idle times after which ReduceMem drops a loaded value from memory, by the
// value's size: the larger the value, the sooner it goes.
constexpr size_t kReduceMinLen = 100;           // shorter values always stay
constexpr size_t kReduceHugeLen = 1024 * 1024;  // above this: kReduceHugeIdle
constexpr int32_t kReduceHugeIdle = 300;        // seconds
constexpr int32_t kReduceLongIdle = 600;        // seconds, above kMaxLoadedValueLen
constexpr int32_t kReduceShortIdle = 1800;      // seconds, everything else

int64_t newVersionID() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int64_t> dist(1, kMaxVersionID);
  return dist(rng);
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

settingIndex createKey(std::string_view name, int64_t resultID, int64_t contestID) {
  settingIndex key{helpers::ToUpper(name), 0};
  if (resultID > 0) {
    key.foreignID = -resultID;
  } else if (contestID > 0) {
    key.foreignID = contestID;
  }
  return key;
}

Settings::Settings(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  map_ = std::make_unique<SettingsMap>([this] { return loader(); },
                                       [](const SettingPtr& s) -> settingIndex {
                                         if (!s) return {};
                                         return {helpers::ToUpper(s->data.Name), s->data.ForeignID};
                                       },
                                       std::chrono::nanoseconds::zero());
}

errors::Result<std::shared_ptr<Settings>> NewSettings(std::shared_ptr<database::Connection> db,
                                                      std::shared_ptr<gen::LogAugmentor> la) {
  auto s = std::make_shared<Settings>(std::move(db), std::move(la));
  auto [guid, err] = s->db_->SettingLoad(kFileGUID, 0);
  if (err) {
    if (!database::SettingNotFound(err)) return {nullptr, err};
    return {std::move(s), nullptr};
  }
  {
    std::lock_guard lock(s->eventIDMux_);
    s->eventID_ = guid.Value;
  }
  s->la_->SetEventID(guid.Value);
  return {std::move(s), nullptr};
}

errors::Result<std::vector<SettingPtr>> Settings::loader() {
  return gen::LoadTable(
      *la_, gen::LoadLines{.things = "settings"}, [this] { return db_->SettingsLoad(); },
      [](dbmodel::Setting&& row) {
        // Long values stay in the event file until somebody reads them.
        const bool loaded = row.Value.size() <= kMaxLoadedValueLen;
        if (!loaded) std::string().swap(row.Value);
        return std::make_shared<Setting>(std::move(row), loaded, locked::getNow());
      });
}

// ---- Reading -----------------------------------------------------------------------

errors::Result<variant::Variant> Settings::GetValue(std::string_view name) {
  return GetValueExt(name, 0, 0);
}

variant::Variant Settings::GetValueNoError(std::string_view name) {
  auto [v, err] = GetValueExt(name, 0, 0);
  if (err) {
    log::Err(err, "error getting setting value for " + std::string(name), *la_);
    return {};
  }
  return v;
}

errors::Result<variant::Variant> Settings::GetValueExt(std::string_view name, int64_t resultID,
                                                       int64_t contestID) {
  if (helpers::EqualFold(name, kUTCOffset)) return {variant::RInt(UTCOffset()), nullptr};
  const settingIndex key = createKey(name, resultID, contestID);
  lookup l = getAndLoadSetting(key);
  if (l.err) return {{}, l.err};
  if (!l.found) return {{}, nullptr};
  return getValue(l.value);
}

Settings::lookup Settings::getAndLoadSetting(const settingIndex& key) {
  lookup out;
  SettingPtr stale;            // the not-loaded entry found, if any
  dbmodel::Setting staleData;  // its record as seen under the shared lock
  errors::Error err = map_->Read([&](const auto& r) -> errors::Error {
    auto [entry, ok] = r.GetByPK(key);
    if (!ok) return nullptr;
    out.found = true;
    if (entry->isLoaded) {
      entry->lastUse.store(locked::getNow(), std::memory_order_relaxed);
      out.value = {entry->data.Type, entry->data.Value};
    } else {
      stale = entry;
      staleData = entry->data;
    }
    return nullptr;
  });
  if (err) return {{}, false, err};
  if (!stale) return out;

  // The value was left in the event file: read it outside the lock.
  auto [row, rerr] = db_->SettingLoad(staleData.Name, staleData.ForeignID);
  if (rerr) return {{}, true, rerr};
  auto fresh = std::make_shared<Setting>(row, true, locked::getNow());
  out.value = {row.Type, row.Value};
  map_->Write([&](auto& w) -> errors::Error {
    // A save that came in meanwhile wrote a newer value to the file and into
    // the held entry; putting the older row in its place would lose it. Such
    // an entry stays and is read anew next time.
    auto [held, ok] = w.GetByPK(key);
    if (ok && held == stale && !held->isLoaded && held->data == staleData) w.AddOrUpdate(fresh);
    return nullptr;
  });
  return out;
}

errors::Result<variant::Variant> Settings::getValue(const valueCopy& v) {
  switch (v.type) {
    case kTypeShortText:
    case kTypeLongText:
      return {variant::RString(v.value), nullptr};
    case kTypeNumber: {
      // A text that is no number reads as 0.
      auto [d, err] = decimal::Decimal::FromString(v.value);
      if (err) d = decimal::Decimal();
      return {variant::RDecimal(d), nullptr};
    }
    case kTypeBool:
      return {variant::RBool(v.value == "1"), nullptr};
    case kTypeDateTime:
      // Parse gives the zero date-time for a text it cannot read.
      return {variant::RDateTime(datetime::Parse(v.value).value), nullptr};
    case kTypeExternal: {
      auto [text, err] = setting::GetExternal(v.value);
      if (err) return {{}, err};
      return {variant::RString(text), nullptr};
    }
    default:
      return {{}, nullptr};
  }
}

// ---- Writing -----------------------------------------------------------------------

errors::Result<bool> Settings::setValue(dbmodel::Setting& record, const variant::Variant& value,
                                        bool allowAsFile) {
  int64_t type = kTypeShortText;
  std::string text;
  switch (value.getType()) {
    case variant::TypeEmpty:
      log::Msg("Empty as setting value unexpected", *la_);
      break;
    case variant::TypeRBool:
      type = kTypeBool;
      text = value.AsBool() ? "1" : "0";
      break;
    case variant::TypeRString: {
      text = std::string(value.AsText());
      type = text.size() < kLongTextLen ? kTypeShortText : kTypeLongText;
      if (allowAsFile && !setting::SettingsDir().empty()) {
        auto [hash, err] = setting::SaveExternal(text);
        if (err) {
          // The value is kept in the event file instead; the caller loses
          // nothing, so the failure is not reported.
          type = kTypeLongText;
        } else {
          type = kTypeExternal;
          text = std::move(hash);
        }
      }
      break;
    }
    case variant::TypeRInt:
    case variant::TypeRFloat:
    case variant::TypeRDecimal:
      type = kTypeNumber;
      text = value.toDecimal().ToString();
      break;
    case variant::TypeRDateTime:
    case variant::TypeRDate:
      type = kTypeDateTime;
      text = value.toDateTime().ToString();
      break;
    default:
      return {false, errors::New("New type not implemented", *la_)};
  }
  if (record.Type == type && record.Value == text) return {false, nullptr};
  record.Type = type;
  record.Value = std::move(text);
  record.RandomVersionID = newVersionID();
  return {true, nullptr};
}

errors::Result<bool> Settings::SaveValue(std::string_view name, const variant::Variant& value,
                                         int64_t resultID, int64_t contestID) {
  const bool allowAsFile =
      hasPrefix(name, kListPicturesPrefix) || hasPrefix(name, kPictureThumbPrefix);
  if (value.getType() == variant::TypeRString && value.AsText().size() > kWarnValueLen) {
    log::Warn().Msg(helpers::Sprintf("New setting value for %q in event %s has length %d", name,
                                     EventID(), value.AsText().size()),
                    *la_);
  }
  const settingIndex key = createKey(name, resultID, contestID);
  bool changed = false;
  errors::Error err = map_->Write([&](auto& w) -> errors::Error {
    auto [entry, ok] = w.GetByPK(key);
    if (ok) {
      dbmodel::Setting before = entry->data;
      auto [c, serr] = setValue(entry->data, value, allowAsFile);
      if (serr) return serr;
      if (!c) return nullptr;
      auto [id, werr] = db_->SettingCreateOrUpdate(entry->data);
      if (werr) {
        // Memory keeps what the event file holds.
        entry->data = std::move(before);
        return werr;
      }
      changed = true;
      return nullptr;
    }
    dbmodel::Setting record;
    record.Name = std::string(name);
    record.ForeignID = key.foreignID;
    if (auto [c, serr] = setValue(record, value, allowAsFile); serr) return serr;
    // An empty text leaves a new record's type and text as they were; a new
    // setting is a change all the same and gets its stamp.
    if (record.RandomVersionID == 0) record.RandomVersionID = newVersionID();
    auto [id, werr] = db_->SettingCreateOrUpdate(record);
    if (werr) return werr;
    record.ID = id;
    w.AddOrUpdate(std::make_shared<Setting>(std::move(record), true, locked::getNow()));
    changed = true;
    return nullptr;
  });
  if (err) return {false, err};
  if (changed) maybeClearSpecialCache(name);
  return {changed, nullptr};
}

errors::Error Settings::Delete(std::string_view name, int64_t resultID, int64_t contestID) {
  const settingIndex key = createKey(name, resultID, contestID);
  return map_->Write([&](auto& w) -> errors::Error {
    auto [entry, ok] = w.GetByPK(key);
    if (!ok) return gen::NotFound("setting not found", gen::kErrNoBadRequest, *la_);
    if (errors::Error err = db_->SettingDelete(entry->data.ID)) return err;
    w.RemovePK(key);
    return nullptr;
  });
}

// ---- Lists -------------------------------------------------------------------------

errors::Result<std::vector<std::string>> Settings::NamesByPrefix(std::string_view prefix) {
  std::vector<std::string> names;
  if (prefix.empty()) return {std::move(names), nullptr};
  const std::string upperPrefix = helpers::ToUpper(prefix);
  errors::Error err = map_->Read([&](const auto& r) -> errors::Error {
    r.Iterate([&](const SettingPtr& s) {
      const std::string& stored = s->data.Name;
      if (stored.size() <= prefix.size()) return;
      if (!hasPrefix(helpers::ToUpper(stored), upperPrefix)) return;
      names.push_back(stored.substr(prefix.size()));
    });
    return nullptr;
  });
  if (err) return {{}, err};
  // The collator reads settings itself, so it is made after the lock is gone.
  const variant::Collator collator = GetCollator();
  std::sort(names.begin(), names.end(), [&collator](const std::string& a, const std::string& b) {
    return collator.Compare(a, b) < 0;
  });
  return {std::move(names), nullptr};
}

errors::Result<std::vector<std::string>> Settings::ExternalSettingsVersionIDs() {
  std::vector<std::string> out;
  errors::Error err = map_->Read([&](const auto& r) -> errors::Error {
    r.Iterate([&](const SettingPtr& s) {
      if (s->data.Type != kTypeExternal) return;
      out.push_back(
          helpers::Sprintf("%s:%s--%d", s->data.Value, s->data.Name, s->data.RandomVersionID));
    });
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

// ---- Event identifier ----------------------------------------------------------------

errors::Error Settings::EventIDUpdate(std::string_view eventID) {
  auto [changed, err] = SaveValue(kFileGUID, variant::RString(eventID), 0, 0);
  if (err) return err;
  {
    std::lock_guard lock(eventIDMux_);
    eventID_ = std::string(eventID);
  }
  la_->SetEventID(eventID);
  return nullptr;
}

std::string Settings::EventID() const {
  std::lock_guard lock(eventIDMux_);
  return eventID_;
}

// ---- Memory --------------------------------------------------------------------------

void Settings::ReduceMem() {
  if (!map_->IsLoaded()) return;
  const int32_t now = locked::getNow();
  std::vector<SettingPtr> idle;
  map_->Read([&](const auto& r) -> errors::Error {
    r.Iterate([&](const SettingPtr& s) {
      if (!s->isLoaded) return;
      const size_t len = s->data.Value.size();
      if (len < kReduceMinLen) return;
      int32_t limit = kReduceShortIdle;
      if (len > kReduceHugeLen) {
        limit = kReduceHugeIdle;
      } else if (len > kMaxLoadedValueLen) {
        limit = kReduceLongIdle;
      }
      if (now - s->lastUse.load(std::memory_order_relaxed) >= limit) idle.push_back(s);
    });
    return nullptr;
  });
  if (idle.empty()) return;
  map_->Write([&](auto& w) -> errors::Error {
    for (const SettingPtr& s : idle) {
      // Only the entry that was found idle: one that a reader replaced
      // meanwhile has just been used.
      auto [held, ok] = w.GetByPK(settingIndex{helpers::ToUpper(s->data.Name), s->data.ForeignID});
      if (!ok || held != s) continue;
      dbmodel::Setting copy = s->data;
      std::string().swap(copy.Value);
      w.AddOrUpdate(std::make_shared<Setting>(std::move(copy), false, locked::getNow()));
    }
    return nullptr;
  });
}

// ---- Listeners -------------------------------------------------------------------------

errors::Result<std::vector<std::string>> Settings::namesOf(int64_t foreignID) {
  std::vector<std::string> names;
  errors::Error err = map_->Read([&](const auto& r) -> errors::Error {
    r.Iterate([&](const SettingPtr& s) {
      if (s->data.ForeignID == foreignID) names.push_back(s->data.Name);
    });
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(names), nullptr};
}

errors::Error Settings::OnResultDeleted(int64_t resultID) {
  if (resultID <= 0) return nullptr;
  auto [names, err] = namesOf(-resultID);
  if (err) return err;
  for (const std::string& name : names) {
    if (errors::Error derr = Delete(name, resultID, 0)) return derr;
  }
  return nullptr;
}

errors::Error Settings::OnContestDeleted(int64_t contestID) {
  if (contestID <= 0) return nullptr;
  auto [names, err] = namesOf(contestID);
  if (err) return err;
  for (const std::string& name : names) {
    if (errors::Error derr = Delete(name, 0, contestID)) return derr;
  }
  return nullptr;
}

errors::Error Settings::moveSettings(int64_t fromForeign, int64_t resultOld, int64_t contestOld,
                                     int64_t resultNew, int64_t contestNew) {
  auto [names, err] = namesOf(fromForeign);
  if (err) return err;
  for (const std::string& name : names) {
    auto [value, gerr] = GetValueExt(name, resultOld, contestOld);
    if (gerr) return gerr;
    if (errors::Error derr = Delete(name, resultOld, contestOld)) return derr;
    if (auto [changed, serr] = SaveValue(name, value, resultNew, contestNew); serr) return serr;
  }
  return nullptr;
}

errors::Error Settings::OnResultIDChanged(int64_t oldID, int64_t newID) {
  // IDs of 0 or less own no settings; moving to one would turn a result's
  // settings into the event's.
  if (oldID <= 0 || newID <= 0) return nullptr;
  return moveSettings(-oldID, oldID, 0, newID, 0);
}

errors::Error Settings::OnContestIDChanged(int64_t oldID, int64_t newID) {
  if (oldID <= 0 || newID <= 0) return nullptr;
  return moveSettings(oldID, 0, oldID, 0, newID);
}

}  // namespace omnix::settings
