#include "omnixserver/pkg/events/memdb/results/overwritevalues/overwritevalues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/log/testing.h"
#include "model/records/participant.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::overwritevalues {
namespace {

using log::testhook::Capture;

// The participant lookup of the number space: number to record ID.
class Lookup final : public gen::Participants {
 public:
  std::map<gen::PartID, int64_t> recordIDs;  // participant number to record ID
  int calls = 0;                             // IDByPID calls so far

  errors::Result<int64_t> BibByPID(gen::PartID) override { return {0, errors::New("unused")}; }
  errors::Result<int64_t> IDByPID(gen::PartID pid) override {
    ++calls;
    auto it = recordIDs.find(pid);
    if (it == recordIDs.end()) return {0, errors::New("pid " + std::to_string(pid) + " not found")};
    return {it->second, nullptr};
  }
};

decimal::Decimal D(int64_t whole) { return decimal::Decimal::FromInt(whole); }

class OverwriteValuesTest : public ::testing::Test {
 protected:
  // Participants 1 to 4 with a row each in the file; numbers 1 to 3 are in
  // the record-ID index, 4 is known to the lookup only.
  OverwriteValuesTest() {
    for (gen::PartID pid = 1; pid <= 4; ++pid) {
      model::Participant p;
      p.Bib = 100 + pid;
      auto [id, err] = file.db()->ParticipantCreateOrUpdate(p);
      EXPECT_FALSE(err) << errors::Text(err);
      lookup.recordIDs[pid] = id;
      if (pid <= 3) partIDs->IDIndex->Set(id, pid);
    }
  }

  std::shared_ptr<OverwriteValues> Fresh() {
    return NewOverwriteValues(file.db(), partIDs, file.la());
  }

  // A row written straight into the file for participant number pid.
  void Row(gen::PartID pid, int64_t resultID, int64_t value) {
    model::Overwrite o;
    o.PID = lookup.recordIDs.at(pid);
    o.ResultID = resultID;
    o.Value = D(value);
    ASSERT_FALSE(file.db()->OverwriteCreateOrUpdate(o).err);
  }

  // "pid/result=value" of every value held, in the table's order.
  static std::vector<std::string> Held(OverwriteValues& t) {
    std::vector<std::string> out;
    errors::Error err = t.Read([&](auto& r) {
      r.Iterate([&](const OverwriteValues::Item& v) {
        out.push_back(std::to_string(v->PID) + "/" + std::to_string(v->Overwrite.ResultID) + "=" +
                      v->Overwrite.Value.ToString());
      });
      return errors::Error();
    });
    EXPECT_FALSE(err) << errors::Text(err);
    return out;
  }

  // "recordID/result=value" of every row of the file, by row ID.
  std::vector<std::string> FileRows() {
    auto [rows, err] = file.db()->OverwritesLoad();
    EXPECT_FALSE(err) << errors::Text(err);
    std::vector<std::string> out;
    for (const auto& o : rows) {
      out.push_back(std::to_string(o->PID) + "/" + std::to_string(o->ResultID) + "=" +
                    o->Value.ToString());
    }
    return out;
  }
  // A row of FileRows for participant number pid.
  std::string Rec(gen::PartID pid, int64_t resultID, const std::string& value) {
    return std::to_string(lookup.recordIDs.at(pid)) + "/" + std::to_string(resultID) + "=" + value;
  }

  memdbtest::EventFile file;
  Lookup lookup;
  std::shared_ptr<gen::PartIDs> partIDs = gen::NewPartIDs(&lookup);
};

TEST_F(OverwriteValuesTest, LoadsOnlyValuesOfNumberedParticipants) {
  Row(2, 5, 20);
  Row(4, 5, 40);  // its participant has no number: stays in the file only
  Row(1, 5, 10);
  Row(1, 6, 11);
  auto t = Fresh();
  EXPECT_FALSE(t->IsLoaded());
  Capture cap;
  auto [values, err] = t->Get(gen::PartIDList{1, 4, 2, 3, 1}, 5);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_TRUE(t->IsLoaded());
  ASSERT_EQ(values.Len(), 5);
  EXPECT_EQ(variant::ToDecimal(values[0]), D(10));
  EXPECT_EQ(variant::GetType(values[0]), variant::TypeRDecimal);
  EXPECT_TRUE(variant::IsEmpty(values[1]));
  EXPECT_EQ(variant::ToDecimal(values[2]), D(20));
  EXPECT_TRUE(variant::IsEmpty(values[3]));
  EXPECT_EQ(variant::ToDecimal(values[4]), D(10));
  // A temporary copy has no values of its own.
  EXPECT_TRUE(variant::IsEmpty(t->Get({-1}, 5).value[0]));
  // The file's order.
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"2/5=20", "1/5=10", "1/6=11"}));
  EXPECT_EQ(t->Count({}, {}).value, 3);
  EXPECT_NE(cap.text().find("Start loading overwrite values"), std::string::npos) << cap.text();
  EXPECT_NE(cap.text().find("OverwriteValues loaded [3]"), std::string::npos) << cap.text();
}

TEST_F(OverwriteValuesTest, InsertChangeReachesTheFile) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(2, 5, D(7)));
  ASSERT_FALSE(t->InsertChange(1, 5, D(8)));
  EXPECT_EQ(lookup.calls, 2);
  // A held value keeps its row and asks nobody for the record ID.
  ASSERT_FALSE(t->InsertChange(2, 5, decimal::Decimal(12345)));
  EXPECT_EQ(lookup.calls, 2);
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"2/5=1.2345", "1/5=8"}));
  EXPECT_EQ(FileRows(), (std::vector<std::string>{Rec(2, 5, "1.2345"), Rec(1, 5, "8")}));
  // A number with record ID but no entry in the index is stored too, and the
  // next load leaves it in the file.
  ASSERT_FALSE(t->InsertChange(4, 5, D(4)));
  EXPECT_EQ(t->Count({4}, {}).value, 1);
  file.Reopen();
  auto again = Fresh();
  EXPECT_EQ(Held(*again), (std::vector<std::string>{"2/5=1.2345", "1/5=8"}));
}

TEST_F(OverwriteValuesTest, UnknownParticipantStoresNothing) {
  auto t = Fresh();
  errors::Error err = t->InsertChange(9, 5, D(1));
  EXPECT_EQ(errors::Text(err), "pid 9 not found");
  EXPECT_EQ(t->Count({}, {}).value, 0);
  EXPECT_TRUE(FileRows().empty());
}

TEST_F(OverwriteValuesTest, DeleteAndCountMatchParticipantsAndResults) {
  struct Case {
    std::string name;
    gen::PartIDList pids;
    std::vector<int64_t> results;
    gen::PartIDList deleted;  // in list order
  };
  const Case cases[] = {
      {"everything", {}, {}, {1, 2, 1, 3}}, {"one participant", {1}, {}, {1, 1}},
      {"one result", {}, {6}, {1}},         {"both", {1, 3}, {5}, {1, 3}},
      {"nothing matches", {2}, {6}, {}},    {"unknown participant", {7}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(file.store().Exec("DELETE FROM overwriteValues").err);
    Row(1, 5, 1);
    Row(2, 5, 2);
    Row(1, 6, 3);
    Row(3, 5, 4);
    auto t = Fresh();
    auto [count, countErr] = t->Count(c.pids, c.results);
    ASSERT_FALSE(countErr);
    EXPECT_EQ(count, static_cast<int64_t>(c.deleted.size()));
    auto [deleted, err] = t->Delete(c.pids, c.results);
    ASSERT_FALSE(err) << errors::Text(err);
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(t->Count(c.pids, c.results).value, 0);
    EXPECT_EQ(t->Count({}, {}).value, 4 - count);
    EXPECT_EQ(static_cast<int64_t>(FileRows().size()), 4 - count);
  }
}

TEST_F(OverwriteValuesTest, DeleteStopsAtTheFirstRefusedRow) {
  Row(1, 5, 1);
  Row(2, 5, 2);
  Row(3, 5, 3);
  auto t = Fresh();
  ASSERT_FALSE(t->Get({1}, 5).err);
  const int64_t second = file.db()->OverwritesLoad().value[1]->ID;
  ASSERT_FALSE(file.Refuse("DELETE", "overwriteValues", "OLD.ID = " + std::to_string(second)));
  auto [deleted, err] = t->Delete({}, {});
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  EXPECT_EQ(deleted, (gen::PartIDList{1}));
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"2/5=2", "3/5=3"}));
  EXPECT_EQ(FileRows(), (std::vector<std::string>{Rec(2, 5, "2"), Rec(3, 5, "3")}));
}

TEST_F(OverwriteValuesTest, FailedStoreLeavesMemory) {
  Row(1, 4, 1);
  Row(2, 5, 2);
  auto t = Fresh();
  ASSERT_FALSE(t->Get({1}, 4).err);
  ASSERT_FALSE(file.Drop("overwriteValues"));
  EXPECT_TRUE(t->InsertChange(1, 4, D(9)));
  EXPECT_TRUE(t->InsertChange(3, 4, D(9)));
  EXPECT_TRUE(t->Delete({}, {}).err);
  EXPECT_TRUE(t->OnResultIDChanged(4, 9));
  EXPECT_TRUE(t->OnResultDeleted(5));
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"1/4=1", "2/5=2"}));
}

TEST_F(OverwriteValuesTest, ParticipantDeletionChangesMemoryOnly) {
  Row(1, 5, 1);
  Row(2, 5, 2);
  Row(1, 6, 3);
  Row(3, 6, 4);
  // Unloaded: nothing happens, and nothing is loaded.
  auto t = Fresh();
  ASSERT_FALSE(t->OnParticipantDeleted({1}));
  EXPECT_FALSE(t->IsLoaded());
  EXPECT_EQ(t->Count({}, {}).value, 4);
  // The file's participant deletion took the rows already; the listener
  // touches memory only, so a row the file still has stays there.
  ASSERT_FALSE(file.db()->ParticipantDelete({lookup.recordIDs[1]}));
  ASSERT_FALSE(t->OnParticipantDeleted({1, 3}));
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"2/5=2"}));
  EXPECT_EQ(FileRows(), (std::vector<std::string>{Rec(2, 5, "2"), Rec(3, 6, "4")}));
  // An empty list stands for all participants.
  ASSERT_FALSE(t->OnParticipantDeleted({}));
  EXPECT_TRUE(t->IsLoaded());
  EXPECT_EQ(t->Count({}, {}).value, 0);
  ASSERT_FALSE(t->InsertChange(2, 5, D(5)));
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"2/5=5"}));
}

TEST_F(OverwriteValuesTest, ResultIDChangeMovesValues) {
  Row(1, 4, 1);
  Row(2, 4, 2);
  Row(2, 5, 3);
  auto t = Fresh();
  const int64_t before = t->Count({}, {4}).value;
  ASSERT_EQ(before, 2);
  ASSERT_FALSE(t->OnResultIDChanged(4, 9));
  EXPECT_EQ(t->Count({}, {9}).value, before);
  EXPECT_EQ(t->Count({}, {4}).value, 0);
  auto [values, err] = t->Get({1, 2}, 9);
  ASSERT_FALSE(err);
  EXPECT_EQ(variant::ToDecimal(values[0]), D(1));
  EXPECT_EQ(variant::ToDecimal(values[1]), D(2));
  EXPECT_TRUE(variant::IsEmpty(t->Get({1}, 4).value[0]));
  EXPECT_EQ(FileRows(), (std::vector<std::string>{Rec(1, 9, "1"), Rec(2, 9, "2"), Rec(2, 5, "3")}));
  // Unloaded: the file alone changes, and the next load reads it.
  auto cold = Fresh();
  ASSERT_FALSE(cold->OnResultIDChanged(5, 6));
  EXPECT_FALSE(cold->IsLoaded());
  EXPECT_EQ(cold->Count({}, {6}).value, 1);
}

TEST_F(OverwriteValuesTest, ResultDeletionReachesTheFile) {
  Row(1, 4, 1);
  Row(2, 5, 2);
  Row(3, 4, 3);
  auto t = Fresh();
  ASSERT_FALSE(t->Get({1}, 4).err);
  ASSERT_FALSE(t->OnResultDeleted(4));
  EXPECT_EQ(Held(*t), (std::vector<std::string>{"2/5=2"}));
  EXPECT_EQ(FileRows(), (std::vector<std::string>{Rec(2, 5, "2")}));
  auto cold = Fresh();
  ASSERT_FALSE(cold->OnResultDeleted(5));
  EXPECT_FALSE(cold->IsLoaded());
  EXPECT_TRUE(FileRows().empty());
}

TEST_F(OverwriteValuesTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("overwriteValues"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get({1}, 1).err).starts_with("could not load overwrite values: "));
  EXPECT_TRUE(t->Count({}, {}).err);
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::overwritevalues
