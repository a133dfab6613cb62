// The definition areas, settings and the chip file against the real event
// server, each test with a server and an event of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "omnixbase/omnixclient/chipfile.h"
#include "omnixbase/omnixclient/definitions.h"
#include "omnixbase/omnixclient/server_testing.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::omnixclient {
namespace {

using namespace std::chrono_literals;

// The real event server with a fresh event, and a cache over its counters.
class DefinitionsServerTest : public testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure()) return;
    conn = conn_;
    cache = cache::NewCache(cache::FromConn(conn));
  }
  void TearDown() override {
    if (cache) cache->Close();
    ServerTest::TearDown();
  }

  // Waits until the server has pushed a settings counter above before.
  void WaitCounterAbove(int64_t before) {
    for (int i = 0; i < 400 && conn->ModJobIDSettings() <= before; ++i) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(conn->ModJobIDSettings(), before);
  }

  std::shared_ptr<omnixconn::OmnixConn> conn;  // the client's connection
  std::shared_ptr<cache::Cache> cache;         // the client's cache
};

// Saves an item, finds it with the read, deletes it and no longer finds it.
template <class Read, class Find>
void RoundTrip(const char* area, Read read, Find find, std::function<errors::Error()> save,
               std::function<errors::Error()> del) {
  SCOPED_TRACE(area);
  ASSERT_EQ(save(), nullptr);
  auto [after, err] = read();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_TRUE(find(after));
  ASSERT_EQ(del(), nullptr);
  auto [gone, gerr] = read();
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  EXPECT_FALSE(find(gone));
}

TEST_F(DefinitionsServerTest, EveryPlainAreaSavesReadsAndDeletes) {
  {
    AgeGroups a(conn);
    model::AgeGroup g;
    g.Name = "M40";
    g.Contest = 0;
    int64_t id = 0;
    RoundTrip(
        "agegroups", [&] { return a.GetAll(); },
        [&](const auto& l) {
          for (const auto& x : l) {
            if (x.Name == "M40") return true;
          }
          return false;
        },
        [&] {
          auto [ids, err] = a.Save({g});
          if (!err && ids.size() == 1) id = ids[0];
          return err;
        },
        [&] { return a.Delete(id, 0, 0); });
  }
  {
    Exporters x(conn);
    model::Exporter e;
    e.Name = "Live";
    int64_t id = 0;
    RoundTrip(
        "exporters", [&] { return x.GetAll(); },
        [&](const auto& l) { return l.size() == 1 && l[0].Name == "Live"; },
        [&] {
          auto [saved, err] = x.Save(e);
          id = saved;
          if (!err) {
            auto [one, gerr] = x.Get(saved);
            EXPECT_EQ(one.Name, "Live") << errors::Text(gerr);
          }
          return err;
        },
        [&] { return x.Delete(id); });
    EXPECT_EQ(errors::No(x.Get(id).err), -404);  // the server's own answer
  }
  {
    Rankings r(conn);
    model::Ranking k;
    k.Name = "Overall";
    int64_t id = 0;
    RoundTrip(
        "ranks", [&] { return r.GetAll(); },
        [&](const auto& l) {
          for (const auto& x : l) {
            if (x.ID == id && x.Name == "Overall") return true;
          }
          return false;
        },
        [&] {
          auto [ids, err] = r.Save({k});
          if (!err && ids.size() == 1) id = ids[0];
          return err;
        },
        [&] { return r.Delete(id); });
  }
  {
    Results r(conn);
    model::Result res;
    res.ID = 42;
    res.Name = "Lap";
    RoundTrip(
        "results", [&] { return r.Get(); },
        [&](const auto& l) {
          for (const auto& x : l) {
            if (x.ID == 42 && x.Name == "Lap") return true;
          }
          return false;
        },
        [&] { return r.Save({res}); }, [&] { return r.Delete(42); });
  }
  {
    TeamScores t(conn);
    model::TeamScore ts;
    ts.ID = 3;
    ts.Name = "Clubs";
    RoundTrip(
        "teamscores", [&] { return t.GetAll(); },
        [&](const auto& l) {
          for (const auto& x : l) {
            if (x.ID == 3 && x.Name == "Clubs") return true;
          }
          return false;
        },
        [&] { return t.Save(ts); }, [&] { return t.Delete(3); });
  }
  {
    TimingPoints t(conn);
    model::TimingPoint tp;
    tp.Name = "Mid";
    RoundTrip(
        "timingpoints", [&] { return t.GetAll(); },
        [&](const auto& l) {
          for (const auto& x : l) {
            if (x.Name == "Mid") return true;
          }
          return false;
        },
        [&] { return t.Save(tp, ""); }, [&] { return t.Delete("Mid"); });
  }
  {
    UserDefinedFields u(conn);
    RoundTrip(
        "userdefinedfields", [&] { return u.Get(); },
        [&](const auto& l) { return l.size() == 1 && l[0].Expression == "1+1"; },
        [&] {
          return u.Set({{"Two", "1+1", "", ""}});
        },
        [&] { return u.Set({}); });
  }
  EXPECT_EQ(TimingPointRules(conn).GetAll().err, nullptr);
  EXPECT_EQ(Vouchers(conn).Get("").err, nullptr);
  EXPECT_EQ(Vouchers(conn).Get("NONE").err, nullptr);
}

TEST_F(DefinitionsServerTest, CachedAreasSaveReadAndDeleteOnceTheCounterMoved) {
  Contests contests(conn, cache);
  model::Contest c;
  c.ID = 1;
  c.Name = "Run";
  int64_t mid = conn->ModJobIDSettings();
  ASSERT_EQ(contests.Save(c, 0), nullptr);
  WaitCounterAbove(mid);
  auto [one, err] = contests.Get(1);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().Name, "Run");

  // Renumbered: found under the new ID once the counter moved.
  c.ID = 5;
  mid = conn->ModJobIDSettings();
  ASSERT_EQ(contests.Save(c, 1), nullptr);
  WaitCounterAbove(mid);
  auto [all, aerr] = contests.Get(0);
  ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().ID, 5);
  ASSERT_EQ(contests.Get(5).value->front().Name, "Run");

  CustomFields fields(conn, cache);
  model::CustomField f;
  f.Name = "HomeTown";
  mid = conn->ModJobIDSettings();
  {
    auto err = fields.Save({f});
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  WaitCounterAbove(mid);
  auto [city, ferr] = fields.GetByName("hOMEtOWN");
  ASSERT_NE(city, nullptr) << errors::Text(ferr);

  EntryFees fees(conn, cache);
  model::EntryFee fee;
  fee.Name = "Early";
  fee.Contest = 5;
  mid = conn->ModJobIDSettings();
  auto [feeIDs, eerr] = fees.Save({fee});
  ASSERT_EQ(eerr, nullptr) << errors::Text(eerr);
  ASSERT_EQ(feeIDs.size(), 1u);
  WaitCounterAbove(mid);
  ASSERT_EQ(fees.GetAll().value->size(), 1u);

  Splits splits(conn, cache);
  model::Split s;
  s.Name = "Finish";
  s.Contest = 5;
  mid = conn->ModJobIDSettings();
  auto [splitIDs, serr] = splits.Save({s});
  ASSERT_EQ(serr, nullptr) << errors::Text(serr);
  ASSERT_EQ(splitIDs.size(), 1u);
  WaitCounterAbove(mid);
  ASSERT_EQ(splits.GetAll().value->size(), 1u);

  model::Contest second;
  second.ID = 2;
  second.Name = "Walk";
  ASSERT_EQ(contests.Save(second, 0), nullptr);
  BibRanges ranges(conn, cache);
  model::BibRange r1, r2;
  r1.Contest = 2;
  r1.BibStart = 1;
  r1.BibEnd = 99;
  r2.Contest = 2;
  r2.BibStart = 100;
  r2.BibEnd = 199;
  auto [rangeIDs, rerr] = ranges.Save({r1, r2});
  ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
  ASSERT_EQ(rangeIDs.size(), 2u);

  // Deletes, each seen once the counter moved.
  mid = conn->ModJobIDSettings();
  for (errors::Error err : {fees.Delete(feeIDs[0]), splits.Delete(splitIDs),
                            fields.Delete(city->ID), contests.Delete(5)}) {
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  WaitCounterAbove(mid);
  // Let the last of the pushes arrive.
  for (int i = 0; i < 200 && contests.Get(0).value->size() != 1; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  for (int i = 0; i < 200 && !splits.GetAll().value->empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(contests.Get(0).value->front().ID, 2);
  EXPECT_TRUE(fields.GetAll().value->empty());
  EXPECT_TRUE(fees.GetAll().value->empty());
  EXPECT_TRUE(splits.GetAll().value->empty());

  // Bib ranges hand out copies.
  WaitCounterAbove(0);
  auto [mine, berr] = ranges.Get(0, 2);
  ASSERT_EQ(berr, nullptr) << errors::Text(berr);
  ASSERT_EQ(mine.size(), 2u);
  mine[0].BibStart = 5000;
  EXPECT_EQ(ranges.Get(0, 2).value.at(0).BibStart, 1);
  mid = conn->ModJobIDSettings();
  ASSERT_EQ(ranges.Delete(rangeIDs[0]), nullptr);
  WaitCounterAbove(mid);
  for (int i = 0; i < 200 && ranges.Get(0, 2).value.size() != 1; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ranges.Get(0, 0).value.size(), 1u);
}

TEST_F(DefinitionsServerTest, SettingsThroughTheServer) {
  Settings s(conn, cache);
  const int64_t mid = conn->ModJobIDSettings();
  ASSERT_EQ(s.SaveValue("List_One", variant::RString("Run")), nullptr);
  ASSERT_EQ(s.SaveValue("List_Two", variant::RInt(7)), nullptr);
  WaitCounterAbove(mid);
  for (int i = 0; i < 200 && s.NamesByPrefix("List_").value->size() != 2; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  auto [names, nerr] = s.NamesByPrefix("List_");
  ASSERT_EQ(nerr, nullptr) << errors::Text(nerr);
  // The server answers the names without the prefix.
  EXPECT_EQ(*names, (std::vector<std::string>{"One", "Two"}));
  auto [m, err] = s.Get({"List_One", "List_Two"});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(m["List_One"].toString(), "Run");
  EXPECT_EQ(m["List_Two"].toInt(), 7);

  const int64_t before = conn->ModJobIDSettings();
  ASSERT_EQ(s.Delete("List_One"), nullptr);
  WaitCounterAbove(before);
  for (int i = 0; i < 200 && s.NamesByPrefix("List_").value->size() != 1; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(*s.NamesByPrefix("List_").value, std::vector<std::string>{"Two"});
}

TEST_F(DefinitionsServerTest, ChipFileThroughTheServer) {
  ChipFile chips(conn, cache);
  Settings s(conn, cache);
  int64_t mid = conn->ModJobIDSettings();
  ASSERT_EQ(s.SaveValue("ChipFileSearchTransponder", variant::RBool(true)), nullptr);
  ASSERT_EQ(chips.Save({{"T1", "42"}, {"t2", "43"}, {"T3", "42"}}), nullptr);
  WaitCounterAbove(mid);
  for (int i = 0; i < 200 && chips.Count().value != 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(chips.Count().value, 3);
  EXPECT_EQ(chips.GetIdentification("T2").value.text, "43");
  EXPECT_EQ(chips.GetTransponder("42").value.text, "T1;T3");
  EXPECT_TRUE(chips.ModeSearchTransponder().value);
}

}  // namespace
}  // namespace omnix::omnixclient
