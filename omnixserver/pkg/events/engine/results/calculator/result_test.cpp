#include "omnixserver/pkg/events/engine/results/calculator/result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace omnix::calculator {
namespace {

using decimal::Decimal;

TEST(SelectRawDataFunction, FormulaTexts) {
  struct Case {
    std::string formula;
    int64_t code;
    int64_t number;
  };
  const std::vector<Case> cases = {
      {"(rawdataf)", 1, 0},
      {"(RAWDATAF) ", kRawDataRules, 0},
      {"(RAWDATAL12)", kRawDataLapNo, 12},
      {"(RAWDATA07)", kRawDataReadNo, 7},
      {"(RAWDATA0)", 0, 0},
      {"(RAWDATA)", kRawDataRules, 0},
      {"", kRawDataRules, 0},
      {"(RAWDATAL1-T0)", 11, 0},
      {"(RAWDATALCOUNT)", 6, 0},
      {"(RAWDATAL)", kRawDataRules, 0},
      {"(RAWDATAL1x)", kRawDataRules, 0},
      {"[T1]+1", kRawDataRules, 0},
  };
  for (const Case& c : cases) {
    RawDataFunction f = SelectRawDataFunction(c.formula);
    EXPECT_EQ(f.code, c.code) << "'" << c.formula << "'";
    EXPECT_EQ(f.number, c.number) << "'" << c.formula << "'";
  }
}

TEST(WaveTimeTable, LaterLinesWinAndOddLinesAreSkipped) {
  auto table = CreateWaveTimeTable("3600;a\r\n3,5;B;x\r\n7200,5;b\r\n100;A\r\nnope;C\r\n;D");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table["A"], Decimal::FromInt(100));
  EXPECT_EQ(table["B"], Decimal::FromFloat(7200.5));
  EXPECT_EQ(EncodeWaveTimeTable(table), "100;A\r\n7200.5;B");
  EXPECT_EQ(CreateWaveTimeTable(EncodeWaveTimeTable(table)), table);
  // Keys keep their blanks.
  EXPECT_EQ(CreateWaveTimeTable("5; x ").count(" X "), 1u);
}

}  // namespace
}  // namespace omnix::calculator
