#include "omnixserver/pkg/database/sqlite/exporters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;
using namespace std::string_literals;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

// Every field distinct, so that a column mixed up with another shows.
model::Exporter FullExporter() {
  model::Exporter e;
  e.Name = "Speaker";
  e.Filter = "[Contest]=1";
  e.TriggerTimingPoint = "Finish";
  e.TriggerSplit = "Km10";
  e.TriggerResultID = 11;
  e.DestinationType = "TCP";
  e.Destination = "127.0.0.1:3000";
  e.Data = "[Bib];[Time]";
  e.MTB = 2;
  e.MQL = 500;
  e.ProcessingDelay = 3;
  e.LineEnding = "\r\n";
  e.StartPaused = true;
  e.IgnoreBefore = Dec("600");  // 0:10:00
  e.IgnoreAfter = Dec("86399.5");
  e.Encoding = "UTF-8";
  e.ConnectMsg = "HELLO";
  e.OrderPos = 7;
  return e;
}

void ExpectSameExporter(const model::Exporter& got, const model::Exporter& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Filter, want.Filter);
  EXPECT_EQ(got.TriggerTimingPoint, want.TriggerTimingPoint);
  EXPECT_EQ(got.TriggerSplit, want.TriggerSplit);
  EXPECT_EQ(got.TriggerResultID, want.TriggerResultID);
  EXPECT_EQ(got.DestinationType, want.DestinationType);
  EXPECT_EQ(got.Destination, want.Destination);
  EXPECT_EQ(got.Data, want.Data);
  EXPECT_EQ(got.MTB, want.MTB);
  EXPECT_EQ(got.MQL, want.MQL);
  EXPECT_EQ(got.ProcessingDelay, want.ProcessingDelay);
  EXPECT_EQ(got.LineEnding, want.LineEnding);
  EXPECT_EQ(got.StartPaused, want.StartPaused);
  EXPECT_EQ(got.IgnoreBefore, want.IgnoreBefore);
  EXPECT_EQ(got.IgnoreAfter, want.IgnoreAfter);
  EXPECT_EQ(got.Encoding, want.Encoding);
  EXPECT_EQ(got.ConnectMsg, want.ConnectMsg);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
}

class ExportersTest : public testing::AccessorTest {
 protected:
  std::vector<std::shared_ptr<model::Exporter>> LoadExporters() {
    auto [list, err] = store_.ExportersLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  model::Exporter Load(int64_t id) {
    for (const auto& e : LoadExporters()) {
      if (e->ID == id) return *e;
    }
    ADD_FAILURE() << "no exporter " << id;
    return {};
  }
  int64_t Store(const model::Exporter& e) {
    auto [id, err] = store_.ExporterCreateOrUpdate(e);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
};

TEST_F(ExportersTest, EmptyTableLoadsEmpty) { EXPECT_TRUE(LoadExporters().empty()); }

TEST_F(ExportersTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    model::Exporter in;
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullExporter()});
  cases.push_back({"zero record", model::Exporter()});
  {
    // Byte for byte: line breaks, control characters, a NUL, invalid UTF-8.
    model::Exporter e = FullExporter();
    e.LineEnding = "\n\r\x00\x03"s;
    e.Destination = "C:\\out\\file.txt\t";
    e.Data = "line1\r\nline2\x1b[0m\xff\xfe"s;
    e.ConnectMsg = "\x02START\x03\x00"s;
    e.IgnoreBefore = Dec("-0.0001");
    e.IgnoreAfter = decimal::Decimal(INT64_MIN);
    e.OrderPos = -3;
    cases.push_back({"texts byte for byte, extreme numbers", e});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    model::Exporter want = c.in;
    want.ID = id;
    ExpectSameExporter(Load(id), want);
  }
}

TEST_F(ExportersTest, StorageForms) {
  // The upsert writes its columns in an order of its own; each value must
  // still reach the column of its name.
  const int64_t id = Store(FullExporter());
  const std::string row = " FROM exporters WHERE ID = " + std::to_string(id);
  EXPECT_EQ(QueryInt(raw_, "SELECT IgnoreBefore" + row), 6000000);
  EXPECT_EQ(QueryInt(raw_, "SELECT IgnoreAfter" + row), 863995000);
  EXPECT_EQ(
      QueryText(raw_,
                "SELECT OrderPos || '|' || MTB || '|' || MQL || '|' || ProcessingDelay || '|' "
                "|| StartPaused || '|' || TriggerResultID || '|' || Encoding || '|' || "
                "ConnectMsg || '|' || Filter || '|' || Data" +
                    row),
      "7|2|500|3|1|11|UTF-8|HELLO|[Contest]=1|[Bib];[Time]");
  EXPECT_EQ(QueryText(raw_, "SELECT hex(LineEnding)" + row), "0D0A");
}

TEST_F(ExportersTest, LoadByOrderPosThenID) {
  for (int64_t pos : {5, 1, 5, -2, 1}) {
    model::Exporter e = FullExporter();
    e.OrderPos = pos;
    Store(e);  // IDs 1 to 5
  }
  std::vector<int64_t> ids;
  for (const auto& e : LoadExporters()) ids.push_back(e->ID);
  EXPECT_THAT(ids, ElementsAre(4, 2, 5, 1, 3));
}

TEST_F(ExportersTest, UpsertAndDelete) {
  const int64_t a = Store(FullExporter());
  model::Exporter e = FullExporter();
  e.ID = a;
  e.Name = "renamed";
  EXPECT_EQ(Store(e), a);
  EXPECT_EQ(Load(a).Name, "renamed");
  e.ID = 30;  // no such row: stored under that ID
  EXPECT_EQ(Store(e), 30);

  EXPECT_EQ(store_.ExporterDelete(a), nullptr);
  EXPECT_EQ(store_.ExporterDelete(a), nullptr);  // no such row: no failure
  ASSERT_EQ(LoadExporters().size(), 1u);
  EXPECT_EQ(LoadExporters()[0]->ID, 30);
}

TEST_F(ExportersTest, FailureTexts) {
  Store(FullExporter());
  MustExec(raw_,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON exporters BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END;"
           "CREATE TRIGGER refuse_insert BEFORE INSERT ON exporters BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.ExporterDelete(1)), "could not delete id [1] <nil>: refused");
  // An ID that no row has: the update changes nothing and the insert fails.
  model::Exporter e = FullExporter();
  e.ID = 9;
  auto [id, err] = store_.ExporterCreateOrUpdate(e);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "insert or ignore failed: <nil>: refused");

  MustExec(raw_, "DROP TABLE exporters");
  auto [list, loadErr] = store_.ExportersLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(loadErr), StartsWith("query failed: no such table: exporters"));
}

}  // namespace
}  // namespace omnix::sqlite
