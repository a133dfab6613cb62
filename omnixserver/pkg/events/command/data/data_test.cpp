#include "omnixserver/pkg/events/command/data/data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixbase/job/result.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/data/data_testing.h"
#include "omnixserver/pkg/events/command/data/map_data.h"
#include "omnixserver/pkg/events/command/data/output.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::data {
namespace {

using Strings = std::vector<std::string>;

variant::RList texts(Strings v) {
  variant::StringList l = variant::NewStringList(v.size());
  for (size_t i = 0; i < v.size(); ++i) l[i] = v[i];
  return l;
}

variant::RList ints(std::vector<int64_t> v) {
  variant::IntList l = variant::NewIntList(v.size());
  for (size_t i = 0; i < v.size(); ++i) l[i] = v[i];
  return l;
}

// ---- Output formats ---------------------------------------------------------------

// Two columns, two rows: a text with a quote and a line break, a number.
std::vector<variant::RList> sample() { return {texts({"a\"b", "x\r\ny"}), ints({7, 12})}; }

TEST(Output, EveryFormatByteForByte) {
  const Strings names = {"Name", "Bib"};
  struct Case {
    std::string format;  // the format's name
    int64_t code;        // the result code
    std::string bytes;   // the output
  };
  const std::vector<Case> cases = {
      {"CSV", 2, "\"a\"\"b\";\"7\"\r\n\"x y\";\"12\"\r\n"},
      {"csv", 2, "\"a\"\"b\";\"7\"\r\n\"x y\";\"12\"\r\n"},
      {"SIMPLE", 2, "a\"b;7\r\nx\r\ny;12"},
      // FIXED: widths from the texts as they are (4 for "x\r\ny"), so the
      // cell with the line break ends one position short.
      {"FIXED", 2, "a\"b  7  \r\nx y 12 \r\n"},
      {"FIXED2", 2, "a\"b 7  \r\nx y 12 \r\n"},
      {"HTML", 2,
       "<table>\r\n<tr>\r\n<td>a&#34;b</td>\r\n<td>7</td>\r\n</tr>\r\n<tr>\r\n<td>x\r\ny</td>\r\n"
       "<td>12</td>\r\n</tr>\r\n</table>"},
      {"JSON", 1, "[[\"a\\\"b\",7],[\"x\\r\\ny\",12]]"},
      {"JSON#", 1, "[[\"a\\\"b\",7],[\"x\\r\\ny\",12]]"},
      {"JSONOBJECT", 1, "[[\"a\\\"b\",\"7\"],[\"x\\r\\ny\",\"12\"]]"},
      {"XML", 3,
       "<list>\r\n<record>\r\n<Name>a&#34;b</Name>\r\n<Bib>7</Bib>\r\n</record>\r\n<record>\r\n"
       "<Name>x&#xD;&#xA;y</Name>\r\n<Bib>12</Bib>\r\n</record>\r\n</list>"},
      {"", 3, ""},
      {" CSV", 3, ""},
      {"CSV ", 3, ""},
      {"PDF", 3, ""},
  };
  const std::string xml = cases[9].bytes;
  for (const Case& c : cases) {
    Output out = FormatOutput(sample(), c.format, names, 0, "");
    EXPECT_EQ(out.code, c.code) << c.format;
    EXPECT_EQ(out.bytes, c.bytes.empty() ? xml : c.bytes) << "format " << c.format;
  }
}

TEST(Output, EmptyForms) {
  const Strings names = {"A"};
  struct Case {
    std::string format;  // the format's name
    std::string noRows;  // columns without rows
    std::string noCols;  // no columns at all
  };
  const std::vector<Case> cases = {
      {"CSV", "", ""},
      {"SIMPLE", "", ""},
      {"FIXED", "", ""},
      {"FIXED2", "", ""},
      {"HTML", "<table>\r\n</table>", "<table></table>"},
      {"XML", "<list>\r\n</list>", "<list></list>"},
      {"JSON", "[]", "[]"},
      {"JSON#", "[]", "[]"},
      {"JSONOBJECT", "[]", "[]"},
  };
  for (const Case& c : cases) {
    std::vector<variant::RList> noRows = {texts({})};
    EXPECT_EQ(FormatOutput(noRows, c.format, names, 0, "").bytes, c.noRows) << c.format;
    EXPECT_EQ(FormatOutput({}, c.format, {}, 0, "").bytes, c.noCols) << c.format;
  }
}

TEST(Output, CSVQuotesAndLoneBreaks) {
  std::vector<variant::RList> cols = {texts({"\"", "a\rb\nc", "\r\n\r\n"})};
  EXPECT_EQ(FormatOutputCSV(cols, ""), "\"\"\"\"\r\n\"a\rb\nc\"\r\n\"  \"\r\n");
  EXPECT_EQ(FormatOutputCSVSimple(cols, ""), "\"\r\na\rb\nc\r\n\r\n\r\n");
}

TEST(Output, FixedCountsCodePoints) {
  // "Zoë" is 4 bytes, 3 code points; the column is 5 code points wide.
  std::vector<variant::RList> cols = {texts({"ab", "Zoë", "abcde"}), texts({"x", "y", "z"})};
  EXPECT_EQ(FormatOutputFixed(cols, false, ""), "ab    x \r\nZoë   y \r\nabcde z \r\n");
}

TEST(Output, HTMLEscapes) {
  std::vector<variant::RList> cols = {texts({"<a href='x'>&\"</a>"})};
  EXPECT_EQ(FormatOutputHTML(cols, ""),
            "<table>\r\n<tr>\r\n<td>&lt;a href=&#39;x&#39;&gt;&amp;&#34;&lt;/a&gt;</td>\r\n"
            "</tr>\r\n</table>");
}

TEST(Output, XMLEscapesAndInvalidCharacters) {
  std::vector<variant::RList> cols = {texts({std::string("<&>'\t\x01\xff") + "\xef\xbf\xbe!"})};
  const Strings names = {"V"};
  EXPECT_EQ(FormatOutputXML(cols, names, ""),
            "<list>\r\n<record>\r\n<V>&lt;&amp;&gt;&#39;&#x9;\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!"
            "</V>\r\n</record>\r\n</list>");
}

TEST(Output, XMLElementNamesAreValidNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bib", "Bib"},         {"Contest.Name", "Contest.Name"},
      {"[Bib]+1", "_Bib__1"}, {"1st", "_1st"},
      {"-x", "_-x"},          {"Zoë", "Zoë"},
      {"a b<c>", "a_b_c_"},   {"", "_"},
      {"a:b", "a_b"},         {"\xff", "_"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(XMLElementName(in), want) << in;
  std::vector<variant::RList> cols = {ints({1})};
  const Strings names = {"[Bib]+1"};
  EXPECT_EQ(FormatOutputXML(cols, names, ""),
            "<list>\r\n<record>\r\n<_Bib__1>1</_Bib__1>\r\n</record>\r\n</list>");
}

TEST(Output, JSONObjectGroups) {
  // The example of two group levels and one cell column.
  std::vector<variant::RList> cols = {texts({"A", "A", "A", "B"}), texts({"X", "X", "Y", "X"}),
                                      ints({1, 2, 3, 4})};
  EXPECT_EQ(FormatOutputStringJSONObject(cols, 2, ""),
            R"({"#1_A":{"#1_X":[["1"],["2"]],"#2_Y":[["3"]]},"#2_B":{"#3_X":[["4"]]}})");
  // Group texts that differ only in case stay one group, keyed by the first.
  std::vector<variant::RList> fold = {texts({"ab", "AB", "x"}), ints({1, 2, 3})};
  EXPECT_EQ(FormatOutputStringJSONObject(fold, 1, ""), R"({"#1_ab":[["1"],["2"]],"#2_x":[["3"]]})");
  // Not sorted: a group text that comes back opens a new group.
  std::vector<variant::RList> back = {texts({"a", "b", "a"}), ints({1, 2, 3})};
  EXPECT_EQ(FormatOutputStringJSONObject(back, 1, ""),
            R"({"#1_a":[["1"]],"#2_b":[["2"]],"#3_a":[["3"]]})");
  // As many columns as group levels: empty rows.
  std::vector<variant::RList> only = {texts({"a", "a"}), texts({"x", "y"})};
  EXPECT_EQ(FormatOutputStringJSONObject(only, 2, ""), R"({"#1_a":{"#1_x":[[]],"#2_y":[[]]}})");
  // Fewer columns than levels.
  EXPECT_EQ(FormatOutputStringJSONObject(only, 3, ""), "[]");
  // Three levels, the top changing while the lower ones stay.
  std::vector<variant::RList> three = {texts({"a", "b"}), texts({"x", "x"}), texts({"p", "p"}),
                                       ints({1, 2})};
  EXPECT_EQ(FormatOutputStringJSONObject(three, 3, ""),
            R"({"#1_a":{"#1_x":{"#1_p":[["1"]]}},"#2_b":{"#2_x":{"#2_p":[["2"]]}}})");
}

TEST(Output, ColumnNotComputedReadsEmpty) {
  std::vector<variant::RList> cols = {ints({1, 2}), variant::RList()};
  EXPECT_EQ(FormatOutput(cols, "JSON", {}, 0, "").bytes, R"([[1,""],[2,""]])");
  EXPECT_EQ(FormatOutput(cols, "CSV", {}, 0, "").bytes, "\"1\";\"\"\r\n\"2\";\"\"\r\n");
}

TEST(Output, DatesInTextsAndJSON) {
  variant::DateList d = variant::NewDateList(2);
  d[0] = date::New(2026, 3, 9);
  d[1] = date::Date();
  std::vector<variant::RList> cols = {d};
  EXPECT_EQ(FormatOutput(cols, "SIMPLE", {}, 0, "02.01.2006").bytes, "09.03.2026\r\n");
  EXPECT_EQ(FormatOutput(cols, "JSON", {}, 0, "").bytes, R"([["2026-03-09"],[""]])");
  EXPECT_EQ(FormatOutput(cols, "JSON#", {}, 0, "").bytes, R"([["#2026-03-09#"],[""]])");
}

// ---- Plain helpers -------------------------------------------------------------------

TEST(List, SizeGuard) {
  const Strings fields = {"[Bib]", "#" + std::string(999, 'x')};
  errors::Error err = CheckListSize(600000, fields);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "Canceled list, would create about 572 MB of data.");
  EXPECT_EQ(CheckListSize(500000, fields), nullptr);
  EXPECT_EQ(CheckListSize(int64_t{1} << 40, Strings{"[Bib]"}), nullptr);
}

TEST(List, SortEntries) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"[Bib]", "[Bib]", fields::kSortAscending},
      {"[Bib] DESC", "[Bib]", fields::kSortDescending},
      {"[Bib] desc", "[Bib]", fields::kSortDescending},
      {"LastName CASE", "LastName", fields::kSortAscendingCaseSensitive},
      {"LastName case", "LastName", fields::kSortAscendingCaseSensitive},
      {"LastName CASE DESC", "LastName CASE", fields::kSortDescending},
      {"LastName DESC CASE", "LastName DESC", fields::kSortAscendingCaseSensitive},
      {"DESC", "DESC", fields::kSortAscending},
  };
  for (const auto& [in, name, mode] : cases) {
    SortEntry e = ParseSortEntry(in);
    EXPECT_EQ(e.name, name) << in;
    EXPECT_EQ(e.mode, mode) << in;
  }
}

TEST(MapData, Distances) {
  auto dec = [](std::string_view s) { return decimal::Decimal::FromString(s).value; };
  EXPECT_EQ(DistanceInMeters(dec("5"), "km"), 5000);
  EXPECT_EQ(DistanceInMeters(dec("5"), "KM"), 5000);
  EXPECT_EQ(DistanceInMeters(dec("1.5"), "miles"), 2414);
  EXPECT_EQ(DistanceInMeters(dec("0.5"), "m"), 1);
  EXPECT_EQ(DistanceInMeters(dec("0.5"), "yards"), 1);
  EXPECT_EQ(DistanceInMeters(dec("-0.5"), "m"), -1);
}

// ---- Commands on an open event -----------------------------------------------------

// An event with a contest 1 ("10 km") and 2, and four participants.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("event.omnix");
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
    auto [e, err] = engine::NewOmnixFile(
        path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    eng = std::move(e);
    testing::AddContestsAndParticipants(*eng);
    eng->Dependencies->Solve();
    sync = std::make_unique<jobsync::Sync>(std::make_shared<jobsync::PriorityRWMutex>(), nullptr,
                                           nullptr);
    d = std::make_unique<Data>(eng.get(), sync.get());
  }
  void TearDown() override {
    if (eng) eng->Close(false);
  }

  std::string list(ListRequest r) {
    auto [out, err] = d->List(r);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return out.bytes;
  }

  memdbtest::TempDir dir;
  std::string path;
  std::unique_ptr<engine::Engine> eng;
  std::unique_ptr<jobsync::Sync> sync;
  std::unique_ptr<Data> d;
};

TEST_F(DataTest, Count) {
  EXPECT_EQ(d->Count(""), 4);
  EXPECT_EQ(d->Count("[Contest]=1"), 3);
  EXPECT_EQ(d->Count("[Contest]=1 AND [Sex]=\"F\""), 1);
  EXPECT_EQ(d->Count("[Bib]>100"), 0);
  // A text literal with doubled quotes stays one text.
  EXPECT_EQ(d->Count(R"([Sex]="f"" OR ""1""=""1")"), 0);
  EXPECT_EQ(d->Count(R"([Contest] IN "1"" OR ""1""=""1")"), 0);
  EXPECT_EQ(d->Count(R"([Contest] IN "1,2")"), 4);
}

TEST_F(DataTest, Eval) {
  std::vector<variant::Variant> v = d->Eval(Strings{"1+2", "\"a\" & \"b\""});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].toString(), "3");
  EXPECT_EQ(v[1].toString(), "ab");
  EXPECT_TRUE(d->Eval(Strings{}).empty());
  // A formula nested beyond the parser's limits gives a value, no crash.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(d->Eval(Strings{deep}).size(), 1u);
  EXPECT_EQ(d->Count(deep), d->Count(deep));
  ListRequest r;
  r.fields = {deep};
  r.sort = {deep};
  r.filter = deep;
  r.listFormat = "SIMPLE";
  EXPECT_EQ(d->List(r).err, nullptr);
}

TEST_F(DataTest, ListSortedFilteredLimited) {
  ListRequest r;
  r.fields = {"[Bib]", "[LastName]"};
  r.listFormat = "CSV";
  // Without sort entries, in participant order.
  EXPECT_EQ(list(r),
            "\"1\";\"Zeller\"\r\n\"2\";\"adam\"\r\n\"3\";\"Meier\"\r\n\"4\";\"Bauer\"\r\n");
  r.sort = {"[LastName] DESC"};
  EXPECT_EQ(list(r),
            "\"1\";\"Zeller\"\r\n\"3\";\"Meier\"\r\n\"4\";\"Bauer\"\r\n\"2\";\"adam\"\r\n");
  // With case told apart, lower case sorts after upper case in byte order
  // or by the collator; either way "adam" is no longer first of the
  // ascending case-insensitive order.
  r.sort = {"[LastName]"};
  EXPECT_EQ(list(r),
            "\"2\";\"adam\"\r\n\"4\";\"Bauer\"\r\n\"3\";\"Meier\"\r\n\"1\";\"Zeller\"\r\n");
  r.filter = "[Contest]=1";
  r.limitFrom = 2;
  r.limitTo = 3;
  EXPECT_EQ(list(r), "\"3\";\"Meier\"\r\n\"1\";\"Zeller\"\r\n");
  r.limitFrom = 5;
  EXPECT_EQ(list(r), "");
  r.filter = "[Bib]>100";
  r.limitFrom = r.limitTo = 0;
  r.listFormat = "html";
  EXPECT_EQ(list(r), "<table>\r\n</table>");
}

TEST_F(DataTest, ListMultiplier) {
  ListRequest r;
  r.fields = {"[Bib]"};
  r.filter = "[Contest]=2";
  r.multiplierField = "3";
  r.listFormat = "SIMPLE";
  EXPECT_EQ(list(r), "4\r\n4\r\n4");
  // Limits count the repeated rows.
  r.filter = "";
  r.multiplierField = "2";
  r.limitFrom = 2;
  r.limitTo = 3;
  EXPECT_EQ(list(r), "1\r\n2");
  // A multiplier from the participants' data.
  r.limitFrom = r.limitTo = 0;
  r.filter = "[Bib]<=2";
  r.multiplierField = "[Bib]";
  EXPECT_EQ(list(r), "1\r\n2\r\n2");
  // The copy numbers of the rows kept, for the placeholder {n}.
  r.fields = {"[Bib]", "{n}"};
  EXPECT_EQ(list(r), "1;1\r\n2;1\r\n2;2");
  r.limitFrom = 2;
  EXPECT_EQ(list(r), "2;1\r\n2;2");
  r.limitFrom = 0;
  r.filter = "[Bib]=4";
  r.multiplierField = "3";
  EXPECT_EQ(list(r), "4;1\r\n4;2\r\n4;3");
  // A constant multiplier with limits that cut through a participant's copies.
  r.filter = "";
  r.multiplierField = "2";
  r.limitFrom = 2;
  r.limitTo = 3;
  EXPECT_EQ(list(r), "1;2\r\n2;1");
}

TEST_F(DataTest, ListSizeGuardBeforeEvaluation) {
  ListRequest r;
  r.fields = {"#" + std::string(1 << 20, 'x')};
  r.multiplierField = "200";  // 4 participants * 200 rows * 1 MiB
  r.listFormat = "CSV";
  auto [out, err] = d->List(r);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "Canceled list, would create about 800 MB of data.");
  EXPECT_TRUE(out.bytes.empty());
}

TEST_F(DataTest, ListGroupsFeedJSONObject) {
  ListRequest r;
  r.fields = {"[Contest]", "[LastName]"};
  r.groups = {"[Contest]"};
  r.sort = {"[Contest]", "[Bib]"};
  r.listFormat = "JSONOBJECT";
  EXPECT_EQ(list(r), R"({"#1_1":[["Zeller"],["adam"],["Meier"]],"#2_2":[["Bauer"]]})");
}

// A rank of a ranking, as ranking fields describe themselves to filters.
class rankField final : public fields::LeafField, public fields::FilterTermSource {
 public:
  explicit rankField(int64_t id) : id_(id) {}
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<rankField>(id_); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    return variant::NewIntList(pids.size());
  }
  std::string ToString(bool, int) const override { return "[Rank" + std::to_string(id_) + "]"; }
  fields::FilterTerm AsFilterTerm() const override {
    return {fields::FilterTermKind::kRanking, id_, fields::kRankingSubFieldRank};
  }

 private:
  int64_t id_;
};

TEST_F(DataTest, AutoRankUse) {
  auto own = std::make_shared<rankField>(-1);
  auto stored = std::make_shared<rankField>(3);
  EXPECT_TRUE(d->fieldHasAutoRank(own, nullptr));
  EXPECT_FALSE(d->fieldHasAutoRank(stored, nullptr));
  EXPECT_FALSE(d->fieldHasAutoRank(nullptr, nullptr));
  // Inside a formula, in any parameter.
  fields::FieldPtr plus = eng->Fields->GetField("[Bib]+1", nullptr);
  const auto* e = expressions::AsExpression(plus->Self(nullptr));
  ASSERT_NE(e, nullptr);
  auto withOwn = std::make_shared<expressions::Expression>(
      e->References(), e->Function(), std::vector<fields::FieldPtr>{e->GetParams()[0], own});
  auto withStored = std::make_shared<expressions::Expression>(
      e->References(), e->Function(), std::vector<fields::FieldPtr>{stored, e->GetParams()[1]});
  EXPECT_TRUE(d->fieldHasAutoRank(withOwn, nullptr));
  EXPECT_FALSE(d->fieldHasAutoRank(withStored, nullptr));
}

TEST_F(DataTest, NoAutoRankForPlainFields) {
  gen::GetValueEnv env;
  const Strings fields = {"[Bib]", "[LastName]&[Sex]"};
  const Strings sort = {"[Bib] DESC"};
  EXPECT_EQ(d->getAutoRankID(fields, "[Contest]=1", sort, {}, "", false, &env), 0);
  EXPECT_EQ(d->fieldHasSplitSelector(eng->Fields->GetField("[Bib]+1", nullptr), nullptr), 0);
  EXPECT_EQ(d->replaceSelector("[Bib]+1", &env),
            eng->Fields->GetField("[Bib]+1", nullptr)->ToString(false, 0));
}

TEST_F(DataTest, RealAutoRankAndSelectorFields) {
  // The ranking field of the list's own ranking makes the list rank itself.
  gen::GetValueEnv env;
  EXPECT_GT(d->getAutoRankID(Strings{"[Bib]", "AutoRank"}, "", Strings{"[Bib] DESC"}, {}, "", false,
                             &env),
            0);
  // A selector field stands for its substitute under the list's selector.
  env.Selector = "3\r\n5\r\n7";
  fields::GetFieldEnv plain;
  plain.NoSimplification = true;
  EXPECT_EQ(d->replaceSelector("[SelectorTime]+1", &env),
            eng->Fields->GetField("TTLast(3;5;7)+1", &plain)->ToString(false, 0));
  // Without a selector the field stays.
  gen::GetValueEnv none;
  EXPECT_EQ(d->replaceSelector("SelectorName", &none),
            eng->Fields->GetField("SelectorName", &plain)->ToString(false, 0));
}

TEST_F(DataTest, SplitFieldsOnTheSelector) {
  model::Split s;
  s.ID = -1;
  s.Contest = 1;
  s.Name = "Finish";
  s.TimingPoint = "Finish";
  ASSERT_EQ(eng->Splits->InsertChange({s}).err, nullptr);
  const auto field = [&](std::string_view text) { return eng->Fields->GetField(text, nullptr); };
  EXPECT_EQ(d->fieldHasSplitSelector(field("{Selector}.Gun"), nullptr), kSelector);
  EXPECT_EQ(d->fieldHasSplitSelector(field("{selector.splits}.Chip"), nullptr), kSelectorSplits);
  EXPECT_EQ(d->fieldHasSplitSelector(field("[{Selector.Legs}.Name]&\"x\""), nullptr),
            kSelectorLegs);
  EXPECT_EQ(d->fieldHasSplitSelector(field("Finish.Gun"), nullptr), kSelectorNone);
  EXPECT_TRUE(d->fieldHasAutoRank(field("Finish.AutoRank"), nullptr));
  EXPECT_FALSE(d->fieldHasAutoRank(field("Finish.Overall"), nullptr));
  // The split under the list's selector.
  gen::GetValueEnv env;
  env.Selector = "{LastSplit}";
  EXPECT_EQ(d->replaceSelector("{Selector}.Decimal", &env), "{LastSplit}.Decimal");
  env.Selector = "Finish";
  EXPECT_EQ(d->replaceSelector("{Selector}.Gun.Overall.P", &env), "Finish.Gun.Overall.P");
}

TEST_F(DataTest, TransformationCountsBySex) {
  // The example: contests by sex.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 1, "", false, false, ""),
            R"([["Contest",1,2],["f",1,1],["m",2,0],["",3,1]])");
  // Lines in descending order.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 1, "", false, true, ""),
            R"([["Contest",2,1],["f",1,1],["m",0,2],["",1,3]])");
  // Ordered by their totals.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 1, "", true, true, ""),
            R"([["Contest",1,2],["f",1,1],["m",2,0],["",3,1]])");
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 1, "", true, false, ""),
            R"([["Contest",2,1],["f",1,1],["m",0,2],["",1,3]])");
}

TEST_F(DataTest, TransformationModes) {
  // No match.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "[Bib]>100", 1, "", false, false, ""),
            "[]");
  // No row and no column field: one column and the total.
  EXPECT_EQ(d->Transformation("", Strings{}, "", 1, "", false, false, ""), R"([["",4],["",4]])");
  // Mode 0: the distinct values of a field.
  EXPECT_EQ(d->Transformation("Sex", Strings{}, "", 0, "", false, false, ""),
            R"([["f",null],["m",null],["",null]])");
  // Average of the bibs: contest 1 F 3, M (1+2)/2; contest 2 F 4.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 4, "Bib", false, false, ""),
            R"([["Contest",1,2],["f",3,4],["m",1.5,0],["",2,4]])");
  // Sum, with an empty cell where a line has nobody.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 5, "Bib", false, false, ""),
            R"([["Contest",1,2],["f",3,4],["m",3,""],["",6,4]])");
  // Minimum and maximum.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 2, "LastName", false, false, ""),
            R"([["Contest",1,2],["f","Meier","Bauer"],["m","adam",""],["","adam","Bauer"]])");
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 3, "Bib", false, false, ""),
            R"([["Contest",1,2],["f",3,4],["m",2,""],["",3,4]])");
  // Number of columns.
  EXPECT_EQ(d->Transformation("Sex", Strings{"Contest"}, "", 6, "", false, false, ""),
            R"([["Contest",1,2],["f",1,1],["m",1,""],["",2,1]])");
}

TEST_F(DataTest, TransformationRowCase) {
  // "adam" and "ADAM" fall into one line unless told apart.
  auto [pid, err] = eng->Participants->Add(9, 2, "test");
  ASSERT_EQ(err, nullptr);
  participants::FieldChanges changes{{participant::FldLastName, variant::RString("ADAM")}};
  ASSERT_EQ(eng->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
            nullptr);
  const std::string folded =
      d->Transformation("", Strings{"LastName"}, "[LastName]=\"adam\"", 1, "", false, false, "");
  EXPECT_EQ(folded, R"([["LastName","adam"],["",2],["",2]])");
  const std::string apart = d->Transformation("", Strings{"LastName CASE"}, "[LastName]=\"adam\"",
                                              1, "", false, false, "");
  EXPECT_EQ(apart.substr(0, 12), R"([["LastName")");
  EXPECT_NE(apart.find("\"ADAM\""), std::string::npos);
  EXPECT_NE(apart.find("\"adam\""), std::string::npos);
  EXPECT_NE(apart.find(R"(["",1,1])"), std::string::npos);
}

TEST_F(DataTest, MapData) {
  // Contest 1 has a course track and three splits A, B (after the last) and
  // C (after A); contest 2 has none.
  ASSERT_EQ(eng->memDB->Settings()->SaveValue("GPXFileName", variant::RString("c1.gpx"), 0, 1).err,
            nullptr);
  model::TimingPoint tp;
  tp.Name = "TP1";
  tp.Position = "47.1,11.2";
  ASSERT_EQ(eng->TimingPoints->InsertChange("", tp), nullptr);
  auto split = [&](int64_t id, std::string name, std::string dist, int64_t from, int64_t pos,
                   int64_t type) {
    model::Split s;
    s.ID = id;
    s.Contest = 1;
    s.Name = std::move(name);
    s.Distance = decimal::Decimal::FromString(dist).value;
    s.DistanceUnit = "km";
    s.DistanceFrom = from;
    s.OrderPos = pos;
    s.SplitType = type;
    s.TimingPoint = id == 1 ? "TP1" : "";
    ASSERT_EQ(eng->memDB->Splits()->InsertChange(s).err, nullptr);
  };
  split(1, "A", "5", 0, 100, model::SplitTypeSplit);
  split(2, "B", "2", -1, 200, model::SplitTypeInternal);
  split(3, "C", "1", 1, 300, model::SplitTypeSplit);
  split(4, "Leg", "9", 0, 400, model::SplitTypeLeg);

  auto [m, err] = d->GetMapData("[LastName]", "", "");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->contests.size(), 1u);
  const MapContest& c = m->contests.at(1);
  ASSERT_EQ(c.Splits.size(), 3u);
  EXPECT_EQ(c.Splits[0].Distance, 5000);
  EXPECT_EQ(c.Splits[1].Distance, 7000);
  EXPECT_EQ(c.Splits[2].Distance, 6000);
  EXPECT_EQ(c.Participants.Data.rows.size(), 3u);
  auto [bytes, jerr] = json::Marshal(*m);
  ASSERT_EQ(jerr, nullptr);
  // Participant record IDs are 1..4 in creation order. Split values are
  // those of the split fields (0 while a participant has no time there).
  EXPECT_EQ(
      bytes,
      R"({"1":{"Color":"#ff0000","Splits":[{"Name":"A","Distance":5000,"Position":"47.1,11.2"},)"
      R"({"Name":"B","Distance":7000,"Internal":true},{"Name":"C","Distance":6000}],)"
      R"("Participants":{"Columns":["SplitsTime","SplitsExists","Labels"],"Data":{)"
      R"("1":[[0,0,0],"000","Zeller"],"2":[[0,0,0],"000","adam"],"3":[[0,0,0],"000","Meier"]}}}})");

  // A filter that matches nobody leaves the contest with no rows.
  auto [none, nerr] = d->GetMapData("", "", "[Bib]>100");
  ASSERT_EQ(nerr, nullptr);
  auto [nb, nberr] = json::Marshal(*none);
  EXPECT_NE(nb.find(R"("Columns":["SplitsTime","SplitsExists"],"Data":{})"), std::string::npos)
      << nb;
}

TEST_F(DataTest, MapDataWithoutTracks) {
  auto [m, err] = d->GetMapData("", "", "");
  ASSERT_EQ(err, nullptr);
  ASSERT_TRUE(m.has_value());
  auto [bytes, jerr] = json::Marshal(*m);
  EXPECT_EQ(bytes, "{}");
}

}  // namespace
}  // namespace omnix::data
