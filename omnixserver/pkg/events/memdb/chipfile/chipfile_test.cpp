#include "omnixserver/pkg/events/memdb/chipfile/chipfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::chipfile {
namespace {

// "transponder=identification" of each kept entry.
std::vector<std::string> Entries(const Data& d) {
  std::vector<std::string> out;
  for (const auto& e : d.items) out.push_back(e.Vodiruvizad + "=" + e.Identification);
  return out;
}

TEST(ParseChipFileTest, KeepsWellFormedLinesOfEitherLineEnd) {
  struct Case {
    std::string what;
    std::string text;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"CR LF", "AB12;1\r\nCD34;2", {"AB12=1", "CD34=2"}},
      {"CR LF with a trailing line break", "AB12;1\r\nCD34;2\r\n", {"AB12=1", "CD34=2"}},
      {"LF alone", "AB12;1\nCD34;2\nEF56;3", {"AB12=1", "CD34=2", "EF56=3"}},
      {"LF alone with a trailing line break", "AB12;1\nCD34;2\n", {"AB12=1", "CD34=2"}},
      {"both in one text", "AB12;1\r\nCD34;2\nEF56;3\r\n", {"AB12=1", "CD34=2", "EF56=3"}},
      {"malformed lines left out",
       "AB12;1\r\n\r\nno separator\r\nx;y;z\r\n CD34 ; 2 \r\n;\r\n",
       {"AB12=1", " CD34 = 2 ", "="}},
      {"a CR inside a line stays", "AB12;1\r\rCD34", {"AB12=1\r\rCD34"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataPtr d = ParseChipFile(c.text);
    EXPECT_EQ(Entries(*d), c.want);
  }
}

TEST(ParseChipFileTest, LookupsBothWaysIgnoreCase) {
  DataPtr d = ParseChipFile("aa11;7\r\nBB22;8\r\nAA11;9\r\ncc33;8");
  struct Case {
    std::string key;
    bool byTransponder;
    std::string want;
    bool found;
  };
  const Case cases[] = {
      // The later line of a transponder wins.
      {"AA11", true, "9", true},
      {"aa11", true, "9", true},
      {"Cc33", true, "8", true},
      {"ZZ99", true, "", false},
      // Each identification finds its transponder; several come in file order.
      {"7", false, "aa11", true},
      {"9", false, "AA11", true},
      {"8", false, "BB22;cc33", true},
      {"10", false, "", false},
  };
  for (const Case& c : cases) {
    auto [value, found] = c.byTransponder ? d->GetIdentification(c.key) : d->GetTransponder(c.key);
    EXPECT_EQ(value, c.want) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
  DataPtr named = ParseChipFile("x1;Anna\r\nx2;ANNA");
  EXPECT_EQ(named->GetTransponder("anna").first, "x1;x2");
}

TEST(FormatChipFileTest, JoinsWithCRLFWithoutATrailingBreak) {
  EXPECT_EQ(FormatChipFile(*ParseChipFile("a;1\nbad\nb;2\n")), "a;1\r\nb;2");
  EXPECT_EQ(FormatChipFile(*ParseChipFile("")), "");
}

class ChipFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [s, err] = settings::NewSettings(file.db(), file.la());
    ASSERT_FALSE(err) << errors::Text(err);
    settingsTable = s;
  }
  std::shared_ptr<ChipFile> Fresh() { return std::make_shared<ChipFile>(settingsTable, file.la()); }
  // The stored setting, read by a new store on the file.
  std::string Stored() {
    file.Reopen();
    auto [s, err] = settings::NewSettings(file.db(), file.la());
    EXPECT_FALSE(err);
    settingsTable = s;
    return variant::ToString(s->GetValue("ChipFile").value);
  }

  memdbtest::EventFile file;
  std::shared_ptr<settings::Settings> settingsTable;
};

TEST_F(ChipFileTest, LoadsFromTheSetting) {
  ASSERT_FALSE(settingsTable->SaveValue("ChipFile", variant::RString("T1;5\nT2;6\n"), 0, 0).err);
  auto c = Fresh();
  EXPECT_FALSE(c->IsLoaded());
  auto [text, err] = c->Get();
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(text, "T1;5\r\nT2;6");
  Lookup l = c->GetIdentification("t2");
  EXPECT_FALSE(l.err);
  EXPECT_TRUE(l.found);
  EXPECT_EQ(l.value, "6");
  l = c->GetTransponder("5");
  EXPECT_TRUE(l.found);
  EXPECT_EQ(l.value, "T1");
}

TEST_F(ChipFileTest, SetStoresTheKeptEntriesOfEitherLineEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"T1;5\r\nbad line\r\nT2;6\r\n", "T1;5\r\nT2;6"},
      {"T1;5\nbad line\nT2;6\n", "T1;5\r\nT2;6"},
  };
  for (const auto& [sent, want] : cases) {
    auto c = Fresh();
    ASSERT_FALSE(c->Set("OLD;1"));
    ASSERT_FALSE(c->Set(sent));
    EXPECT_EQ(c->Get().value, want);
    EXPECT_EQ(c->GetIdentification("T2").value, "6");
    EXPECT_FALSE(c->GetIdentification("OLD").found);
    EXPECT_EQ(Stored(), want);
  }
}

TEST_F(ChipFileTest, ClearStoresAnEmptyChipFile) {
  auto c = Fresh();
  ASSERT_FALSE(c->Set("T1;5"));
  ASSERT_FALSE(c->Clear());
  EXPECT_EQ(c->Get().value, "");
  EXPECT_FALSE(c->GetIdentification("T1").found);
  auto [value, err] = settingsTable->GetValue("ChipFile");
  ASSERT_FALSE(err);
  EXPECT_EQ(value.getType(), variant::RString("").getType());  // stored, as an empty text
  EXPECT_EQ(Stored(), "");
}

TEST_F(ChipFileTest, FailedSaveKeepsTheOldChipFile) {
  auto c = Fresh();
  ASSERT_FALSE(c->Set("T1;5"));
  ASSERT_FALSE(file.Drop("settings"));
  EXPECT_TRUE(c->Set("T9;9"));
  EXPECT_EQ(c->Get().value, "T1;5");
  EXPECT_EQ(c->GetIdentification("T1").value, "5");
  EXPECT_FALSE(c->GetIdentification("T9").found);
}

TEST_F(ChipFileTest, FailedLoadIsTheSettingsErrorUnchanged) {
  ASSERT_FALSE(file.Drop("settings"));
  auto c = Fresh();
  auto [text, err] = c->Get();
  auto [value, settingsErr] = settingsTable->GetValueExt("ChipFile", 0, 0);
  ASSERT_TRUE(settingsErr);
  EXPECT_EQ(errors::Text(err), errors::Text(settingsErr));
  EXPECT_FALSE(c->IsLoaded());
  EXPECT_TRUE(c->GetTransponder("1").err);
}

TEST_F(ChipFileTest, Options) {
  auto c = Fresh();
  EXPECT_FALSE(c->SearchTransponder());
  EXPECT_EQ(c->BibToBibAssign(), 0);
  ASSERT_FALSE(
      settingsTable->SaveValue("ChipFileSearchTransponder", variant::RBool(true), 0, 0).err);
  ASSERT_FALSE(settingsTable->SaveValue("chipfilebibtobib", variant::RInt(3), 0, 0).err);
  EXPECT_TRUE(c->SearchTransponder());
  EXPECT_EQ(c->BibToBibAssign(), 3);
}

}  // namespace
}  // namespace omnix::chipfile
