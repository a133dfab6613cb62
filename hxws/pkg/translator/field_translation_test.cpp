#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hxws/pkg/translator/translator.h"

namespace omnix::translator {
namespace {

// German field names: Contest is Wettbewerb, Name is Nachname, Time is Zeit.
const Translation& German() {
  static const Translation t =
      TranslationWithItems("de", {
                                     {"GEN_FIELDS_CONTEST", "Wettbewerb"},
                                     {"GEN_FIELDS_CONTEST.NAME", "Wettbewerb.Name"},
                                     {"GEN_FIELDS_NAME", "Nachname"},
                                     {"GEN_FIELDS_FIRSTNAME", "Vorname"},
                                     {"GEN_FIELDS_TIME", "Zeit"},
                                     {"GEN_FIELDS_RANK", "Rang"},
                                     {"GEN_FIELDS_CLUB", "Verein"},
                                     {"GEN_FIELDS_AGEGROUP1", "Altersklasse1"},
                                     {"GEN_FIELDS_AGEGROUP1.NAME", "AK1.Name"},
                                     {"GEN_FIELDS_COUNTRY", "Länderkürzel"},
                                     {"GEN_FIELDS_EMPTY", ""},
                                     {"GEN_SAVE", "Speichern"},
                                 });
  return t;
}

struct Case {
  std::string in;    // the text
  std::string want;  // its translation
};

TEST(TranslateFieldTest, FromEnglish) {
  const std::vector<Case> cases = {
      {"", ""},
      {"Name", "Nachname"},
      {"name", "Nachname"},
      {"Time3", "Zeit3"},
      {"Name DESC", "Nachname DESC"},
      {"Name desc", "Nachname DESC"},
      {" DESC", " DESC"},  // five bytes: no suffix
      {"Left([Name];3)", "Left([Nachname];3)"},
      {"Unknown", "Unknown"},
      {"Empty", "Empty"},  // an empty text is no translation
      {"Contest.Name", "Wettbewerb.Name"},
      {"Contest.Length", "Wettbewerb.Length"},
      {"AgeGroup1.Name", "AK1.Name"},
      {"[Name] & \" \" & [FirstName]", "[Nachname] & \" \" & [Vorname]"},
      {"Name & FirstName", "Name & FirstName"},  // a formula is no single name
      {"Left(Name;3)", "Left(Name;3)"},
      // Bracketed names are translated after field translation was switched off.
      {"a:b Name [Name]", "a:b Name [Nachname]"},
      {"x\nName [Name]", "x\nName [Nachname]"},
      {"Left(A) [Time]", "Left(A) [Zeit]"},
      // Strings of D-functions are translated, other strings not.
      {"DSum(\"[Contest]=1\";\"[Time]\")", "DSum(\"[Wettbewerb]=1\";\"[Zeit]\")"},
      {"dcount(\"[Club]=\"\"x\"\"\")", "dcount(\"[Verein]=\"\"x\"\"\")"},
      {"Left(\"[Contest]=1\";3)", "Left(\"[Contest]=1\";3)"},
      {"\"[Name]\"", "\"[Name]\""},
      // A bracket left open in one string argument goes on in the next.
      {"DSum(\"[Na me\";\"]\")", "DSum(\"[Na me\";\"]\")"},
      // Numbered fields.
      {"Rank2p", "Rang2p"},
      {"RANK12P", "Rang12p"},
      {"Name1", "Name1"},
      {"Rank2P3", "Rank2P3"},
      {"Rank", "Rang"},
      {"[Time1]-[Time2]", "[Zeit1]-[Zeit2]"},
      // Full-text expressions: only bracketed names change.
      {"#Name [Name] Time", "#Name [Nachname] Time"},
      {"Left(#x \"a)\" [Name]) Name", "Left(#x \"a)\" [Nachname]) Name"},
      {"Left(#x [Name];3)", "Left(#x [Nachname];3)"},
      // HTML tags: bracketed names in attribute values.
      {"<a title=\"[Name] x\">[Name]</a>", "<a title=\"[Nachname] x\">[Nachname]</a>"},
      {"<b>Name</b>", "<b>Name</b>"},
      // Accented names.
      {"Country", "Länderkürzel"},
  };
  for (const Case& c : cases) EXPECT_EQ(German().TranslateField(c.in), c.want) << c.in;
}

TEST(TranslateFieldTest, Back) {
  const std::vector<Case> cases = {
      {"[Nachname]", "[NAME]"},
      {"Nachname", "NAME"},
      {"Zeit3", "TIME3"},
      {"Rang2p", "RANK2p"},
      {"Nachname desc", "NAME DESC"},
      {"Left([Nachname];3)", "Left([NAME];3)"},
      {"Laenderkuerzel", "Laenderkuerzel"},
      {"Länderkürzel", "COUNTRY"},
      {"Landerkurzel", "COUNTRY"},  // accents are removed before the lookup
      {"DSum(\"[Wettbewerb]=1\")", "DSum(\"[CONTEST]=1\")"},
      {"Unbekannt", "Unbekannt"},
      {"Verein.Nachname", "CLUB.NAME"},
      {"Speichern", "Speichern"},  // no field name
  };
  for (const Case& c : cases) EXPECT_EQ(German().TranslateFieldBack(c.in), c.want) << c.in;
}

TEST(TranslateFieldTest, BackTranslationEntries) {
  const Translation& t = German();
  EXPECT_EQ(t.GetItem("GEN_FIELDSBACK_NACHNAME"), "NAME");
  EXPECT_EQ(t.GetItem("GEN_FIELDSBACK_WETTBEWERB"), "CONTEST");
  EXPECT_EQ(t.GetItem("GEN_FIELDSBACK_WETTBEWERB.NAME"), "CONTEST.NAME");
  EXPECT_EQ(t.GetItem("GEN_FIELDSBACK_LANDERKURZEL"), "COUNTRY");
  // Sub-items of an exception without a dot are no field names.
  EXPECT_EQ(t.GetItem("GEN_FIELDSBACK_ALTERSKLASSE1"), "AGEGROUP1");
  EXPECT_EQ(t.GetItem("GEN_FIELDSBACK_AK1.NAME"), "AGEGROUP1.NAME");
  const Translation sub = TranslationWithItems(
      "de", {{"GEN_FIELDS_CONTESTNAME", "Wettbewerbsname"}, {"GEN_FIELDS_TIMETEXT", "Zeittext"}});
  EXPECT_EQ(sub.GetItem("GEN_FIELDSBACK_WETTBEWERBSNAME"), "");
  EXPECT_EQ(sub.GetItem("GEN_FIELDSBACK_ZEITTEXT"), "");
}

TEST(TranslateFieldTest, EndsOnHostileTexts) {
  std::vector<std::string> texts;
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "#[";
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 20000; ++i) s += "DSum(\"[x ";
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 20000; ++i) s += "<a b<a b";
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 20000; ++i) s += "((((]]]]....";
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 40000; ++i) s += "a.";
  texts.push_back(s);
  texts.push_back(std::string(40000, 'a') + "." + s);
  s.clear();
  for (int i = 0; i < 20000; ++i) s += "DSum(\"[a";
  texts.push_back(s + "\"");
  s.clear();
  for (int i = 0; i < 20000; ++i) s += "#[a \"";
  texts.push_back(s);
  for (const std::string& t : texts) {
    const std::string out = German().TranslateField(t);
    EXPECT_EQ(out.size(), t.size());
    EXPECT_EQ(German().TranslateFieldBack(t).size(), t.size());
  }
}

}  // namespace
}  // namespace omnix::translator
