#include "lib/mariadb/sql.h"

#include <gtest/gtest.h>

#include "lib/mariadb/record.h"

namespace omnix::mariadb {
namespace {

struct Address {
  std::string Street;  // street
  std::string City;    // city
  int64_t Secret = 0;  // never stored
};
BOOST_DESCRIBE_STRUCT(Address, (), (Street, City, Secret))

struct Person {
  std::string Name;     // name
  int64_t ID = 0;       // row key
  bool Active = false;  // flag
  Address Home;         // nested
  std::string Note;     // left out
  std::string Mail;     // tagged
};
BOOST_DESCRIBE_STRUCT(Person, (), (Name, ID, Active, Home, Note, Mail))

struct NoID {
  std::string Key;  // no row key
};
BOOST_DESCRIBE_STRUCT(NoID, (), (Key))

}  // namespace

template <>
struct ColumnTags<Person> {
  static constexpr std::pair<std::string_view, std::string_view> tags[] = {
      {"Home", "Home_,nested"}, {"Note", "-"}, {"Mail", "EMail"}, {"ID", "PersonID"}};
};
template <>
struct ColumnTags<Address> {
  static constexpr std::pair<std::string_view, std::string_view> tags[] = {{"Secret", "-"}};
};

namespace {

std::string Names(const std::vector<Column>& cols) {
  std::string s;
  for (const Column& c : cols) s += (s.empty() ? "" : ",") + c.name + (c.isID ? "*" : "");
  return s;
}

TEST(SqlTest, RecordColumns) {
  // The row key is found by its member name whatever its tag.
  EXPECT_EQ(Names(ColumnsOf<Person>()), "Name,PersonID*,Active,Home_Street,Home_City,EMail");
  EXPECT_EQ(Names(ColumnsOf<NoID>()), "Key");
}

TEST(SqlTest, SelectLimits) {
  struct Row {
    int64_t limit;     // limit
    int64_t maxRows;   // maxRows
    std::string tail;  // expected end of the text, or the error
  };
  const Row rows[] = {
      {0, 0, " FROM p"},
      {5, 0, " FROM p LIMIT 5"},
      {0, 20, " FROM p LIMIT 0,20"},
      {10, 20, " FROM p LIMIT 10,20"},
      {-1, 0, "limit must not be negative"},
      {-1, -1, "limit must not be negative"},
      {0, -1, "maxRows must not be negative"},
  };
  for (const Row& r : rows) {
    auto [text, err] = SelectText(ColumnsOf<NoID>(), "p", "", "", r.limit, r.maxRows);
    if (err) {
      EXPECT_EQ(err->Error(), r.tail) << r.limit << "," << r.maxRows;
      EXPECT_EQ(errors::No(err), 400);
    } else {
      EXPECT_EQ(text, "SELECT Key" + r.tail) << r.limit << "," << r.maxRows;
    }
  }
  auto [text, err] =
      SelectText(ColumnsOf<Person>(), "people", "Name=? AND Active=1", "Name DESC", 1, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(text,
            "SELECT Name,PersonID,Active,Home_Street,Home_City,EMail FROM people WHERE Name=? AND "
            "Active=1 ORDER BY Name DESC LIMIT 1");
  EXPECT_EQ(CountText("people", ""), "SELECT count(*) FROM people");
  EXPECT_EQ(CountText("people", "Active=?"), "SELECT count(*) FROM people WHERE Active=?");
}

TEST(SqlTest, WriteStatements) {
  Person p;
  p.Name = "Ann";
  p.ID = 7;
  p.Active = true;
  p.Home.City = "Graz";
  p.Note = "never sent";
  const std::vector<Column>& cols = ColumnsOf<Person>();

  const Statement ins = SQLInsert(cols, &p, "people");
  EXPECT_EQ(ins.text,
            "INSERT INTO people (Name,Active,Home_Street,Home_City,EMail) VALUES (?,?,?,?,?)");
  ASSERT_EQ(ins.args.size(), 5u);
  EXPECT_EQ(std::get<std::string>(ins.args[0]), "Ann");
  EXPECT_EQ(std::get<int64_t>(ins.args[1]), 1);
  EXPECT_EQ(std::get<std::string>(ins.args[3]), "Graz");

  auto [upd, err] = SQLUpdate(cols, &p, "people");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(
      upd.text,
      "UPDATE people SET Name=?,Active=?,Home_Street=?,Home_City=?,EMail=? WHERE ID=? LIMIT 1");
  ASSERT_EQ(upd.args.size(), 6u);
  EXPECT_EQ(std::get<int64_t>(upd.args.back()), 7);

  // Record order whatever the list's order; unknown names ignored; nested
  // members by their own names.
  auto [pu, perr] = SQLPartialUpdate(cols, &p, "people", {"City", "Nope", "Name", "ID"});
  ASSERT_EQ(perr, nullptr);
  EXPECT_TRUE(pu.chosen);
  EXPECT_EQ(pu.stmt.text, "UPDATE people SET Name=?,Home_City=? WHERE ID=? LIMIT 1");

  auto [none, nerr] = SQLPartialUpdate(cols, &p, "people", {"Nope"});
  EXPECT_EQ(nerr, nullptr);
  EXPECT_FALSE(none.chosen);
  NoID k;
  auto [noneK, nkerr] = SQLPartialUpdate(ColumnsOf<NoID>(), &k, "t", {});
  EXPECT_EQ(nkerr, nullptr);
  EXPECT_FALSE(noneK.chosen);
  auto [someK, skerr] = SQLPartialUpdate(ColumnsOf<NoID>(), &k, "t", {"Key"});
  ASSERT_NE(skerr, nullptr);
  EXPECT_EQ(skerr->Error(), "no ID found");
  auto [updK, ukerr] = SQLUpdate(ColumnsOf<NoID>(), &k, "t");
  ASSERT_NE(ukerr, nullptr);
  EXPECT_EQ(ukerr->Error(), "no ID found");

  const Statement set = SQLSet(cols, &p, "people");
  EXPECT_EQ(set.text,
            "INSERT INTO people (Name,PersonID,Active,Home_Street,Home_City,EMail) VALUES "
            "(?,?,?,?,?,?) ON DUPLICATE KEY UPDATE Name=VALUES(Name), PersonID=VALUES(PersonID), "
            "Active=VALUES(Active), Home_Street=VALUES(Home_Street), Home_City=VALUES(Home_City), "
            "EMail=VALUES(EMail)");
  EXPECT_EQ(set.args.size(), 6u);
  EXPECT_EQ(DeleteText("people"), "DELETE FROM people WHERE ID=? LIMIT 1");
}

TEST(SqlTest, NamesThatBecomeSyntax) {
  for (std::string_view ok : {"sessions", "emailJobMessages", "_t1"}) {
    EXPECT_EQ(CheckTable(ok), nullptr) << ok;
  }
  for (std::string_view bad : {"", "1t", "t;DROP TABLE x", "t t", "`t`", "db.t"}) {
    EXPECT_NE(CheckTable(bad), nullptr) << bad;
  }
  for (std::string_view ok : {"", "Created DESC", "MsgIndex", "A,B ASC", "A DESC, B"}) {
    EXPECT_EQ(CheckOrder(ok), nullptr) << ok;
  }
  for (std::string_view bad : {"A; DROP", "(SELECT 1)", "A DESC LIMIT 1", "A,", "A -- x"}) {
    EXPECT_NE(CheckOrder(bad), nullptr) << bad;
  }
}

}  // namespace
}  // namespace omnix::mariadb
