#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/rawdata/testing.h"

namespace omnix::engine {
namespace {

using decimal::Decimal;

class OverwriteValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pids = fe.AddParticipants(3);
    ov = NewOverwriteValues(&fe.registry, *fe.ev.db, &fe.ev.deps);
    reader = fe.ev.Reader(ov->EntityID(), "result");
  }
  rawdata::testing::FieldsEvent fe;
  gen::PartIDList pids;
  std::shared_ptr<OverwriteValues> ov;
  std::shared_ptr<dependencies::testing::Node> reader;
};

TEST_F(OverwriteValuesTest, SettingTwiceKeepsOneValueAndMarksTheParticipant) {
  ASSERT_EQ(ov->InsertChange(pids[1], 3, Decimal::FromInt(10)), nullptr);
  EXPECT_EQ(fe.ev.Pending(*reader), "[" + std::to_string(pids[1]) + "]");
  ASSERT_EQ(ov->InsertChange(pids[1], 3, Decimal::FromInt(20)), nullptr);
  EXPECT_EQ(ov->Count({}, {}).value, 1);
  auto [vals, err] = ov->Get(pids, 3);
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(vals[0].IsEmpty());
  EXPECT_EQ(vals[1].toDecimal(), Decimal::FromInt(20));
  fe.ev.Pending(*reader);
}

TEST_F(OverwriteValuesTest, DeleteMarksOncePerValueAndNothingWhenNoneMatched) {
  ASSERT_EQ(ov->InsertChange(pids[0], 1, Decimal::FromInt(1)), nullptr);
  ASSERT_EQ(ov->InsertChange(pids[2], 2, Decimal::FromInt(2)), nullptr);
  fe.ev.Pending(*reader);
  ASSERT_EQ(ov->Delete({pids[1]}, {}), nullptr);
  EXPECT_EQ(fe.ev.Pending(*reader), "-");
  ASSERT_EQ(ov->Delete({}, {}), nullptr);
  EXPECT_EQ(fe.ev.Pending(*reader),
            "[" + std::to_string(pids[0]) + " " + std::to_string(pids[2]) + "]");
  EXPECT_EQ(ov->Count({}, {}).value, 0);
}

TEST_F(OverwriteValuesTest, UnknownParticipantIsRefusedWithoutSignal) {
  EXPECT_NE(ov->InsertChange(4242, 1, Decimal::FromInt(1)), nullptr);
  EXPECT_EQ(fe.ev.Pending(*reader), "-");
}

}  // namespace
}  // namespace omnix::engine
