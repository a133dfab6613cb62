#include "omnixserver/pkg/events/memdb/customfields/customfield/customfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/date/date.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/memdb/customfields/customfield/customfield_testing.h"

namespace omnix::customfield {
namespace {

using testing::Event;
using testing::Items;
using testing::RecordID;
using variant::RBool;
using variant::RDate;
using variant::RInt;
using variant::RString;
using variant::Variant;

// A kept value in a comparable form: its kind and its text.
struct Kept {
  variant::Type type;
  std::string text;
  bool operator==(const Kept&) const = default;
};
Kept kept(const Variant& v) { return {v.getType(), variant::ToString(v)}; }
std::ostream& operator<<(std::ostream& os, const Kept& k) {
  return os << "{" << k.type << ", \"" << k.text << "\"}";
}

TEST(ParseValueTest, KeptValuePerType) {
  Event ev(0);
  struct Case {
    model::CustomFieldType type;
    Variant input;
    Kept want;
  };
  const Case cases[] = {
      {model::CustomFieldTypeText, RInt(5), {variant::TypeRString, "5"}},
      {model::CustomFieldTypeText, Variant(), {variant::TypeRString, ""}},
      {model::CustomFieldTypeDropDown, RString("a b"), {variant::TypeRString, "a b"}},
      {model::CustomFieldTypeYesNo, RString("1"), {variant::TypeRBool, "1"}},
      {model::CustomFieldTypeYesNo, Variant(), {variant::TypeRBool, "0"}},
      {model::CustomFieldTypeInteger, RString("42"), {variant::TypeRInt, "42"}},
      {model::CustomFieldTypeInteger, Variant(), {variant::TypeRInt, "0"}},
      {model::CustomFieldTypeDecimal, RString("3,5"), {variant::TypeRDecimal, "3.5"}},
      {model::CustomFieldTypeDecimal, RString("3.25"), {variant::TypeRDecimal, "3.25"}},
      {model::CustomFieldTypeDecimal, RString("abc"), {variant::TypeRDecimal, "0"}},
      {model::CustomFieldTypeDecimal, RString("1,000,5"), {variant::TypeRDecimal, "0"}},
      {model::CustomFieldTypeDecimal, RInt(2), {variant::TypeRDecimal, "2"}},
      {model::CustomFieldTypeDecimal, Variant(), {variant::TypeRDecimal, "0"}},
      {model::CustomFieldTypeCurrency, RString("-0,25"), {variant::TypeRDecimal, "-0.25"}},
      {model::CustomFieldTypeDate, RString("2023-12-24"), {variant::TypeRDate, "2023-12-24"}},
      {model::CustomFieldTypeDate, Variant(), {variant::TypeRDate, ""}},
      {model::CustomFieldTypeCountry, RString("DE"), {variant::TypeRString, "DE"}},
      {model::CustomFieldTypeEmail, RString("  a@b.de \t"), {variant::TypeRString, "a@b.de"}},
      {model::CustomFieldTypeCellPhone, RString(" +49 171 5 "), {variant::TypeRString, "+491715"}},
      {model::CustomFieldTypeTransponder, RInt(12), {variant::TypeRString, "12"}},
      {99, RInt(7), {variant::TypeRInt, "7"}},
      {99, Variant(), {variant::TypeEmpty, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " input " << kept(c.input));
    EXPECT_EQ(kept(ParseValue(c.type, c.input, ev.settings.get())), c.want);
  }
  // Every kind of "no date" is kept as the 1899-12-30 zero date.
  for (date::Date d : {date::Date(), date::ZeroDate, date::ZeroDateVB}) {
    const Variant v = ParseValue(model::CustomFieldTypeDate, RDate(d), nullptr);
    ASSERT_EQ(v.getType(), variant::TypeRDate);
    EXPECT_EQ(v.AsDate().DaysSinceEpoch(), date::ZeroDateVB.DaysSinceEpoch());
  }
}

TEST(ParseValueTest, EmptyValuePerType) {
  struct Case {
    model::CustomFieldType type;
    Kept want;
  };
  const Case cases[] = {{model::CustomFieldTypeText, {variant::TypeRString, ""}},
                        {model::CustomFieldTypeYesNo, {variant::TypeRBool, "0"}},
                        {model::CustomFieldTypeInteger, {variant::TypeRInt, "0"}},
                        {model::CustomFieldTypeDecimal, {variant::TypeRDecimal, "0"}},
                        {model::CustomFieldTypeCurrency, {variant::TypeRDecimal, "0"}},
                        {model::CustomFieldTypeDate, {variant::TypeRDate, ""}},
                        {model::CustomFieldTypeEmail, {variant::TypeRString, ""}},
                        {99, {variant::TypeRString, ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(kept(EmptyValue(c.type)), c.want);
  }
}

class ValueStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<ValueStore> store(int64_t id, model::CustomFieldType type) {
    return std::make_unique<ValueStore>(id, type, "F", ev_.ef.db(), ev_.settings, ev_.partIDs,
                                        ev_.ef.la());
  }
  std::vector<Kept> read(ValueStore& s, const gen::PartIDList& pids) {
    auto [list, err] = s.GetValueMulti(pids);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<Kept> out;
    for (const Variant& v : Items(list)) out.push_back(kept(v));
    return out;
  }
  void addRow(int64_t field, gen::PartID pid, const std::string& value) {
    ASSERT_EQ(ev_.ef.db()->CustomFieldValueCreateOrUpdate({field, RecordID(pid), value}), nullptr);
  }

  Event ev_{5};
};

TEST_F(ValueStoreTest, LoadsRowsOfKnownParticipantsParsedToTheKind) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeInteger, "Int");
  addRow(f, 1, "11");
  addRow(f, 2, "22");
  // A participant of the file without a number in this event is skipped.
  ev_.Exec("INSERT INTO participants (ID, Bib) VALUES (999, 999)");
  ASSERT_EQ(ev_.ef.db()->CustomFieldValueCreateOrUpdate({f, 999, "99"}), nullptr);

  auto s = store(f, model::CustomFieldTypeInteger);
  EXPECT_FALSE(s->IsLoaded());
  const Kept zero{variant::TypeRInt, "0"};
  EXPECT_EQ(read(*s, {1, 2, 3, 0, 2}), (std::vector<Kept>{{variant::TypeRInt, "11"},
                                                          {variant::TypeRInt, "22"},
                                                          zero,
                                                          zero,
                                                          {variant::TypeRInt, "22"}}));
  EXPECT_TRUE(s->IsLoaded());
  EXPECT_TRUE(read(*s, {}).empty());
}

TEST_F(ValueStoreTest, ReadsSavedCopyAndNoneInOneCall) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeText, "T");
  auto s = store(f, model::CustomFieldTypeText);
  ASSERT_EQ(s->SaveValue(1, RString("seven")).err, nullptr);
  ASSERT_EQ(s->SaveValue(-2, RString("copy")).err, nullptr);
  EXPECT_EQ(read(*s, {1, 0, -2, -9}), (std::vector<Kept>{{variant::TypeRString, "seven"},
                                                         {variant::TypeRString, ""},
                                                         {variant::TypeRString, "copy"},
                                                         {variant::TypeRString, ""}}));
  // The copy's value never reaches the file.
  EXPECT_EQ(ev_.Rows(f), (std::map<int64_t, std::string>{{RecordID(1), "seven"}}));
}

TEST_F(ValueStoreTest, SaveWritesChangesOnlyAndRemovesEmptyTexts) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeText, "T");
  auto s = store(f, model::CustomFieldTypeText);

  auto r = s->SaveValue(3, RString("abc"));
  EXPECT_EQ(r.err, nullptr);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(kept(r.oldValue), (Kept{variant::TypeRString, ""}));
  EXPECT_EQ(kept(r.newValue), (Kept{variant::TypeRString, "abc"}));
  EXPECT_EQ(ev_.Rows(f), (std::map<int64_t, std::string>{{RecordID(3), "abc"}}));

  r = s->SaveValue(3, RString("abc"));
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(kept(r.oldValue), (Kept{variant::TypeRString, "abc"}));

  r = s->SaveValue(3, RString(""));
  EXPECT_EQ(r.err, nullptr);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(kept(r.oldValue), (Kept{variant::TypeRString, "abc"}));
  EXPECT_TRUE(ev_.Rows(f).empty());

  ev_.ef.Reopen();
  ValueStore fresh(f, model::CustomFieldTypeText, "T", ev_.ef.db(), ev_.settings, ev_.partIDs,
                   ev_.ef.la());
  EXPECT_EQ(read(fresh, {3}), (std::vector<Kept>{{variant::TypeRString, ""}}));
}

TEST_F(ValueStoreTest, SameInputAgainWritesNothing) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeEmail, "Mail");
  auto s = store(f, model::CustomFieldTypeEmail);
  auto r = s->SaveValue(1, RString("  a@b.de "));
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ(ev_.Rows(f), (std::map<int64_t, std::string>{{RecordID(1), "a@b.de"}}));
  // Without the table any write would fail: none is tried.
  ev_.Exec("ALTER TABLE customFieldValues RENAME TO gone");
  r = s->SaveValue(1, RString("a@b.de\t"));
  EXPECT_EQ(r.err, nullptr);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(kept(r.newValue), (Kept{variant::TypeRString, "a@b.de"}));
}

TEST_F(ValueStoreTest, DecimalsAndYesNoReachTheFileAsText) {
  const int64_t dec = ev_.AddField(model::CustomFieldTypeDecimal, "D");
  const int64_t yes = ev_.AddField(model::CustomFieldTypeYesNo, "Y");
  const int64_t day = ev_.AddField(model::CustomFieldTypeDate, "Day");
  auto d = store(dec, model::CustomFieldTypeDecimal);
  auto y = store(yes, model::CustomFieldTypeYesNo);
  auto t = store(day, model::CustomFieldTypeDate);
  ASSERT_EQ(d->SaveValue(1, RString("3,5")).err, nullptr);
  ASSERT_EQ(d->SaveValue(2, RString("abc")).err, nullptr);  // 0: the empty value, no change
  ASSERT_EQ(y->SaveValue(1, RString("yes")).err, nullptr);
  ASSERT_EQ(t->SaveValue(1, RString("2024-02-29")).err, nullptr);
  EXPECT_EQ(ev_.Rows(dec), (std::map<int64_t, std::string>{{RecordID(1), "3.5"}}));
  EXPECT_EQ(ev_.Rows(yes), (std::map<int64_t, std::string>{{RecordID(1), "1"}}));
  EXPECT_EQ(ev_.Rows(day), (std::map<int64_t, std::string>{{RecordID(1), "2024-02-29"}}));
  // Emptying a date keeps the zero date, whose text is empty: the row goes.
  auto r = t->SaveValue(1, Variant());
  EXPECT_TRUE(r.changed);
  EXPECT_TRUE(ev_.Rows(day).empty());

  ev_.ef.Reopen();
  ValueStore fresh(dec, model::CustomFieldTypeDecimal, "D", ev_.ef.db(), ev_.settings, ev_.partIDs,
                   ev_.ef.la());
  auto [list, err] = fresh.GetValueMulti({1});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(list.Item(0).getType(), variant::TypeRDecimal);
  EXPECT_EQ(list.Item(0).AsDecimal(), decimal::Decimal::FromString("3.5").value);
}

TEST_F(ValueStoreTest, NumberZeroAndUnknownParticipants) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeText, "T");
  auto s = store(f, model::CustomFieldTypeText);
  auto r = s->SaveValue(0, RInt(5));
  EXPECT_EQ(r.err, nullptr);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(kept(r.oldValue), (Kept{variant::TypeRInt, "5"}));
  EXPECT_EQ(kept(r.newValue), (Kept{variant::TypeRInt, "5"}));

  r = s->SaveValue(9, RString("x"));
  ASSERT_NE(r.err, nullptr);
  EXPECT_EQ(errors::Text(r.err), "pid 9 not found");
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(read(*s, {9}), (std::vector<Kept>{{variant::TypeRString, ""}}));
  EXPECT_TRUE(ev_.Rows(f).empty());
}

TEST_F(ValueStoreTest, FailedWriteKeepsTheNewValueInMemory) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeText, "T");
  auto s = store(f, model::CustomFieldTypeText);
  ASSERT_EQ(s->SaveValue(1, RString("old")).err, nullptr);
  ev_.Exec("ALTER TABLE customFieldValues RENAME TO gone");
  auto r = s->SaveValue(1, RString("new"));
  EXPECT_NE(r.err, nullptr);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(read(*s, {1}), (std::vector<Kept>{{variant::TypeRString, "new"}}));
  ev_.Exec("ALTER TABLE gone RENAME TO customFieldValues");
  EXPECT_EQ(ev_.Rows(f), (std::map<int64_t, std::string>{{RecordID(1), "old"}}));
}

TEST_F(ValueStoreTest, FailedLoadGivesEmptyPlacesAndTheError) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeInteger, "I");
  auto s = store(f, model::CustomFieldTypeInteger);
  ev_.Exec("ALTER TABLE customFieldValues RENAME TO gone");
  auto [list, err] = s->GetValueMulti({1, 2, -1});
  EXPECT_NE(err, nullptr);
  ASSERT_EQ(list.Len(), 3);
  for (const Variant& v : Items(list)) EXPECT_TRUE(v.IsEmpty());
  EXPECT_FALSE(s->IsLoaded());
  // A later read loads again.
  ev_.Exec("ALTER TABLE gone RENAME TO customFieldValues");
  EXPECT_EQ(read(*s, {1}), (std::vector<Kept>{{variant::TypeRInt, "0"}}));
}

TEST_F(ValueStoreTest, CopiesOfParticipants) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeText, "T");
  auto s = store(f, model::CustomFieldTypeText);
  ASSERT_EQ(s->SaveValue(1, RString("one")).err, nullptr);
  ASSERT_EQ(s->CopyForDummy(1, -1), nullptr);
  ASSERT_EQ(s->CopyForDummy(2, -2), nullptr);  // no value: nothing copied
  ASSERT_EQ(s->SaveValue(-3, RString("three")).err, nullptr);
  const Kept empty{variant::TypeRString, ""};
  EXPECT_EQ(
      read(*s, {-1, -2, -3}),
      (std::vector<Kept>{{variant::TypeRString, "one"}, empty, {variant::TypeRString, "three"}}));

  // The replacing store of the same field takes the copies over.
  auto replacement = store(f, model::CustomFieldTypeText);
  replacement->RestoreDummyValues(*s);
  EXPECT_EQ(read(*replacement, {-1, -3}),
            (std::vector<Kept>{{variant::TypeRString, "one"}, {variant::TypeRString, "three"}}));

  s->RemoveDummyValue(1);  // a saved participant's number removes nothing
  s->RemoveDummyValue(-1);
  EXPECT_EQ(
      read(*s, {1, -1, -3}),
      (std::vector<Kept>{{variant::TypeRString, "one"}, empty, {variant::TypeRString, "three"}}));
  s->RemoveDummyValue(0);
  EXPECT_EQ(read(*s, {1, -3}), (std::vector<Kept>{{variant::TypeRString, "one"}, empty}));
  EXPECT_EQ(ev_.Rows(f), (std::map<int64_t, std::string>{{RecordID(1), "one"}}));
}

TEST_F(ValueStoreTest, RemovingValuesChangesMemoryOnly) {
  const int64_t f = ev_.AddField(model::CustomFieldTypeText, "T");
  auto s = store(f, model::CustomFieldTypeText);
  for (gen::PartID pid : {1, 2, 3}) ASSERT_EQ(s->SaveValue(pid, RString("v")).err, nullptr);
  ASSERT_EQ(s->SaveValue(-1, RString("c")).err, nullptr);
  const Kept v{variant::TypeRString, "v"};
  const Kept empty{variant::TypeRString, ""};
  s->RemoveValues({1, 3});
  EXPECT_EQ(read(*s, {1, 2, 3}), (std::vector<Kept>{empty, v, empty}));
  s->RemoveAll();
  EXPECT_EQ(read(*s, {1, 2, 3, -1}),
            (std::vector<Kept>{empty, empty, empty, {variant::TypeRString, "c"}}));
  EXPECT_EQ(ev_.Rows(f).size(), 3u);
}

}  // namespace
}  // namespace omnix::customfield
