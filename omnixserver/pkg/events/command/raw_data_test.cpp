#include "omnixserver/pkg/events/command/raw_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/commerce_testing.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

decimal::Decimal D(int64_t s) { return decimal::Decimal::FromInt(s); }

void addDetection(TestEvent& ev, gen::PartID pid, int64_t t) {
  ASSERT_EQ(ev.hub->Sync().WriteJob(false, ev.jb,
                                    [&] { return ev.e->RawData->AddManual("Finish", pid, D(t)); }),
            nullptr);
}

// Contest 1: ten participants with one detection each at 100, 200, ...,
// 1000 s. Contest 2 starts at 500 s: its detection at 400 s is before T0.
struct intervalEvent {
  intervalEvent() {
    model::TimingPoint tp;
    tp.Name = "Finish";
    ev.AddTimingPoint(tp);
    testing::AddContests(ev, 2);
    model::Contest two = ev.e->Contests->GetByID(2).value->Model();
    two.TimeDifference = D(500);
    EXPECT_EQ(ev.e->Contests->InsertChange(2, two).err, nullptr);
    for (int64_t i = 10; i >= 1; --i) addDetection(ev, ev.AddParticipant(i, 1), i * 100);
    late = ev.AddParticipant(20, 2);
    addDetection(ev, late, 400);
    addDetection(ev, late, 600);
    model::RawData none;  // no participant
    none.TimingPoint = "Finish";
    none.Time = D(50);
    EXPECT_EQ(ev.hub->Sync().WriteJob(false, ev.jb, [&] { return ev.e->RawData->Add(none); }),
              nullptr);
  }
  TestEvent ev;
  gen::PartID late = 0;
};

TEST(RawDataCommand, IntervalQuantiles) {
  intervalEvent ie;
  RawData rd(*ie.ev.e);
  struct Case {
    int64_t qs, qe;
    int64_t start, end;
  };
  // 10 times: quantiles 10 and 90 are indexes 1 and 9; 0 and 100 the first
  // and the last; a negative start is 0, an end of 0 is 100.
  const std::vector<Case> cases = {
      {10, 90, 200, 1000}, {0, 100, 100, 1000}, {-5, 0, 100, 1000}, {50, 500, 600, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.qs) + "-" + std::to_string(c.qe));
    auto [w, err] = rd.GetIntervals({}, c.qs, c.qe);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].Contest, 1);
    EXPECT_EQ(w[0].Start, D(c.start));
    EXPECT_EQ(w[0].End, D(c.end));
    // Contest 2: only the detection after its start.
    EXPECT_EQ(w[1].Contest, 2);
    EXPECT_EQ(w[1].Start, D(600));
    EXPECT_EQ(w[1].End, D(600));
  }
  // Invalid detections are left out.
  model::RawDataFilter late;
  late.MinTime = D(550);
  late.MaxTime = D(650);
  ASSERT_EQ(ie.ev.hub->Sync().WriteJob(
                false, ie.ev.jb, [&] { return ie.ev.e->RawData->SetInvalid({}, true, late); }),
            nullptr);
  auto [w, err] = rd.GetIntervals({}, 0, 100);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].Contest, 1);
}

TEST(RawDataCommand, ExportReadsTheDetectionInOrderOfID) {
  intervalEvent ie;
  RawData rd(*ie.ev.e);
  auto [rows, err] = rd.Export({ie.late}, {}, {"RD_Time", "Bib"}, "");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  auto [text, merr] = json::Marshal(rows);
  ASSERT_EQ(merr, nullptr);
  EXPECT_EQ(text, "[[400,20],[600,20]]");
  auto [desc, derr] = rd.Export({ie.late}, {}, {"RD_Time"}, "Time DESC");
  ASSERT_EQ(derr, nullptr);
  EXPECT_EQ(json::Marshal(desc).value, "[[600],[400]]");
  EXPECT_EQ(DefaultExportFields().size(), 28u);
}

}  // namespace
}  // namespace omnix::command
