// The custom field values family of the storage contract on the SQLite
// store. A value row is keyed by field and participant record ID; callers
// store only values whose text is not empty and delete the row otherwise.
#include "omnixserver/pkg/database/sqlite/customfields.h"

namespace omnix::sqlite {

namespace {

// A value for a field or participant that the file does not have fails with
// the file's foreign-key error. OR REPLACE makes a second value of the same
// field and participant take the place of the first.
constexpr std::string_view kStoreValue =
    "INSERT OR REPLACE INTO customFieldValues (FieldID, PID, Value) VALUES (?, ?, ?)";
constexpr std::string_view kDeleteValue =
    "DELETE FROM customFieldValues WHERE (FieldID = ? AND PID = ?)";

}  // namespace

errors::Result<std::vector<dbmodel::CustomFieldValue>> SQLite::CustomFieldValuesLoad() {
  return CustomFieldValuesLoadByField(0);
}

errors::Result<std::vector<dbmodel::CustomFieldValue>> SQLite::CustomFieldValuesLoadByField(
    int64_t field) {
  std::vector<dbmodel::CustomFieldValue> list;
  auto sink = [&](dbmodel::CustomFieldValue&& v) { list.push_back(std::move(v)); };
  errors::Error err;
  if (field == 0) {
    err = LoadRows(*this, kCustomFieldValuesTable, {}, sink);
  } else {
    const Arg args[] = {field};
    err = LoadRows(*this, kCustomFieldValuesOfFieldTable, args, sink);
  }
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

errors::Error SQLite::CustomFieldValueCreateOrUpdate(const dbmodel::CustomFieldValue& model) {
  const Arg args[] = {model.FieldID, model.PID, model.Value};
  return ExecBuilt(*this, errors::Result<std::string>{std::string(kStoreValue), nullptr}, args,
                   "update failed: %+v");
}

errors::Error SQLite::CustomFieldsValueDelete(int64_t fieldID, int64_t pid) {
  // No such value is no failure. The text says Bib, but pid is the
  // participant's record ID.
  const Arg args[] = {fieldID, pid};
  return ExecBuilt(*this, errors::Result<std::string>{std::string(kDeleteValue), nullptr}, args,
                   "could not delete FieldID[%d] Bib[%d] %+v", fieldID, pid);
}

}  // namespace omnix::sqlite
