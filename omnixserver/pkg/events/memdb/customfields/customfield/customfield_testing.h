// Fixtures of the custom field tests: an event file with saved participants
// and the event's participant numbers. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::customfield::testing {

// The participant table's lookups, for the numbers a test registers.
class FakeParticipants : public gen::Participants {
 public:
  errors::Result<int64_t> BibByPID(gen::PartID pid) override { return IDByPID(pid); }
  errors::Result<int64_t> IDByPID(gen::PartID pid) override {
    auto it = ids.find(pid);
    if (it == ids.end()) return {0, errors::New("pid " + std::to_string(pid) + " not found")};
    return {it->second, nullptr};
  }
  std::map<gen::PartID, int64_t> ids;  // participant number to record ID
};

// Record ID of the participant with number pid in these fixtures.
inline int64_t RecordID(gen::PartID pid) { return 100 + pid; }

// An event file whose participants 1 to n have the record IDs 101 to 100 + n,
// with the event's participant numbers and settings.
class Event {
 public:
  explicit Event(int n = 5) {
    for (gen::PartID pid = 1; pid <= n; ++pid) {
      auto [res, err] = ef.store().Exec("INSERT INTO participants (ID, Bib) VALUES (?, ?)",
                                        {RecordID(pid), int64_t{pid}});
      EXPECT_EQ(err, nullptr) << errors::Text(err);
      parts.ids[pid] = RecordID(pid);
      partIDs->IDIndex->Set(RecordID(pid), pid);
    }
    NewSettings();
  }

  // Settings over the current store (again after ef.Reopen()).
  void NewSettings() {
    auto [s, err] = settings::NewSettings(ef.db(), ef.la());
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    settings = s;
  }

  // Adds a definition row straight to the file and gives its ID.
  int64_t AddField(model::CustomFieldType type, const std::string& name,
                   const std::string& def = "") {
    model::CustomField f;
    f.Name = name;
    f.FieldType = type;
    f.Default = def;
    auto [id, err] = ef.db()->CustomFieldCreateOrUpdate(f);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }

  // The value rows of a field in the file, record ID to text.
  std::map<int64_t, std::string> Rows(int64_t fieldID) {
    auto [rows, err] = ef.db()->CustomFieldValuesLoadByField(fieldID);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::map<int64_t, std::string> out;
    for (const auto& r : rows) out[r.PID] = r.Value;
    return out;
  }

  void Exec(const std::string& sql) {
    auto [res, err] = ef.store().Exec(sql);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }

  memdbtest::EventFile ef;                                          // the event file
  FakeParticipants parts;                                           // number to record ID
  std::shared_ptr<gen::PartIDs> partIDs = gen::NewPartIDs(&parts);  // with the record-ID index
  std::shared_ptr<settings::Settings> settings;                     // the event's settings
};

// The items of a list of values, as Variants.
inline std::vector<variant::Variant> Items(const variant::RList& l) {
  std::vector<variant::Variant> out;
  for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i));
  return out;
}

}  // namespace omnix::customfield::testing
