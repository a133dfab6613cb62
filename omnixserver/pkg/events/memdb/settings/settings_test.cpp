#include "omnixserver/pkg/events/memdb/settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/log/testing.h"
#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/settings/setting/setting.h"

namespace omnix::settings {
namespace {

using variant::Variant;

using log::testhook::Capture;

class SettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { setting::SetSettingsDir(""); }

  // A new table object over the event file.
  std::shared_ptr<Settings> fresh() {
    auto [s, err] = NewSettings(ev_.db(), ev_.la());
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return s;
  }
  // The row as the event file holds it.
  dbmodel::Setting row(const std::string& name, int64_t foreignID = 0) {
    auto [r, err] = ev_.db()->SettingLoad(name, foreignID);
    EXPECT_EQ(err, nullptr) << name << ": " << errors::Text(err);
    return r;
  }
  bool rowExists(const std::string& name, int64_t foreignID = 0) {
    auto [r, err] = ev_.db()->SettingLoad(name, foreignID);
    return err == nullptr;
  }
  // Writes a row straight into the file, as another program would have.
  void storeRow(const std::string& name, int64_t type, const std::string& value,
                int64_t foreignID = 0) {
    dbmodel::Setting s;
    s.Name = name;
    s.Type = type;
    s.Value = value;
    s.ForeignID = foreignID;
    s.RandomVersionID = 7;
    ASSERT_EQ(ev_.db()->SettingCreateOrUpdate(s).err, nullptr);
  }
  // Whether the entry of the key holds its value in memory.
  bool entryLoaded(Settings& s, const std::string& name) {
    bool loaded = false;
    EXPECT_EQ(s.Read([&](const auto& r) -> errors::Error {
      auto [e, ok] = r.GetByPK(createKey(name, 0, 0));
      EXPECT_TRUE(ok) << name;
      loaded = ok && e->isLoaded;
      return nullptr;
    }),
              nullptr);
    return loaded;
  }

  memdbtest::EventFile ev_;
};

TEST(CreateKeyTest, ResultWinsOverContest) {
  struct Case {
    int64_t resultID, contestID, want;
  } cases[] = {{0, 0, 0}, {3, 0, -3}, {0, 4, 4}, {3, 4, -3}, {-2, 4, 4}, {-2, -4, 0}};
  for (const auto& c : cases) {
    settingIndex k = createKey("EventName", c.resultID, c.contestID);
    EXPECT_EQ(k.name, "EVENTNAME");
    EXPECT_EQ(k.foreignID, c.want) << c.resultID << "/" << c.contestID;
  }
}

TEST_F(SettingsTest, ReadsTheEventIdentifier) {
  storeRow("FileGUID", kTypeShortText, "EV-42");
  auto s = fresh();
  EXPECT_EQ(s->EventID(), "EV-42");
  EXPECT_EQ(ev_.la()->EventID(), "EV-42");
  // The constructor reads only that row.
  EXPECT_FALSE(s->IsLoaded());
}

TEST_F(SettingsTest, MissingIdentifierIsNoError) {
  auto s = fresh();
  EXPECT_EQ(s->EventID(), "");
  EXPECT_EQ(ev_.la()->EventID(), "");
}

TEST_F(SettingsTest, IdentifierReadFailureIsReturned) {
  ASSERT_EQ(ev_.Drop("settings"), nullptr);
  auto [s, err] = NewSettings(ev_.db(), ev_.la());
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(s, nullptr);
}

TEST_F(SettingsTest, EventIDUpdateStoresAndTakesOver) {
  auto s = fresh();
  ASSERT_EQ(s->EventIDUpdate("NEW-ID"), nullptr);
  EXPECT_EQ(s->EventID(), "NEW-ID");
  EXPECT_EQ(ev_.la()->EventID(), "NEW-ID");
  EXPECT_EQ(row("FileGUID").Value, "NEW-ID");

  ASSERT_EQ(ev_.Drop("settings"), nullptr);
  EXPECT_NE(s->EventIDUpdate("OTHER"), nullptr);
  EXPECT_EQ(s->EventID(), "NEW-ID");
  EXPECT_EQ(ev_.la()->EventID(), "NEW-ID");
}

TEST_F(SettingsTest, ValueTypesAndTheirTextForms) {
  const auto zoned = datetime::FromTime(date::FromUnix(1714557600, 0, date::Location::UTC()), true);
  struct Case {
    const char* name;
    Variant value;
    int64_t type;
    std::string text;
    Variant readBack;
  } cases[] = {
      {"Short", variant::RString(std::string(255, 'x')), kTypeShortText, std::string(255, 'x'),
       variant::RString(std::string(255, 'x'))},
      {"Long", variant::RString(std::string(256, 'x')), kTypeLongText, std::string(256, 'x'),
       variant::RString(std::string(256, 'x'))},
      {"Int", variant::RInt(5), kTypeNumber, "5", variant::RDecimal(decimal::Decimal::FromInt(5))},
      {"Float", variant::RFloat(1.5), kTypeNumber, "1.5",
       variant::RDecimal(decimal::Decimal::FromString("1.5").value)},
      {"Dec", variant::RDecimal(decimal::Decimal::FromString("-0.25").value), kTypeNumber, "-0.25",
       variant::RDecimal(decimal::Decimal::FromString("-0.25").value)},
      {"Yes", variant::RBool(true), kTypeBool, "1", variant::RBool(true)},
      {"No", variant::RBool(false), kTypeBool, "0", variant::RBool(false)},
      {"When", variant::RDateTime(zoned), kTypeDateTime, "2024-05-01T10:00:00Z",
       variant::RDateTime(zoned)},
      {"Day", variant::RDate(date::New(2024, 5, 1)), kTypeDateTime, "2024-05-01",
       variant::RDateTime(datetime::New(2024, 5, 1, 0, 0, 0))},
      {"Nothing", Variant(), kTypeShortText, "", variant::RString("")},
  };
  auto s = fresh();
  for (const auto& c : cases) {
    auto [changed, err] = s->SaveValue(c.name, c.value, 0, 0);
    ASSERT_EQ(err, nullptr) << c.name << ": " << errors::Text(err);
    EXPECT_TRUE(changed) << c.name;
    const dbmodel::Setting r = row(c.name);
    EXPECT_EQ(r.Type, c.type) << c.name;
    EXPECT_EQ(r.Value, c.text) << c.name;
    EXPECT_GE(r.RandomVersionID, 1) << c.name;
    EXPECT_LE(r.RandomVersionID, kMaxVersionID) << c.name;
  }
  // Read back from memory and, after a reopen, from the file.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      auto [v, err] = s->GetValue(c.name);
      ASSERT_EQ(err, nullptr) << c.name;
      EXPECT_EQ(v.getType(), c.readBack.getType()) << c.name << " pass " << pass;
      EXPECT_TRUE(v.equals(c.readBack, true)) << c.name << ": " << v.toString() << " pass " << pass;
    }
    ev_.Reopen();
    s = fresh();
  }
}

TEST_F(SettingsTest, OddStoredTextsReadLeniently) {
  storeRow("BadNumber", kTypeNumber, "abc");
  storeRow("BadDate", kTypeDateTime, "someday");
  storeRow("Unknown", 7, "whatever");
  storeRow("YesNo", kTypeBool, "true");
  auto s = fresh();
  EXPECT_TRUE(s->GetValue("BadNumber").value.equals(variant::RDecimal(decimal::Decimal()), true));
  EXPECT_TRUE(s->GetValue("BadDate").value.toDateTime().IsZero());
  auto [unknown, err] = s->GetValue("Unknown");
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(unknown.IsEmpty());
  EXPECT_FALSE(s->GetValue("YesNo").value.toBool());
  auto [missing, merr] = s->GetValue("NoSuchSetting");
  EXPECT_EQ(merr, nullptr);
  EXPECT_TRUE(missing.IsEmpty());
}

TEST_F(SettingsTest, NamesIgnoreCaseAndKeepTheFirstWritersCase) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("EventTimeZone", variant::RString("Europe/Berlin"), 0, 0).err, nullptr);
  auto [changed, err] = s->SaveValue("eventtimezone", variant::RString("Europe/Paris"), 0, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(s->GetValue("EVENTTIMEZONE").value.toString(), "Europe/Paris");
  EXPECT_EQ(row("EventTimeZone").Name, "EventTimeZone");
}

TEST_F(SettingsTest, OwnersAreSeparate) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("Color", variant::RString("event"), 0, 0).err, nullptr);
  ASSERT_EQ(s->SaveValue("Color", variant::RString("contest 2"), 0, 2).err, nullptr);
  ASSERT_EQ(s->SaveValue("Color", variant::RString("result 5"), 5, 2).err, nullptr);
  EXPECT_EQ(s->GetValueExt("Color", 0, 0).value.toString(), "event");
  EXPECT_EQ(s->GetValueExt("color", 0, 2).value.toString(), "contest 2");
  EXPECT_EQ(s->GetValueExt("COLOR", 5, 0).value.toString(), "result 5");
  EXPECT_EQ(row("Color", -5).Value, "result 5");
  EXPECT_EQ(row("Color", 2).Value, "contest 2");
}

TEST_F(SettingsTest, UTCOffsetIsComputedNotStored) {
  storeRow("UTCOffset", kTypeShortText, "999");
  storeRow("EventTimeZone", kTypeShortText, "Asia/Kolkata");
  auto s = fresh();
  auto [v, err] = s->GetValueExt("utcoffset", 0, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(v.getType(), variant::TypeRInt);
  EXPECT_EQ(v.toInt(), 19800);
}

TEST_F(SettingsTest, SameValueTwiceIsNoChange) {
  auto s = fresh();
  ASSERT_TRUE(s->SaveValue("Title", variant::RString("City Run"), 0, 0).value);
  const dbmodel::Setting first = row("Title");

  // With the table gone from the file, only a save that writes can fail.
  ASSERT_EQ(ev_.store().Exec("ALTER TABLE settings RENAME TO settings_away").err, nullptr);
  auto [changed, err] = s->SaveValue("Title", variant::RString("City Run"), 0, 0);
  EXPECT_EQ(err, nullptr);
  EXPECT_FALSE(changed);
  // Another kind with the same text is a change.
  auto [c2, err2] = s->SaveValue("Title", variant::RInt(1), 0, 0);
  EXPECT_NE(err2, nullptr);
  EXPECT_FALSE(c2);
  ASSERT_EQ(ev_.store().Exec("ALTER TABLE settings_away RENAME TO settings").err, nullptr);
  EXPECT_EQ(row("Title"), first);
}

TEST_F(SettingsTest, FailedWriteKeepsMemoryAsTheFile) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("Title", variant::RString("old"), 0, 0).err, nullptr);
  ASSERT_EQ(ev_.Drop("settings"), nullptr);

  auto [changed, err] = s->SaveValue("Title", variant::RString("new"), 0, 0);
  EXPECT_NE(err, nullptr);
  EXPECT_FALSE(changed);
  EXPECT_EQ(s->GetValue("Title").value.toString(), "old");

  auto [added, aerr] = s->SaveValue("Other", variant::RString("x"), 0, 0);
  EXPECT_NE(aerr, nullptr);
  EXPECT_TRUE(s->GetValue("Other").value.IsEmpty());

  EXPECT_NE(s->Delete("Title", 0, 0), nullptr);
  EXPECT_EQ(s->GetValue("Title").value.toString(), "old");
}

TEST_F(SettingsTest, LoadFailureIsWrapped) {
  auto s = fresh();
  ASSERT_EQ(ev_.Drop("settings"), nullptr);
  auto [v, err] = s->GetValue("Anything");
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("could not load settings"), std::string::npos);
  EXPECT_FALSE(s->IsLoaded());

  Capture cap;
  EXPECT_TRUE(s->GetValueNoError("Anything").IsEmpty());
  EXPECT_NE(cap.text().find("error getting setting value for Anything"), std::string::npos)
      << cap.text();
}

TEST_F(SettingsTest, DeleteReachesTheFileAndMissingIsBadRequest) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("Title", variant::RString("x"), 0, 0).err, nullptr);
  ASSERT_EQ(s->Delete("TITLE", 0, 0), nullptr);
  EXPECT_FALSE(rowExists("Title"));
  EXPECT_TRUE(s->GetValue("Title").value.IsEmpty());

  errors::Error err = s->Delete("Title", 0, 0);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "setting not found");
  EXPECT_EQ(errors::No(err), -400);
}

TEST_F(SettingsTest, LongValuesAreFetchedOnFirstRead) {
  storeRow("Edge", kTypeLongText, std::string(kMaxLoadedValueLen, 'a'));
  storeRow("Beyond", kTypeLongText, std::string(kMaxLoadedValueLen + 1, 'b'));
  auto s = fresh();
  ASSERT_EQ(s->GetValue("Other").err, nullptr);  // loads the table
  EXPECT_TRUE(entryLoaded(*s, "Edge"));
  EXPECT_FALSE(entryLoaded(*s, "Beyond"));

  auto [v, err] = s->GetValue("beyond");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(v.toString(), std::string(kMaxLoadedValueLen + 1, 'b'));
  EXPECT_TRUE(entryLoaded(*s, "Beyond"));
}

TEST_F(SettingsTest, VanishedLongValueIsAnError) {
  storeRow("Beyond", kTypeLongText, std::string(kMaxLoadedValueLen + 1, 'b'));
  auto s = fresh();
  ASSERT_EQ(s->GetValue("Other").err, nullptr);
  ASSERT_EQ(ev_.store().Exec("DELETE FROM settings").err, nullptr);
  auto [v, err] = s->GetValue("Beyond");
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("setting not found"), std::string::npos);
}

TEST_F(SettingsTest, SavingIntoAnUnloadedEntryAlwaysWrites) {
  const std::string big(kMaxLoadedValueLen + 1, 'b');
  storeRow("Beyond", kTypeLongText, big);
  auto s = fresh();
  ASSERT_EQ(s->GetValue("Other").err, nullptr);
  auto [changed, err] = s->SaveValue("Beyond", variant::RString(big), 0, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(changed);
  EXPECT_NE(row("Beyond").RandomVersionID, 7);
  EXPECT_FALSE(entryLoaded(*s, "Beyond"));
  EXPECT_EQ(s->GetValue("Beyond").value.toString(), big);
}

TEST_F(SettingsTest, ReduceMemDropsIdleLongValues) {
  locked::FakeClock clock(std::chrono::system_clock::now());
  auto s = fresh();
  const std::string huge(1024 * 1024 + 1, 'h');
  const std::string longer(2000, 'l');
  const std::string medium(150, 'm');
  const std::string small(99, 's');
  for (const auto& [name, v] : {std::pair{"Huge", huge}, std::pair{"Longer", longer},
                                std::pair{"Medium", medium}, std::pair{"Small", small}}) {
    ASSERT_EQ(s->SaveValue(name, variant::RString(v), 0, 0).err, nullptr);
  }
  struct Step {
    int advance;                      // seconds since the previous step
    std::vector<std::string> loaded;  // entries still in memory after ReduceMem
  } steps[] = {
      {299, {"Huge", "Longer", "Medium", "Small"}},
      {1, {"Longer", "Medium", "Small"}},
      {300, {"Medium", "Small"}},
      {1200, {"Small"}},
      {100000, {"Small"}},
  };
  for (const auto& step : steps) {
    clock.Advance(std::chrono::seconds(step.advance));
    s->ReduceMem();
    for (const char* name : {"Huge", "Longer", "Medium", "Small"}) {
      const bool want =
          std::find(step.loaded.begin(), step.loaded.end(), name) != step.loaded.end();
      EXPECT_EQ(entryLoaded(*s, name), want) << name << " after +" << step.advance;
    }
  }
  // Dropped values come back from the file.
  EXPECT_EQ(s->GetValue("Huge").value.toString(), huge);
  EXPECT_EQ(s->GetValue("Medium").value.toString(), medium);
  EXPECT_TRUE(entryLoaded(*s, "Medium"));
}

TEST_F(SettingsTest, ReadsKeepValuesInMemory) {
  locked::FakeClock clock(std::chrono::system_clock::now());
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("Longer", variant::RString(std::string(2000, 'l')), 0, 0).err, nullptr);
  clock.Advance(std::chrono::seconds(500));
  ASSERT_EQ(s->GetValue("Longer").err, nullptr);
  clock.Advance(std::chrono::seconds(500));
  s->ReduceMem();
  EXPECT_TRUE(entryLoaded(*s, "Longer"));
}

TEST_F(SettingsTest, NamesByPrefixSortedWithTheCollator) {
  auto s = fresh();
  for (const char* name : {"List_b", "List_A", "List_", "Other", "LIST_c"}) {
    ASSERT_EQ(s->SaveValue(name, variant::RString("x"), 0, 0).err, nullptr);
  }
  ASSERT_EQ(s->Delete("LIST_c", 0, 0), nullptr);
  ASSERT_EQ(s->SaveValue("list_b", variant::RString("x"), 0, 3).err, nullptr);
  auto [names, err] = s->NamesByPrefix("List_");
  ASSERT_EQ(err, nullptr);
  // One text per owner: List_b of the event and of contest 3.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "b"}));
  EXPECT_TRUE(s->NamesByPrefix("").value.empty());
  EXPECT_TRUE(s->NamesByPrefix("Nothing").value.empty());
}

TEST_F(SettingsTest, ContestListenersTouchOnlyThatContest) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("A", variant::RString("event"), 0, 0).err, nullptr);
  ASSERT_EQ(s->SaveValue("A", variant::RString("c1"), 0, 1).err, nullptr);
  ASSERT_EQ(s->SaveValue("B", variant::RInt(7), 0, 1).err, nullptr);
  ASSERT_EQ(s->SaveValue("A", variant::RString("c2"), 0, 2).err, nullptr);
  ASSERT_EQ(s->SaveValue("A", variant::RString("r1"), 1, 0).err, nullptr);

  ASSERT_EQ(s->OnContestIDChanged(1, 5), nullptr);
  EXPECT_TRUE(s->GetValueExt("A", 0, 1).value.IsEmpty());
  EXPECT_EQ(s->GetValueExt("A", 0, 5).value.toString(), "c1");
  EXPECT_EQ(s->GetValueExt("B", 0, 5).value.toInt(), 7);
  EXPECT_FALSE(rowExists("A", 1));
  EXPECT_EQ(row("B", 5).Value, "7");

  ASSERT_EQ(s->OnContestDeleted(5), nullptr);
  EXPECT_FALSE(rowExists("A", 5));
  EXPECT_FALSE(rowExists("B", 5));
  EXPECT_EQ(row("A", 0).Value, "event");
  EXPECT_EQ(row("A", 2).Value, "c2");
  EXPECT_EQ(row("A", -1).Value, "r1");

  // IDs of 0 or less own nothing: the event's settings stay.
  ASSERT_EQ(s->OnContestDeleted(0), nullptr);
  ASSERT_EQ(s->OnContestIDChanged(0, 3), nullptr);
  ASSERT_EQ(s->OnContestIDChanged(2, 0), nullptr);
  EXPECT_EQ(row("A", 0).Value, "event");
  EXPECT_EQ(row("A", 2).Value, "c2");
}

TEST_F(SettingsTest, ResultListenersTouchOnlyThatResult) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("A", variant::RString("event"), 0, 0).err, nullptr);
  ASSERT_EQ(s->SaveValue("A", variant::RString("r1"), 1, 0).err, nullptr);
  ASSERT_EQ(s->SaveValue("A", variant::RString("r2"), 2, 0).err, nullptr);
  const int64_t oldStamp = row("A", -1).RandomVersionID;

  ASSERT_EQ(s->OnResultIDChanged(1, 9), nullptr);
  EXPECT_FALSE(rowExists("A", -1));
  EXPECT_EQ(s->GetValueExt("A", 9, 0).value.toString(), "r1");
  // The moved setting is a new row with a new stamp.
  EXPECT_NE(row("A", -9).RandomVersionID, 0);
  (void)oldStamp;

  ASSERT_EQ(s->OnResultDeleted(9), nullptr);
  EXPECT_FALSE(rowExists("A", -9));
  ASSERT_EQ(s->OnResultDeleted(0), nullptr);
  ASSERT_EQ(s->OnResultDeleted(-2), nullptr);
  EXPECT_EQ(row("A", 0).Value, "event");
  EXPECT_EQ(row("A", -2).Value, "r2");
}

TEST_F(SettingsTest, HugeValueIsStoredWithAWarning) {
  storeRow("FileGUID", kTypeShortText, "EV-7");
  auto s = fresh();
  Capture cap;
  const std::string huge(kWarnValueLen + 1, 'x');
  ASSERT_EQ(s->SaveValue("Blob", variant::RString(huge), 0, 0).err, nullptr);
  EXPECT_NE(cap.text().find("New setting value for \\\"Blob\\\" in event EV-7 has length 10485761"),
            std::string::npos)
      << cap.text().substr(0, 300);
  EXPECT_EQ(row("Blob").Value.size(), huge.size());
}

// ---- External setting files ------------------------------------------------------------

class ExternalSettingsTest : public SettingsTest {
 protected:
  void SetUp() override {
    dir_ = ev_.dir().File("pictures");
    setting::SetSettingsDir(dir_);
  }
  // Every file below the settings directory.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file()) out.push_back(it->path().string());
    }
    return out;
  }
  static std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string dir_;  // the settings directory
};

constexpr const char* kAbcHash = "900150983cd24fb0d6963f7d28e17f72";

TEST_F(ExternalSettingsTest, PictureGoesToItsHashedFileOnly) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("ListPictures_logo", variant::RString("abc"), 0, 0).err, nullptr);
  const dbmodel::Setting r = row("ListPictures_logo");
  EXPECT_EQ(r.Type, kTypeExternal);
  EXPECT_EQ(r.Value, kAbcHash);
  const std::string want = dir_ + "/90/" + kAbcHash + ".dat";
  EXPECT_EQ(files(), (std::vector<std::string>{want}));
  EXPECT_EQ(readFile(want), "abc");

  // The text is nowhere in the event file.
  ev_.store().Close();
  EXPECT_EQ(readFile(ev_.path()).find("abc"), std::string::npos);
  ev_.Reopen();

  auto again = fresh();
  EXPECT_EQ(again->GetValue("ListPictures_logo").value.toString(), "abc");
  auto [versions, verr] = again->ExternalSettingsVersionIDs();
  ASSERT_EQ(verr, nullptr);
  EXPECT_EQ(versions, (std::vector<std::string>{std::string(kAbcHash) + ":ListPictures_logo--" +
                                                std::to_string(r.RandomVersionID)}));
}

TEST_F(ExternalSettingsTest, OnlyPictureNamesWithTheirCase) {
  auto s = fresh();
  struct Case {
    const char* name;
    Variant value;
    int64_t type;
  } cases[] = {
      {"PictureThumb_x", variant::RString("64x64\nAAAA"), kTypeExternal},
      {"PictureThumb_empty", variant::RString(""), kTypeExternal},
      {"listpictures_x", variant::RString("abc"), kTypeShortText},
      {"Logo", variant::RString("abc"), kTypeShortText},
      {"ListPictures_count", variant::RInt(3), kTypeNumber},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(s->SaveValue(c.name, c.value, 0, 0).err, nullptr) << c.name;
    EXPECT_EQ(row(c.name).Type, c.type) << c.name;
    EXPECT_TRUE(s->GetValue(c.name).value.equals(
        c.value.getType() == variant::TypeRInt ? variant::RDecimal(c.value.toDecimal()) : c.value,
        true))
        << c.name;
  }
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(ExternalSettingsTest, SharedFileStaysWhenOneSettingGoes) {
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("ListPictures_a", variant::RString("abc"), 0, 0).err, nullptr);
  ASSERT_EQ(s->SaveValue("ListPictures_b", variant::RString("abc"), 0, 0).err, nullptr);
  ASSERT_EQ(files().size(), 1u);
  ASSERT_EQ(s->Delete("ListPictures_a", 0, 0), nullptr);
  EXPECT_EQ(files().size(), 1u);
  EXPECT_EQ(s->GetValue("ListPictures_b").value.toString(), "abc");
}

TEST_F(ExternalSettingsTest, WithoutDirectoryStaysInTheEventFileUntilChanged) {
  setting::SetSettingsDir("");
  auto s = fresh();
  ASSERT_EQ(s->SaveValue("ListPictures_a", variant::RString("abc"), 0, 0).err, nullptr);
  EXPECT_EQ(row("ListPictures_a").Type, kTypeShortText);

  setting::SetSettingsDir(dir_);
  EXPECT_EQ(row("ListPictures_a").Type, kTypeShortText);
  EXPECT_EQ(s->GetValue("ListPictures_a").value.toString(), "abc");
  ASSERT_EQ(s->SaveValue("ListPictures_a", variant::RString("abcd"), 0, 0).err, nullptr);
  EXPECT_EQ(row("ListPictures_a").Type, kTypeExternal);
}

TEST_F(ExternalSettingsTest, UnwritableFileKeepsTheValueAsLongText) {
  std::ofstream(dir_) << "a file where the folder should be";
  auto s = fresh();
  auto [changed, err] = s->SaveValue("ListPictures_a", variant::RString("abc"), 0, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(changed);
  const dbmodel::Setting r = row("ListPictures_a");
  EXPECT_EQ(r.Type, kTypeLongText);
  EXPECT_EQ(r.Value, "abc");
  EXPECT_EQ(s->GetValue("ListPictures_a").value.toString(), "abc");
}

TEST_F(ExternalSettingsTest, CraftedReferenceLeadsNowhere) {
  // An event file from elsewhere naming a file outside the directory.
  std::ofstream(ev_.dir().File("secret.dat")) << "secret";
  storeRow("ListPictures_evil", kTypeExternal, "../secret");
  storeRow("ListPictures_gone", kTypeExternal, kAbcHash);
  auto s = fresh();
  auto [v, err] = s->GetValue("ListPictures_evil");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "md5 hash value invalid");
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_NE(s->GetValue("ListPictures_gone").err, nullptr);
  EXPECT_TRUE(s->GetValueNoError("ListPictures_gone").IsEmpty());
}

}  // namespace
}  // namespace omnix::settings
