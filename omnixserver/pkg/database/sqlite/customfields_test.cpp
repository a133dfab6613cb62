#include "omnixserver/pkg/database/sqlite/customfields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using dbmodel::CustomFieldValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

model::CustomField FullField() {
  model::CustomField f;
  f.Name = "Shirt";
  f.AltName = "TShirt";
  f.Group = "Extras";
  f.FieldType = model::CustomFieldTypeDropDown;
  f.Enabled = true;
  f.Mandatory = true;
  f.Config = "S,M,L,XL";
  f.Default = "M";
  f.Placeholder = "choose a size";
  f.Label = "Shirt size";
  f.OrderPos = 4;
  f.MinLen = 1;
  f.MaxLen = 2;
  return f;
}

void ExpectSameField(const model::CustomField& got, const model::CustomField& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.AltName, want.AltName);
  EXPECT_EQ(got.Group, want.Group);
  EXPECT_EQ(got.FieldType, want.FieldType);
  EXPECT_EQ(got.Enabled, want.Enabled);
  EXPECT_EQ(got.Mandatory, want.Mandatory);
  EXPECT_EQ(got.Config, want.Config);
  EXPECT_EQ(got.Default, want.Default);
  EXPECT_EQ(got.Placeholder, want.Placeholder);
  EXPECT_EQ(got.Label, want.Label);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
  EXPECT_EQ(got.MinLen, want.MinLen);
  EXPECT_EQ(got.MaxLen, want.MaxLen);
}

class CustomFieldsTest : public testing::AccessorTest {
 protected:
  std::vector<model::CustomField> LoadFields() {
    auto [list, err] = store_.CustomFieldsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  model::CustomField LoadField(int64_t id) {
    for (const auto& f : LoadFields()) {
      if (f.ID == id) return f;
    }
    ADD_FAILURE() << "no custom field " << id;
    return {};
  }
  int64_t StoreField(const model::CustomField& f) {
    auto [id, err] = store_.CustomFieldCreateOrUpdate(f);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  // A definition under a given ID.
  void AddField(int64_t id) {
    model::CustomField f = FullField();
    f.ID = id;
    EXPECT_EQ(StoreField(f), id);
  }
  void AddParticipant(int64_t id) {
    MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (" + std::to_string(id) + ", " +
                       std::to_string(id) + ")");
  }
  void StoreValue(int64_t field, int64_t pid, std::string value) {
    EXPECT_EQ(store_.CustomFieldValueCreateOrUpdate({field, pid, std::move(value)}), nullptr);
  }
  std::vector<CustomFieldValue> Values(int64_t field) {
    auto [list, err] = store_.CustomFieldValuesLoadByField(field);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
};

// ---- Definitions -------------------------------------------------------------

TEST_F(CustomFieldsTest, EmptyTablesLoadEmpty) {
  EXPECT_THAT(LoadFields(), IsEmpty());
  auto [values, err] = store_.CustomFieldValuesLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_THAT(values, IsEmpty());
}

TEST_F(CustomFieldsTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    model::CustomField in;
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullField()});
  cases.push_back({"zero record", model::CustomField()});
  {
    model::CustomField f = FullField();
    f.FieldType = model::CustomFieldTypeTransponder;
    f.Enabled = false;
    f.Group = "[Group]";  // keyword-like texts are values like any other
    f.Default = "'; DROP TABLE customFields; --";
    f.Config = "{\"a\":\r\n1}";
    f.MinLen = -1;
    f.MaxLen = INT64_MAX;
    cases.push_back({"texts and numbers as passed in", f});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = StoreField(c.in);
    ASSERT_GT(id, 0);
    model::CustomField want = c.in;
    want.ID = id;
    ExpectSameField(LoadField(id), want);
  }
}

TEST_F(CustomFieldsTest, KeywordColumnsAreQuoted) {
  // Group and Default are SQL keywords: only their bracketed names make
  // valid statements, and they reach the right columns.
  const auto names = detail::ColumnNames(kCustomFieldsTable.columns);
  EXPECT_EQ(BuildSelect(kCustomFieldsTable.name, names, "", "OrderPos").value,
            "SELECT ID, Name, AltName, Label, [Group], FieldType, Enabled, Config, OrderPos, "
            "[Default], Placeholder, Mandatory, MinLen, MaxLen FROM customFields ORDER BY "
            "OrderPos");
  const int64_t id = StoreField(FullField());
  EXPECT_EQ(QueryText(raw_, "SELECT [Group] || '|' || [Default] FROM customFields WHERE ID = " +
                                std::to_string(id)),
            "Extras|M");
  EXPECT_EQ(
      QueryText(raw_, "SELECT FieldType || Enabled || Mandatory FROM customFields WHERE ID = " +
                          std::to_string(id)),
      "111");
}

TEST_F(CustomFieldsTest, LoadInAscendingOrderPos) {
  for (int64_t pos : {30, -5, 10}) {
    model::CustomField f = FullField();
    f.OrderPos = pos;
    f.Name = "f" + std::to_string(pos);
    StoreField(f);
  }
  std::vector<std::string> names;
  for (const auto& f : LoadFields()) names.push_back(f.Name);
  EXPECT_THAT(names, ElementsAre("f-5", "f10", "f30"));
}

TEST_F(CustomFieldsTest, BooleansWrittenByOthers) {
  // Any non-zero number reads as true; the schema's default of Enabled is TRUE.
  MustExec(raw_, "INSERT INTO customFields (ID, Mandatory) VALUES (7, 2)");
  const model::CustomField f = LoadField(7);
  EXPECT_TRUE(f.Enabled);
  EXPECT_TRUE(f.Mandatory);
}

TEST_F(CustomFieldsTest, UpsertAndDeleteDefinition) {
  AddField(1001);
  model::CustomField f = FullField();
  f.ID = 1001;
  f.Label = "changed";
  EXPECT_EQ(StoreField(f), 1001);
  EXPECT_EQ(LoadField(1001).Label, "changed");
  EXPECT_EQ(StoreField(FullField()), 1002);

  // The definition's values go with it; those of other fields stay.
  AddParticipant(17);
  StoreValue(1001, 17, "L");
  StoreValue(1002, 17, "S");
  EXPECT_EQ(store_.CustomFieldDeleteByID(1001), nullptr);
  EXPECT_EQ(store_.CustomFieldDeleteByID(1001), nullptr);  // no such row: no failure
  ASSERT_EQ(LoadFields().size(), 1u);
  EXPECT_THAT(Values(0), ElementsAre(CustomFieldValue{1002, 17, "S"}));
}

// ---- Values ------------------------------------------------------------------

TEST_F(CustomFieldsTest, ValueIsReplacedNotAdded) {
  AddField(1001);
  AddParticipant(17);
  StoreValue(1001, 17, "A");
  StoreValue(1001, 17, "B");
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM customFieldValues"), 1);
  EXPECT_EQ(
      QueryText(raw_, "SELECT Value FROM customFieldValues WHERE FieldID = 1001 AND PID = 17"),
      "B");
  EXPECT_THAT(Values(1001), ElementsAre(CustomFieldValue{1001, 17, "B"}));
}

TEST_F(CustomFieldsTest, LoadValuesByField) {
  AddField(1);
  AddField(2);
  AddField(3);
  AddParticipant(17);
  AddParticipant(18);
  StoreValue(1, 17, "a");
  StoreValue(1, 18, " spaced\r\n");
  StoreValue(2, 17, "b");

  struct Case {
    int64_t field;
    std::vector<CustomFieldValue> want;
  };
  const Case cases[] = {
      {0, {{1, 17, "a"}, {1, 18, " spaced\r\n"}, {2, 17, "b"}}},  // every field
      {1, {{1, 17, "a"}, {1, 18, " spaced\r\n"}}},
      {2, {{2, 17, "b"}}},
      {3, {}},   // a field without values
      {99, {}},  // no such field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<CustomFieldValue> got = Values(c.field);
    // The load leaves the order open.
    std::sort(got.begin(), got.end(), [](const auto& x, const auto& y) {
      return std::tie(x.FieldID, x.PID) < std::tie(y.FieldID, y.PID);
    });
    EXPECT_EQ(got, c.want);
  }
  auto [all, err] = store_.CustomFieldValuesLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(all.size(), 3u);
}

TEST_F(CustomFieldsTest, DeleteValue) {
  AddField(1001);
  AddParticipant(17);
  AddParticipant(18);
  StoreValue(1001, 17, "x");
  StoreValue(1001, 18, "y");
  EXPECT_EQ(store_.CustomFieldsValueDelete(1001, 17), nullptr);
  EXPECT_EQ(store_.CustomFieldsValueDelete(1001, 17), nullptr);  // no such value: no failure
  EXPECT_EQ(store_.CustomFieldsValueDelete(5, 5), nullptr);
  EXPECT_THAT(Values(0), ElementsAre(CustomFieldValue{1001, 18, "y"}));
}

TEST_F(CustomFieldsTest, ValuesGoWithTheirParticipant) {
  AddField(1);
  AddField(2);
  AddParticipant(17);
  AddParticipant(18);
  StoreValue(1, 17, "a");
  StoreValue(2, 17, "b");
  StoreValue(1, 18, "c");
  MustExec(raw_, "PRAGMA foreign_keys = ON; DELETE FROM participants WHERE ID = 17");
  EXPECT_THAT(Values(0), ElementsAre(CustomFieldValue{1, 18, "c"}));
}

TEST_F(CustomFieldsTest, ValueOfAMissingFieldOrParticipantIsRefused) {
  AddField(1);
  AddParticipant(17);
  struct Case {
    const char* name;
    CustomFieldValue v;
  };
  const Case cases[] = {
      {"no such field", {2, 17, "x"}},
      {"no such participant", {1, 18, "x"}},
      {"neither", {0, 0, "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errors::Text(store_.CustomFieldValueCreateOrUpdate(c.v)),
              "update failed: <nil>: FOREIGN KEY constraint failed");
  }
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM customFieldValues"), 0);
}

TEST_F(CustomFieldsTest, FailureTexts) {
  AddField(1001);
  AddParticipant(17);
  StoreValue(1001, 17, "x");
  MustExec(raw_,
           "CREATE TRIGGER refuse_values BEFORE DELETE ON customFieldValues BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END;"
           "CREATE TRIGGER refuse_fields BEFORE DELETE ON customFields BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END;"
           "CREATE TRIGGER refuse_insert BEFORE INSERT ON customFieldValues BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.CustomFieldsValueDelete(1001, 17)),
            "could not delete FieldID[1001] Bib[17] <nil>: refused");
  EXPECT_EQ(errors::Text(store_.CustomFieldDeleteByID(1001)),
            "could not delete ID[1001] <nil>: refused");
  EXPECT_EQ(errors::Text(store_.CustomFieldValueCreateOrUpdate({1001, 17, "y"})),
            "update failed: <nil>: refused");
  EXPECT_THAT(Values(1001), ElementsAre(CustomFieldValue{1001, 17, "x"}));

  MustExec(raw_, "DROP TABLE customFieldValues; DROP TABLE customFields");
  auto [values, err] = store_.CustomFieldValuesLoadByField(1001);
  EXPECT_THAT(values, IsEmpty());
  EXPECT_THAT(errors::Text(err), StartsWith("query failed: no such table: customFieldValues"));
  auto [fields, fieldsErr] = store_.CustomFieldsLoad();
  EXPECT_THAT(fields, IsEmpty());
  EXPECT_THAT(errors::Text(fieldsErr), StartsWith("query failed: no such table: customFields"));
}

}  // namespace
}  // namespace omnix::sqlite
