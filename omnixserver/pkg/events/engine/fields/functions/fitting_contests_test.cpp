#include "omnixserver/pkg/events/engine/fields/functions/fitting_contests.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/memdb/results/results.h"

namespace omnix::functions {
namespace {

using decimal::Decimal;
using V = std::vector<std::string>;

// Contest 1 starts around 1000 s, contest 2 around 5000 s (result 1 at the
// timing point "Start"); contest 3 has no start result.
class FittingContestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    results::ResultWithOldID r;
    r.ID = 1;
    r.Name = "Start";
    r.Location = "Start";
    std::vector<results::ResultWithOldID> defs{r};
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
    for (int64_t id : {1, 2, 3}) {
      model::Contest c;
      c.ID = id;
      c.Name = "C" + std::to_string(id);
      c.StartResult = id == 3 ? 0 : 1;
      ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
    }
    int64_t bib = 0;
    for (int64_t s : {990, 1000, 1010}) runner(1, ++bib, s);
    for (int64_t s : {4990, 5000, 5010}) runner(2, ++bib, s);
  }
  gen::PartID runner(int64_t contest, int64_t bib, int64_t start) {
    const gen::PartID pid = ev.Add(bib, contest);
    EXPECT_EQ(ev->Results->InsertChangeTime(pid, 1, Decimal::FromInt(start), "", true, "t", "t"),
              nullptr);
    return pid;
  }
  void detect(gen::PartID pid, int64_t t) {
    model::RawData r;
    r.PID = ev->PartIDs()->IDByPID(pid).value;
    r.TimingPoint = "Start";
    r.Time = Decimal::FromInt(t);
    ASSERT_EQ(ev->RawData->Add(r), nullptr);
  }
  engine::testing::OpenEvent ev;
};

TEST_F(FittingContestsTest, WindowsAgainstDetections) {
  const gen::PartID inOwn = ev.Add(101, 1);
  const gen::PartID inOther = ev.Add(102, 1);
  const gen::PartID none = ev.Add(103, 2);
  const gen::PartID outside = ev.Add(104, 1);
  const gen::PartID noStart = ev.Add(105, 3);
  const gen::PartID zero = ev.Add(106, 0);
  detect(inOwn, 1005);
  detect(inOther, 5005);
  detect(outside, 9000);
  EXPECT_EQ(ev.Texts("fittingContests()", {inOwn, inOther, none, outside, noStart, zero}),
            (V{"1", "2", "2", "", "3", "0"}));
  // Parameters are ignored.
  EXPECT_EQ(ev.Texts("fittingContests(1; 2)", {inOwn}), V{"1"});
}

}  // namespace
}  // namespace omnix::functions
