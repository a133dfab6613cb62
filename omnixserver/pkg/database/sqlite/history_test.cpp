#include "omnixserver/pkg/database/sqlite/history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/records/history.h"
#include "omnixserver/pkg/database/dbmodel/history_options.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
namespace db = dbmodel;

date::Time UTC(int y, int mo, int d, int h, int mi, int s, int ns = 0) {
  return date::MakeTime(y, mo, d, h, mi, s, ns, date::Location::UTC());
}

std::string ArgText(const Arg& a) { return std::get<std::string>(a.storage()); }

// ---- List conditions ---------------------------------------------------------

TEST(ListConditions, NumbersTravelAsOneJSONParameter) {
  const std::vector<int64_t> pids = {3, 7, 12};
  const Condition c = intsToWhereClause("PID", pids);
  EXPECT_EQ(c.text, "PID IN (SELECT value FROM json_each(?))");
  ASSERT_EQ(c.args.size(), 1u);
  EXPECT_EQ(ArgText(c.args[0]), "[3,7,12]");

  const std::vector<uint8_t> loops = {1, 2};
  const Condition b = bytesToWhereClause("LoopID", loops);
  EXPECT_EQ(b.text, "LoopID IN (SELECT value FROM json_each(?))");
  EXPECT_EQ(ArgText(b.args[0]), "[1,2]");
}

TEST(ListConditions, EmptyListsRestrictNothingOrMatchNothing) {
  const Condition ints = intsToWhereClause("PID", {});
  EXPECT_EQ(ints.text, "1=1");
  EXPECT_TRUE(ints.args.empty());
  EXPECT_EQ(bytesToWhereClause("LoopID", {}).text, "1=1");
  // The bound kinds match no row.
  const Condition in = IntsIn("Field", {});
  EXPECT_EQ(ArgText(in.args[0]), "[]");
  EXPECT_EQ(TextsIn("User", {}).text, "User IN ()");
}

TEST(ListConditions, TextsAreBoundOneEachUpToTheLimit) {
  const std::vector<std::string> users = {"a", "b'; DROP TABLE history; --"};
  const Condition c = TextsIn("User", users);
  EXPECT_EQ(c.text, "User IN (?, ?)");
  ASSERT_EQ(c.args.size(), 2u);
  EXPECT_EQ(ArgText(c.args[1]), users[1]);

  const std::vector<std::string> many(kMaxInlineTexts + 1, "\xff<x>");
  const Condition h = TextsIn("User", many);
  EXPECT_EQ(h.text, "hex(User) IN (SELECT value FROM json_each(?))");
  ASSERT_EQ(h.args.size(), 1u);
  EXPECT_THAT(ArgText(h.args[0]), StartsWith("[\"FF3C783E\",\"FF3C783E\","));
}

TEST(ListConditions, ConditionsJoinWithAnd) {
  Conditions w;
  EXPECT_TRUE(w.empty());
  std::string sql = "SELECT 1";
  w.AppendWhere(sql);
  EXPECT_EQ(sql, "SELECT 1");
  w.Add("a = ?", {1});
  w.Add(TextsIn("b", std::vector<std::string>{"x", "y"}));
  w.AppendWhere(sql);
  EXPECT_EQ(sql, "SELECT 1 WHERE a = ? AND b IN (?, ?)");
  EXPECT_EQ(w.Args().size(), 3u);
}

TEST(HistoryOrderBy, OnlyAColumnAndADirectionPass) {
  const char* good[] = {"ID",       "PID",           "Timestamp DESC", "Field asc",
                        "OldValue", "NewValue Desc", "User",           "Application ASC"};
  for (const char* o : good) {
    auto [clause, err] = historyOrderBy(o);
    EXPECT_EQ(err, nullptr) << o;
    EXPECT_EQ(clause, o) << "used unchanged";
  }
  const char* bad[] = {"",
                       "id",
                       "Timestamp  DESC",
                       "PID DESC, ID",
                       "PID UP",
                       "(SELECT 1)",
                       "PID; DROP TABLE history",
                       "Name DESC",
                       "Timestamp DESC "};
  for (const char* o : bad) {
    auto [clause, err] = historyOrderBy(o);
    EXPECT_THAT(errors::Text(err), StartsWith("invalid order by")) << o;
    EXPECT_EQ(clause, "") << o;
  }
}

// ---- Operations --------------------------------------------------------------

class HistoryTest : public testing::AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    MustExec(raw_,
             "INSERT INTO participants (ID, Bib, Contest) VALUES (3, 3, 4), (7, 7, 4), (9, 9, 5)");
  }

  // Stores an entry through the store; Timestamp is minutes after 08:00 UTC.
  void Add(int64_t pid, int minute, int64_t field, std::string oldValue, std::string newValue,
           std::string user, std::string app) {
    db::History h;
    h.PID = pid;
    h.Timestamp = UTC(2024, 5, 1, 8, minute, 0);
    h.Field = field;
    h.OldValue = std::move(oldValue);
    h.NewValue = std::move(newValue);
    h.User = std::move(user);
    h.Application = std::move(app);
    ASSERT_EQ(store_.HistoryCreate(h), nullptr);
  }

  // A fixed set of entries; entry n (ID n) was made at minute n.
  void AddFixture() {
    Add(3, 1, 17, "a", "b", "anna", "web");    // 1
    Add(3, 2, 18, "b", "c", "bert", "desk");   // 2
    Add(7, 3, 17, "", "x", "anna", "desk");    // 3
    Add(9, 4, 17, "x", "y", "carl", "web");    // 4
    Add(7, 5, 20, "y", "", "bert", "import");  // 5
  }

  std::vector<int64_t> IDs(const std::vector<db::HistoryOption>& opts) {
    auto [list, err] = store_.HistoryLoadWithOptions(opts);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<int64_t> ids;
    for (const auto& h : list) ids.push_back(h->ID);
    return ids;
  }

  std::vector<int64_t> Remaining() {
    auto [list, err] = store_.HistoryLoad();
    EXPECT_EQ(err, nullptr);
    std::vector<int64_t> ids;
    for (const auto& h : list) ids.push_back(h->ID);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(HistoryTest, TimestampsAreStoredInUTCToTheMillisecond) {
  struct Case {
    const char* name;
    date::Time in;
    std::string stored;
  };
  const date::Location plus2 = date::FixedZone("", 2 * 3600);
  const Case cases[] = {
      {"ahead of UTC, below half a millisecond",
       date::MakeTime(2024, 5, 1, 10, 15, 30, 400000, plus2), "2024-05-01 08:15:30+00:00"},
      {"half a millisecond rounds up", UTC(2024, 5, 1, 8, 30, 12, 249500000),
       "2024-05-01 08:30:12.25+00:00"},
      {"into the next second", UTC(2024, 5, 1, 8, 30, 12, 999600000), "2024-05-01 08:30:13+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM history");
    db::History h;
    h.PID = 3;
    h.Timestamp = c.in;
    ASSERT_EQ(store_.HistoryCreate(h), nullptr);
    EXPECT_EQ(QueryText(raw_, "SELECT CAST(Timestamp AS TEXT) FROM history"), c.stored);
    auto [list, err] = store_.HistoryLoadByPID(3);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]->Timestamp.Equal(c.in.Round(std::chrono::milliseconds(1))));
  }
}

TEST_F(HistoryTest, CreateAndLoadKeepEveryField) {
  Add(7, 9, 17, "old", "new", "anna", "web");
  Add(3, 5, 18, "1", "2", "bert", "desk");
  auto [list, err] = store_.HistoryLoad();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(list.size(), 2u);
  // By participant first, then by time.
  const db::History& h = *list[1];
  EXPECT_EQ(list[0]->PID, 3);
  EXPECT_GT(h.ID, 0);
  EXPECT_EQ(h.PID, 7);
  EXPECT_TRUE(h.Timestamp.Equal(UTC(2024, 5, 1, 8, 9, 0)));
  EXPECT_EQ(h.Field, 17);
  EXPECT_EQ(h.OldValue, "old");
  EXPECT_EQ(h.NewValue, "new");
  EXPECT_EQ(h.User, "anna");
  EXPECT_EQ(h.Application, "web");
}

TEST_F(HistoryTest, LoadsByParticipantAreOrderedByParticipantAndTime) {
  Add(7, 9, 1, "", "", "", "");
  Add(3, 8, 1, "", "", "", "");
  Add(7, 2, 1, "", "", "", "");
  Add(3, 1, 1, "", "", "", "");
  auto [all, err] = store_.HistoryLoad();
  ASSERT_EQ(err, nullptr);
  std::vector<int64_t> ids;
  for (const auto& h : all) ids.push_back(h->ID);
  EXPECT_THAT(ids, ElementsAre(4, 2, 3, 1));
  auto [seven, err7] = store_.HistoryLoadByPID(7);
  ASSERT_EQ(err7, nullptr);
  ASSERT_EQ(seven.size(), 2u);
  EXPECT_EQ(seven[0]->ID, 3);
  EXPECT_EQ(seven[1]->ID, 1);
}

TEST_F(HistoryTest, LoadFilters) {
  AddFixture();
  struct Case {
    const char* name;
    std::vector<db::HistoryOption> opts;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {"no options", {}, {1, 2, 3, 4, 5}},
      {"IDs", {db::HistoryOptionWithID({2, 4, 99})}, {2, 4}},
      {"an empty ID list restricts nothing", {db::HistoryOptionWithID({})}, {1, 2, 3, 4, 5}},
      {"participants", {db::HistoryOptionWithPID({7})}, {3, 5}},
      {"an empty PID list restricts nothing", {db::HistoryOptionWithPID({})}, {1, 2, 3, 4, 5}},
      {"fields", {db::HistoryOptionWithField({17, 20})}, {1, 3, 4, 5}},
      {"an empty field list matches nothing", {db::HistoryOptionWithField({})}, {}},
      {"old values", {db::HistoryOptionWithOldValues({"", "x"})}, {3, 4}},
      {"new values", {db::HistoryOptionWithNewValues({""})}, {5}},
      {"applications", {db::HistoryOptionWithApplications({"desk"})}, {2, 3}},
      {"users", {db::HistoryOptionWithUsers({"bert"})}, {2, 5}},
      {"texts compare exactly", {db::HistoryOptionWithUsers({"Bert", "bert "})}, {}},
      {"empty text lists match nothing", {db::HistoryOptionWithNewValues({})}, {}},
      {"empty user list", {db::HistoryOptionWithUsers({})}, {}},
      {"empty application list", {db::HistoryOptionWithApplications({})}, {}},
      {"empty old value list", {db::HistoryOptionWithOldValues({})}, {}},
      {"from and to are inclusive",
       {db::HistoryOptionWithFrom(UTC(2024, 5, 1, 8, 2, 0)),
        db::HistoryOptionWithTo(UTC(2024, 5, 1, 8, 4, 0))},
       {2, 3, 4}},
      {"from and to in another zone",
       {db::HistoryOptionWithFrom(
            date::MakeTime(2024, 5, 1, 10, 2, 0, 0, date::FixedZone("", 7200))),
        db::HistoryOptionWithTo(
            date::MakeTime(2024, 5, 1, 3, 3, 30, 0, date::FixedZone("", -5 * 3600)))},
       {2, 3}},
      {"the contest is honoured by the delete only",
       {db::HistoryOptionWithContest(5)},
       {1, 2, 3, 4, 5}},
      {"conditions combine",
       {db::HistoryOptionWithPID({3, 7}), db::HistoryOptionWithField({17}),
        db::HistoryOptionWithUsers({"anna"})},
       {1, 3}},
      {"the later option of a kind wins",
       {db::HistoryOptionWithPID({3}), db::HistoryOptionWithPID({9})},
       {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(IDs(c.opts), UnorderedElementsAreArray(c.want));
  }
}

TEST_F(HistoryTest, LoadOrderLimitAndOffset) {
  AddFixture();
  struct Case {
    const char* name;
    std::vector<db::HistoryOption> opts;
    std::vector<int64_t> want;  // in this order
  };
  const Case cases[] = {
      {"order by time descending",
       {db::HistoryOptionWithOrderBy("Timestamp desc")},
       {5, 4, 3, 2, 1}},
      {"limit", {db::HistoryOptionWithOrderBy("ID"), db::HistoryOptionWithLimit(2)}, {1, 2}},
      {"limit and offset",
       {db::HistoryOptionWithOrderBy("ID"), db::HistoryOptionWithOffset(1),
        db::HistoryOptionWithLimit(2)},
       {2, 3}},
      {"an offset alone skips rows",
       {db::HistoryOptionWithOrderBy("ID DESC"), db::HistoryOptionWithOffset(3)},
       {2, 1}},
      {"an offset past the end", {db::HistoryOptionWithOffset(9)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(IDs(c.opts), ElementsAreArray(c.want));
  }
  auto [list, err] = store_.HistoryLoadWithOptions({db::HistoryOptionWithOrderBy("PID DESC")});
  ASSERT_EQ(err, nullptr);
  std::vector<int64_t> pids;
  for (const auto& h : list) pids.push_back(h->PID);
  EXPECT_THAT(pids, ElementsAre(9, 7, 7, 3, 3));
}

TEST_F(HistoryTest, AnOrderOutsideTheColumnsFailsBeforeTheFileIsAsked) {
  AddFixture();
  auto [list, err] =
      store_.HistoryLoadWithOptions({db::HistoryOptionWithOrderBy("ID; DELETE FROM history")});
  EXPECT_THAT(errors::Text(err),
              StartsWith("build query failed: invalid order by \"ID; DELETE FROM history\""));
  EXPECT_THAT(list, IsEmpty());
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM history"), 5);
}

TEST_F(HistoryTest, CountPerParticipant) {
  Add(3, 1, 17, "", "", "", "");
  Add(3, 2, 17, "", "", "", "");
  Add(7, 3, 17, "", "", "", "");
  auto pairs = [&](const std::vector<db::HistoryOption>& opts) {
    auto [list, err] = store_.HistoryCount(opts);
    EXPECT_EQ(err, nullptr);
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& c : list) out.emplace_back(c.PID, c.Count);
    return out;
  };
  using P = std::pair<int64_t, int64_t>;
  EXPECT_THAT(pairs({}), UnorderedElementsAre(P{3, 2}, P{7, 1}));
  // Paging and ordering do not apply to a count.
  EXPECT_THAT(pairs({db::HistoryOptionWithLimit(1), db::HistoryOptionWithOffset(1),
                     db::HistoryOptionWithOrderBy("Timestamp DESC")}),
              UnorderedElementsAre(P{3, 2}, P{7, 1}));
  EXPECT_THAT(pairs({db::HistoryOptionWithPID({7})}), ElementsAre(P{7, 1}));
  EXPECT_THAT(pairs({db::HistoryOptionWithField({})}), IsEmpty());
}

TEST_F(HistoryTest, DeleteWithOptions) {
  struct Case {
    const char* name;
    std::vector<db::HistoryOption> opts;
    std::vector<int64_t> left;
  };
  const Case cases[] = {
      {"contest and field",
       {db::HistoryOptionWithContest(4), db::HistoryOptionWithField({17})},
       {2, 4, 5, 6}},
      {"exactly the listed entries", {db::HistoryOptionWithID({2, 5})}, {1, 3, 4, 6}},
      {"one user's entries", {db::HistoryOptionWithUsers({"anna"})}, {2, 4, 5, 6}},
      {"a time span", {db::HistoryOptionWithFrom(UTC(2024, 5, 1, 8, 4, 0))}, {1, 2, 3}},
      {"participants and old values",
       {db::HistoryOptionWithPID({3, 7}), db::HistoryOptionWithOldValues({"b", "y"})},
       {1, 3, 4, 6}},
      {"an empty field list deletes nothing", {db::HistoryOptionWithField({})}, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM history; DELETE FROM sqlite_sequence WHERE name = 'history'");
    AddFixture();
    // An entry of a participant record that is gone (written past the
    // foreign key, as old files hold them): no contest matches it.
    MustExec(raw_, "INSERT INTO history (ID, PID, Field, User) VALUES (6, 42, 17, 'dora')");
    ASSERT_EQ(store_.HistoryDeleteWithOptions(c.opts), nullptr);
    EXPECT_THAT(Remaining(), ElementsAreArray(c.left));
  }
}

TEST_F(HistoryTest, DeleteNeedsACondition) {
  AddFixture();
  const std::vector<std::vector<db::HistoryOption>> refused = {
      {},
      {db::HistoryOptionWithLimit(1)},
      {db::HistoryOptionWithOrderBy("ID"), db::HistoryOptionWithOffset(2)},
  };
  for (const auto& opts : refused) {
    EXPECT_EQ(errors::Text(store_.HistoryDeleteWithOptions(opts)),
              "Not enough options for HistoryDelete");
  }
  EXPECT_THAT(Remaining(), ElementsAre(1, 2, 3, 4, 5));
  ASSERT_EQ(store_.HistoryDeleteAll(), nullptr);
  EXPECT_THAT(Remaining(), IsEmpty());
}

TEST_F(HistoryTest, FailureMessages) {
  MustExec(raw_, "DROP TABLE history");
  db::History h;
  h.PID = 3;
  h.Field = 17;
  h.Timestamp = UTC(2024, 5, 1, 8, 30, 12, 250000000);
  EXPECT_THAT(errors::Text(store_.HistoryCreate(h)),
              StartsWith("insert table values failed <nil> {ID:0 PID:3 Timestamp:2024-05-01 "
                         "08:30:12.25+00:00 Field:17 OldValue: NewValue: User: Application:}: "
                         "no such table"));
  EXPECT_THAT(errors::Text(store_.HistoryLoad().err), StartsWith("query failed: no such table"));
  EXPECT_THAT(errors::Text(store_.HistoryCount({}).err), StartsWith("query failed: no such table"));
  EXPECT_THAT(errors::Text(store_.HistoryDeleteAll()), StartsWith("could not delete <nil>: "));
  EXPECT_THAT(errors::Text(store_.HistoryDeleteWithOptions({db::HistoryOptionWithID({1})})),
              StartsWith("delete table values failed <nil>: "));
}

TEST_F(HistoryTest, FiltersOf50000IDs) {
  MustExec(raw_,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
           "INSERT INTO history (ID, PID, Field) SELECT i, 3 + (i % 2) * 4, i % 10 FROM n");
  std::vector<int64_t> ids;
  for (int64_t i = 10001; i <= 60000; ++i) ids.push_back(i);
  auto [list, err] = store_.HistoryLoadWithOptions({db::HistoryOptionWithID(ids)});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(list.size(), 50000u);
  EXPECT_EQ(list.front()->ID, 10001);

  auto [counts, cerr] = store_.HistoryCount({db::HistoryOptionWithID(ids)});
  ASSERT_EQ(cerr, nullptr);
  int64_t total = 0;
  for (const auto& c : counts) total += c.Count;
  EXPECT_EQ(total, 50000);

  ASSERT_EQ(store_.HistoryDeleteWithOptions({db::HistoryOptionWithID(ids)}), nullptr);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM history"), 10000);
  EXPECT_EQ(QueryInt(raw_, "SELECT max(ID) FROM history"), 10000);
}

TEST_F(HistoryTest, LongTextListsMatchByteForByte) {
  Add(3, 1, 17, "a", "b", "anna", "web");
  Add(3, 2, 17, "a", "b",
      "\xff"
      "bad utf-8",
      "web");
  Add(3, 3, 17, "a", "b", "Anna", "web");
  std::vector<std::string> users;
  for (size_t i = 0; i < kMaxInlineTexts + 10; ++i) users.push_back("user" + std::to_string(i));
  users.push_back("anna");
  users.push_back(
      "\xff"
      "bad utf-8");
  EXPECT_THAT(IDs({db::HistoryOptionWithUsers(users)}), UnorderedElementsAre(1, 2));
}

}  // namespace
}  // namespace omnix::sqlite
