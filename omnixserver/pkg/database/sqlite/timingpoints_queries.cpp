// The timing points family of the storage contract on the SQLite store.
//
// Timing point names are unique without regard to case in the event's
// in-memory table, which knows a point by any spelling of its name. The file
// compares names exactly, so a rename or a delete by a name that differs in
// case from the stored one would miss the row there: the point would stay in
// the file under its old name and come back with the next load. Both
// operations therefore look up the stored spellings first and change those
// rows by their exact names, with the look-up and the change in one
// savepoint so that no other statement comes between them.
#include <algorithm>
#include <string>
#include <vector>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/database/sqlite/timingpoints.h"

namespace omnix::sqlite {

namespace {

constexpr std::string_view kNameColumn = "Name";

std::span<const Column<timingPointSQL>> Columns() { return kTimingPointColumns; }

// The stored names that equal name under Unicode simple case folding, in
// load order, with the exactly equal one (if any) first.
errors::Result<std::vector<std::string>> StoredNamesLike(SQLite& s, std::string_view name) {
  auto [rows, err] = s.Query("SELECT Name FROM timingpoints ORDER BY OrderPos, Name");
  if (err) return {{}, err};
  std::vector<std::string> names;
  while (rows.Next()) {
    std::string stored;
    if (errors::Error scanErr = rows.Scan(&stored)) return {{}, scanErr};
    if (helpers::EqualFold(stored, name)) names.push_back(std::move(stored));
  }
  if (errors::Error stepErr = rows.Err()) return {{}, stepErr};
  std::stable_partition(names.begin(), names.end(),
                        [&](const std::string& n) { return n == name; });
  return {std::move(names), nullptr};
}

}  // namespace

errors::Result<std::vector<std::shared_ptr<model::TimingPoint>>> SQLite::TimingPointsLoad() {
  return LoadAll(*this, kTimingPointsTable);
}

errors::Error SQLite::TimingPointCreateOrUpdate(const model::TimingPoint& model) {
  // A row of exactly the same name is replaced as a whole.
  auto built = BuildInsert(kTimingPointsTable.name, detail::ColumnNames(Columns()));
  constexpr std::string_view kInsert = "INSERT";
  if (!built.err && built.value.starts_with(kInsert)) {
    built.value.replace(0, kInsert.size(), "INSERT OR REPLACE");
  }
  const auto values = detail::ColumnValues(newTimingPointSQL(model), Columns());
  return ExecBuilt(*this, built, values, "update failed: %+v");
}

errors::Error SQLite::TimingPointUpdate(std::string_view oldName, const model::TimingPoint& model) {
  auto [sql, buildErr] =
      BuildUpdate(kTimingPointsTable.name, detail::ColumnNames(Columns()), kNameColumn);
  if (buildErr) return errors::Wrap(buildErr, errors::Msgf("query build failed: %s", sql));
  std::vector<Arg> args = detail::ColumnValues(newTimingPointSQL(model), Columns());

  TransactionScope tx(*this);
  return WithSavepoint([&]() -> errors::Error {
    auto [stored, err] = StoredNamesLike(*this, oldName);
    if (err) return errors::Wrap(err, errors::Msgf("update failed: %+v", ExecResultRef()));
    // No such point: nothing changes, which is no failure. Of several
    // spellings (only a file written by another program holds them) the
    // exact one is renamed, else the first; the others stay as they are,
    // since one name cannot be given to two rows.
    if (stored.empty()) return nullptr;
    args.emplace_back(stored.front());
    auto [res, execErr] = Exec(sql, std::span<const Arg>(args));
    if (execErr) return errors::Wrap(execErr, errors::Msgf("update failed: %+v", res));
    return nullptr;
  });
}

errors::Error SQLite::TimingPointDelete(std::string_view name) {
  auto [sql, buildErr] = BuildDelete(kTimingPointsTable.name, kNameColumn);
  if (buildErr) return errors::Wrap(buildErr, errors::Msgf("query build failed: %s", sql));

  TransactionScope tx(*this);
  return WithSavepoint([&]() -> errors::Error {
    auto [stored, err] = StoredNamesLike(*this, name);
    if (err) {
      return errors::Wrap(err,
                          errors::Msgf("could not delete name [%s] %+v", name, ExecResultRef()));
    }
    // Every spelling goes: the in-memory table holds them as one point, and
    // any that stayed would bring the point back with the next load.
    for (const std::string& n : stored) {
      const Arg args[] = {n};
      auto [res, execErr] = Exec(sql, args);
      if (execErr) {
        return errors::Wrap(execErr, errors::Msgf("could not delete name [%s] %+v", name, res));
      }
    }
    return nullptr;
  });
}

}  // namespace omnix::sqlite
