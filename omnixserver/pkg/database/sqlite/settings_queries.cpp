// The settings family of the storage contract on the SQLite store. The
// settings table has no row record of its own: dbmodel::Setting maps one to
// one onto its columns.
#include <array>

#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/dbmodel/setting.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

namespace {

using dbmodel::Setting;

inline constexpr std::array<Column<Setting>, 6> kSettingColumns = {{
    {"ID", &Setting::ID},
    {"Name", &Setting::Name},
    {"Type", &Setting::Type},
    {"ForeignID", &Setting::ForeignID},
    {"Value", &Setting::Value},
    {"RandomVersionID", &Setting::RandomVersionID},
}};

// Name compares by the column's collation (NOCASE), so a name's settings
// come together whatever their case, ordered by foreign ID within it:
// results (negative) before the event (0) before contests (positive).
inline constexpr Table<Setting> kSettingsTable{
    "settings", kSettingColumns, {}, "", "Name, ForeignID"};

}  // namespace

errors::Result<std::vector<Setting>> SQLite::SettingsLoad() {
  std::vector<Setting> list;
  errors::Error err =
      LoadRows(*this, kSettingsTable, {}, [&](Setting&& s) { list.push_back(std::move(s)); });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

errors::Result<Setting> SQLite::SettingLoad(std::string_view name, int64_t foreignID) {
  const auto names = detail::ColumnNames(std::span<const Column<Setting>>(kSettingColumns));
  auto [sql, buildErr] = BuildSelect(kSettingsTable.name, names, "Name = ? AND ForeignID = ?", "");
  if (buildErr) return {{}, errors::Wrap(buildErr, errors::Msg("build query failed"))};
  TransactionScope tx(*this);
  Row row = QueryRow(sql, {name, foreignID});
  Setting s;
  if (errors::Error err =
          row.Scan(&s.ID, &s.Name, &s.Type, &s.ForeignID, &s.Value, &s.RandomVersionID)) {
    // Callers tell a missing setting from a failing file by this text.
    if (errors::Is(err, ErrNoRows())) {
      return {{}, errors::Wrap(err, errors::Msg(std::string(database::kSettingNotFound)))};
    }
    return {{}, errors::Wrap(err, errors::Msg("could not parse setting"))};
  }
  return {std::move(s), nullptr};
}

errors::Result<int64_t> SQLite::SettingCreateOrUpdate(const Setting& model) {
  return CreateOrUpdate(*this, kSettingsTable, model.ID, model);
}

errors::Error SQLite::SettingDelete(int64_t id) {
  return DeleteByID(*this, kSettingsTable.name, id);
}

}  // namespace omnix::sqlite
