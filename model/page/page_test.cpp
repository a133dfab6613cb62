#include "model/page/page.h"

#include <gtest/gtest.h>

namespace omnix::page {
namespace {

using decimal::Decimal;

TEST(PageTest, ToMM) {
  struct Case {
    Size size;       // the code asked for
    bool landscape;  // the landscape flag
    int64_t width;   // expected width, mm
    int64_t height;  // expected height, mm
  };
  const Case cases[] = {
      {SizeA1, false, 594, 840},
      {SizeA1, true, 840, 594},
      {SizeA2, false, 420, 594},
      {SizeA3, false, 297, 420},
      {SizeA4, false, 210, 297},
      {SizeA4, true, 297, 210},
      {SizeA5, false, 148, 210},
      {SizeLetter, false, 216, 279},
      {SizeLetter, true, 279, 216},
      {SizeLegal, false, 216, 356},
      {SizeLegal, true, 356, 216},
      {SizeA6, false, 105, 148},
      {SizeUserDefined, false, 0, 0},
      {SizeUserDefined, true, 0, 0},
      {-1, false, 0, 0},
      {9, true, 0, 0},
  };
  for (const Case& c : cases) {
    const MM got = ToMM(c.size, c.landscape);
    EXPECT_EQ(got, (MM{Decimal::FromInt(c.width), Decimal::FromInt(c.height)}))
        << "size " << c.size << " landscape " << c.landscape << ": " << got.Width.ToString()
        << " x " << got.Height.ToString();
  }
}

}  // namespace
}  // namespace omnix::page
