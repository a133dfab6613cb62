#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/variant/list.h"
#include "model/variant/list_testing.h"

namespace omnix::variant {
namespace {

using testing::CleanList;
using testing::Day;
using testing::Dec;
using testing::Describe;
using testing::kAllKinds;
using testing::KindName;
using testing::MessyList;
using testing::SameValue;
using testing::Storage;
using testing::Wall;
using testing::Zoned;

enum class Op { kPlus, kMinus, kMult, kDiv, kDivInt, kMod, kExp };
constexpr Op kOps[] = {Op::kPlus, Op::kMinus, Op::kMult, Op::kDiv, Op::kDivInt, Op::kMod, Op::kExp};
constexpr const char* kOpNames[] = {"Plus", "Minus", "Mult", "Div", "DivInt", "Mod", "Exp"};

RList Apply(const RList& s, Op op, const RList& p) {
  switch (op) {
    case Op::kPlus:
      return s.Plus(p);
    case Op::kMinus:
      return s.Minus(p);
    case Op::kMult:
      return s.Mult(p);
    case Op::kDiv:
      return s.Div(p);
    case Op::kDivInt:
      return s.DivInt(p);
    case Op::kMod:
      return s.Mod(p);
    case Op::kExp:
      return s.Exp(p);
  }
  return RList();
}

Variant Apply(const Variant& s, Op op, const Variant& p) {
  switch (op) {
    case Op::kPlus:
      return s.plus(p);
    case Op::kMinus:
      return s.minus(p);
    case Op::kMult:
      return s.mult(p);
    case Op::kDiv:
      return s.div(p);
    case Op::kDivInt:
      return s.divInt(p);
    case Op::kMod:
      return s.mod(p);
    case Op::kExp:
      return s.exp(p);
  }
  return Variant();
}

// ---- The matrix of kinds ------------------------------------------------------------------
//
// For every receiver kind, one string per operand kind (in the order of
// kAllKinds) with one letter per operation (Plus Minus Mult Div DivInt Mod
// Exp): the kind of the result, B S I F D A(date) T(date-time) V(variant).
// A capital letter is a new list; a small one is written over the receiver,
// except v: over the operand.
struct KindRow {
  ListKind receiver;
  const char* byOperand[8];  // Bool String Int Float64 Decimal Date DateTime Variant
};

constexpr KindRow kRows[] = {
    {ListKind::kBool,
     {"IIIFIIV", "VVVVFIV", "IIIFIIV", "FFFFFIV", "DDDVDIV", "FFFFFIV", "FFFFFIV", "VVVVVVV"}},
    {ListKind::kString,
     {"VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV"}},
    {ListKind::kInt,
     {"iiiFiiV", "VVVVFiV", "iiiFiiV", "FFFFFiV", "DDDVDiV", "FFFFFiV", "FFFFFiV", "VVVVVVV"}},
    {ListKind::kFloat64,
     {"fffFffV", "VVVVVVV", "fffFffV", "fffFffV", "fffFffV", "fffFffV", "fffFffV", "VVVVVVV"}},
    {ListKind::kDecimal,
     {"dddFddV", "VVVVVVV", "dddFddV", "FFFFddV", "dddVddV", "dddFddV", "dddFddV", "VVVVVVV"}},
    {ListKind::kDate,
     {"aaFFFFV", "VVVVVVV", "aaFFFFV", "TTFFFFV", "TTFFFFV", "VIFFFFV", "VFFFFFV", "vvVVVVV"}},
    {ListKind::kDateTime,
     {"ttFFFFV", "VVVVVVV", "ttFFFFV", "ttFFFFV", "ttFFFFV", "VFFFFFV", "VFFFFFV", "vvVVVVV"}},
    {ListKind::kVariant,
     {"VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV", "VVVVVVV"}},
};

ListKind KindOfLetter(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'B':
      return ListKind::kBool;
    case 'S':
      return ListKind::kString;
    case 'I':
      return ListKind::kInt;
    case 'F':
      return ListKind::kFloat64;
    case 'D':
      return ListKind::kDecimal;
    case 'A':
      return ListKind::kDate;
    case 'T':
      return ListKind::kDateTime;
    default:
      return ListKind::kVariant;
  }
}

// A typed element against the scalar result. The typed rules may give
// another numeric kind than the scalar ones (a float quotient where the
// scalar gives an integer or an exact decimal); the number must agree.
::testing::AssertionResult SameNumber(const Variant& got, const Variant& want) {
  if (SameValue(got, want)) return ::testing::AssertionSuccess();
  const bool numeric =
      got.getType() == TypeRFloat && (want.getType() == TypeRInt || want.getType() == TypeRDecimal);
  if (numeric) {
    const double x = got.AsFloat64(), y = want.toFloat64();
    if (x == y || std::fabs(x - y) <= 1e-12 * std::fmax(std::fabs(x), std::fabs(y))) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << Describe(got) << ", want " << Describe(want);
}

// Receivers from makeS, operands from makeP. Clean operands have no zero
// divisor, so every typed rule keeps its kind.
void CheckMatrix(RList (*makeS)(ListKind), RList (*makeP)(ListKind)) {
  const bool clean = makeP == CleanList;
  for (const KindRow& row : kRows) {
    for (size_t pk = 0; pk < 8; ++pk) {
      for (Op op : kOps) {
        const char letter = row.byOperand[pk][static_cast<int>(op)];
        SCOPED_TRACE(std::string(makeS == CleanList ? "clean " : "messy ") +
                     KindName(row.receiver) + " " + kOpNames[static_cast<int>(op)] +
                     (clean ? " clean " : " messy ") + KindName(kAllKinds[pk]));
        const RList s = makeS(row.receiver), p = makeP(kAllKinds[pk]);
        const RList sBefore = s.Copy(), pBefore = p.Copy();
        const RList r = Apply(s, op, p);
        ASSERT_EQ(r.Len(), s.Len());

        // A zero divisor may turn a typed result into a VariantList.
        const bool fellBack =
            !clean && r.Kind() == ListKind::kVariant && KindOfLetter(letter) != ListKind::kVariant;
        if (!fellBack) {
          EXPECT_EQ(KindName(r.Kind()), KindName(KindOfLetter(letter)));
        }

        const bool overReceiver = !fellBack && std::islower(letter) && letter != 'v';
        const bool overOperand = !fellBack && letter == 'v';
        if (overReceiver) {
          EXPECT_EQ(Storage(r), Storage(s)) << "written over the receiver";
        } else {
          EXPECT_NE(Storage(r), Storage(s));
          EXPECT_EQ(Describe(s), Describe(sBefore)) << "the receiver is left as it was";
        }
        if (overOperand) {
          EXPECT_EQ(Storage(r), Storage(p)) << "written over the operand";
        } else {
          EXPECT_NE(Storage(r), Storage(p));
          EXPECT_EQ(Describe(p), Describe(pBefore)) << "the operand is left as it was";
        }

        for (int64_t i = 0; i < s.Len(); ++i) {
          const Variant want = Apply(sBefore.Item(i), op, pBefore.Item(i));
          // A fallback computes with the converted operand (a float where
          // the operand held integers), so only its numbers must agree.
          if (r.Kind() == ListKind::kVariant && !fellBack) {
            EXPECT_TRUE(SameValue(r.Item(i), want))
                << "element " << i << ": " << Describe(r.Item(i)) << ", want " << Describe(want);
          } else {
            EXPECT_TRUE(SameNumber(r.Item(i), want)) << "element " << i;
          }
        }
      }
    }
  }
}

TEST(ListArithTest, EveryPairOfKindsMatchesTheScalarOperation) {
  CheckMatrix(CleanList, CleanList);
}

TEST(ListArithTest, EdgeReceiversKeepTheTypedRules) { CheckMatrix(MessyList, CleanList); }

TEST(ListArithTest, ZerosAndNonNumbersMatchTheScalarOperation) {
  CheckMatrix(CleanList, MessyList);
  CheckMatrix(MessyList, MessyList);
}

// ---- The documented cases -------------------------------------------------------------------

struct Case {
  RList s;
  Op op;
  RList p;
  std::string want;  // Describe of the result
};

void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string what =
        Describe(c.s) + " " + kOpNames[static_cast<int>(c.op)] + " " + Describe(c.p);
    EXPECT_EQ(Describe(Apply(c.s, c.op, c.p)), c.want) << what;
  }
}

decimal::Decimal D(const char* s) { return Dec(s).AsDecimal(); }
datetime::DateTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return Wall(y, mo, d, h, mi, s).AsDateTime();
}

TEST(ListArithTest, Integers) {
  CheckCases({
      {IntList{7, -7}, Op::kDivInt, IntList{2, 2}, "IntList[int:3 int:-3]"},
      {IntList{7, -7}, Op::kMod, IntList{2, 2}, "IntList[int:1 int:-1]"},
      {IntList{6, 9}, Op::kDiv, IntList{3, 2}, "Float64List[float:2 float:4.5]"},
      {IntList{6, 5}, Op::kDiv, IntList{3, 0}, "VariantList[float:2 empty]"},
      {IntList{10, 9}, Op::kDivInt, IntList{2, 0}, "VariantList[int:5 empty]"},
      {IntList{3}, Op::kPlus, DecimalList{D("0.25")}, "DecimalList[dec:3.25]"},
      {IntList{1}, Op::kPlus, DateList{date::New(1899, 12, 31)}, "Float64List[float:2]"},
      {IntList{5, 6}, Op::kMod, VariantList{Variant(), RInt(4)}, "VariantList[empty int:2]"},
      {IntList{7}, Op::kMod, Float64List{2.5}, "IntList[int:1]"},
      {IntList{2, 2}, Op::kExp, IntList{10, -1}, "VariantList[int:1024 int:0]"},
      {IntList{std::numeric_limits<int64_t>::max()}, Op::kPlus, IntList{1},
       "IntList[int:-9223372036854775808]"},
      {IntList{std::numeric_limits<int64_t>::min()}, Op::kDivInt, IntList{-1},
       "IntList[int:-9223372036854775808]"},
      {IntList{std::numeric_limits<int64_t>::min()}, Op::kMod, IntList{-1}, "IntList[int:0]"},
      {IntList{7, 7}, Op::kPlus, StringList{"3", "abc"}, "VariantList[float:10 empty]"},
  });
}

TEST(ListArithTest, Floats) {
  CheckCases({
      {Float64List{7.5, 9}, Op::kDivInt, Float64List{2, 2}, "Float64List[float:3 float:4]"},
      {Float64List{7.5, 9}, Op::kDivInt, Float64List{2, 0}, "VariantList[int:3 empty]"},
      {Float64List{7.5, -7.5}, Op::kMod, IntList{2, 2}, "Float64List[float:1.5 float:-1.5]"},
      {Float64List{7.5}, Op::kMod, Float64List{2.9}, "Float64List[float:1.5]"},
      {Float64List{7.5}, Op::kMod, Float64List{0.9}, "VariantList[empty]"},
      {Float64List{1, 1}, Op::kDiv, Float64List{-0.0, std::numeric_limits<double>::quiet_NaN()},
       "VariantList[empty float:NaN]"},
      {Float64List{1}, Op::kDiv, Float64List{std::numeric_limits<double>::quiet_NaN()},
       "Float64List[float:NaN]"},
      {Float64List{0.5}, Op::kPlus, DecimalList{D("0.25")}, "Float64List[float:0.75]"},
      {Float64List{-8}, Op::kExp, Float64List{0.5}, "VariantList[empty]"},
      // Quotients are cut as the scalar integer quotient cuts them, so a zero
      // divisor elsewhere in the list changes only the kind of the others.
      {Float64List{1e19, -7.5}, Op::kDivInt, Float64List{1, 2},
       "Float64List[float:-9223372036854775808 float:-3]"},
      {Float64List{1e19, -7.5, 1}, Op::kDivInt, Float64List{1, 2, 0},
       "VariantList[int:-9223372036854775808 int:-3 empty]"},
  });
}

TEST(ListArithTest, Decimals) {
  CheckCases({
      {DecimalList{D("2.5")}, Op::kMult, DecimalList{D("1.5")}, "DecimalList[dec:3.75]"},
      {DecimalList{D("0.0001")}, Op::kMult, DecimalList{D("0.5")}, "DecimalList[dec:0]"},
      {DecimalList{D("10"), D("10"), D("10")}, Op::kDiv, DecimalList{D("4"), D("3"), D("0")},
       "VariantList[dec:2.5 float:3.33333333 empty]"},
      {DecimalList{D("7.5")}, Op::kDivInt, DecimalList{D("2")}, "DecimalList[dec:3]"},
      {DecimalList{D("7.5")}, Op::kMod, DecimalList{D("2")}, "DecimalList[dec:1.5]"},
      {DecimalList{D("7.5"), D("1")}, Op::kMod, DecimalList{D("2"), D("0")},
       "VariantList[dec:1.5 empty]"},
      {DecimalList{D("10")}, Op::kDiv, IntList{4}, "Float64List[float:2.5]"},
      {DecimalList{D("10")}, Op::kDiv, Float64List{0}, "VariantList[empty]"},
      // The fallback divides by the operand as converted, a float.
      {DecimalList{D("10"), D("1")}, Op::kDiv, IntList{4, 0}, "VariantList[float:2.5 empty]"},
      {DecimalList{D("1.5")}, Op::kPlus, IntList{2}, "DecimalList[dec:3.5]"},
      {DecimalList{D("1.5")}, Op::kPlus, Float64List{0.25}, "Float64List[float:1.75]"},
      {DecimalList{D("7.5")}, Op::kDivInt, Float64List{2.00001}, "DecimalList[dec:3]"},
      {DecimalList{D("2")}, Op::kExp, IntList{3}, "VariantList[float:8]"},
  });
}

TEST(ListArithTest, DatesCountDaysAndSeconds) {
  const date::Date jan1 = date::New(2024, 1, 1);
  CheckCases({
      {DateList{date::New(1899, 12, 31)}, Op::kPlus, IntList{1}, "DateList[date:1900-01-01]"},
      {DateList{jan1}, Op::kMinus, IntList{1}, "DateList[date:2023-12-31]"},
      {DateList{jan1}, Op::kPlus, BoolList{true}, "DateList[date:2024-01-02]"},
      {DateList{date::New(2024, 3, 1)}, Op::kMinus, DateList{date::New(2024, 2, 1)},
       "IntList[int:29]"},
      {DateList{date::New(2024, 3, 1)}, Op::kPlus, DateList{date::New(2024, 2, 1)},
       "VariantList[empty]"},
      {DateList{jan1}, Op::kPlus, Float64List{0.5}, "DateTimeList[dt:2024-01-01 12:00:00]"},
      {DateList{jan1}, Op::kPlus, DecimalList{D("90")}, "DateTimeList[dt:2024-01-01 00:01:30]"},
      {DateList{jan1}, Op::kMinus, DecimalList{D("1.5")}, "DateTimeList[dt:2023-12-31 23:59:58.5]"},
      {DateList{jan1}, Op::kMinus, DateTimeList{T(2023, 12, 31, 12)}, "Float64List[float:0.5]"},
      {DateList{jan1}, Op::kPlus, DateTimeList{T(2023, 12, 31, 12)}, "VariantList[empty]"},
      {DateList{jan1, jan1}, Op::kPlus, StringList{"1.5", "x"},
       "VariantList[dt:2024-01-02 12:00:00 empty]"},
      {DateList{jan1}, Op::kMult, IntList{2}, "Float64List[float:90584]"},
      {DateTimeList{T(2024, 1, 1, 12)}, Op::kMinus, DateTimeList{T(2024, 1, 1)},
       "Float64List[float:0.5]"},
      {DateTimeList{T(2024, 1, 2, 12)}, Op::kMinus, DateList{jan1}, "Float64List[float:1.5]"},
      {DateTimeList{T(2024, 1, 1, 12)}, Op::kPlus, DateTimeList{T(2024, 1, 1)},
       "VariantList[empty]"},
      {DateTimeList{T(2024, 1, 1, 10)}, Op::kPlus, DecimalList{D("90")},
       "DateTimeList[dt:2024-01-01 10:01:30]"},
      {DateTimeList{T(2024, 1, 1, 10)}, Op::kMinus, DecimalList{D("0.5")},
       "DateTimeList[dt:2024-01-01 09:59:59.5]"},
      {DateTimeList{T(2024, 1, 1, 10)}, Op::kPlus, Float64List{0.5},
       "DateTimeList[dt:2024-01-01 22:00:00]"},
      {DateTimeList{T(2024, 1, 1, 10)}, Op::kMinus, Float64List{1.5},
       "DateTimeList[dt:2023-12-30 22:00:00]"},
      {DateTimeList{T(2024, 1, 31, 10)}, Op::kPlus, IntList{1},
       "DateTimeList[dt:2024-02-01 10:00:00]"},
      {DateTimeList{T(2024, 1, 1, 12)}, Op::kDiv, IntList{2}, "Float64List[float:22646.25]"},
  });
}

TEST(ListArithTest, DateTimePlusDaysFollowsTheCalendarOfItsZone) {
  auto [berlin, err] = date::LoadLocation("Europe/Berlin");
  ASSERT_EQ(err, nullptr);
  // The night of 2024-03-31 has 23 hours in Berlin.
  const datetime::DateTime t(date::MakeTime(2024, 3, 30, 12, 0, 0, 0, berlin), true);
  const RList r = DateTimeList{t}.Plus(IntList{1});
  const datetime::DateTime got = r.As<DateTimeList>()[0];
  EXPECT_EQ(got.Sub(t), std::chrono::hours(23));
  EXPECT_TRUE(got.HasZone());
  EXPECT_EQ(got.Hour(), 12);
}

TEST(ListArithTest, BoolsAreWidenedAndKept) {
  const BoolList b{true, false};
  CheckCases({{b, Op::kPlus, IntList{1, 1}, "IntList[int:2 int:1]"}});
  EXPECT_EQ(Describe(b), "BoolList[bool:true bool:false]");
  CheckCases({{BoolList{true, true}, Op::kDiv, BoolList{true, false}, "VariantList[float:1 empty]"},
              {IntList{3, 4}, Op::kMult, BoolList{true, false}, "IntList[int:3 int:0]"}});
}

TEST(ListArithTest, TextsAndVariants) {
  CheckCases({
      {StringList{"3", "x"}, Op::kMult, IntList{2, 2}, "VariantList[int:6 empty]"},
      {StringList{"5.5", "2"}, Op::kPlus, IntList{1, 1}, "VariantList[dec:6.5 int:3]"},
      {VariantList{Variant(), RInt(2)}, Op::kPlus, IntList{1, 1}, "VariantList[empty int:3]"},
      {VariantList{RInt(7), RString("2")}, Op::kDiv, VariantList{RInt(2), RInt(0)},
       "VariantList[float:3.5 empty]"},
  });
}

// ---- Storage, lengths and caller errors ------------------------------------------------------

TEST(ListArithTest, ZeroDivisorLeavesTheReceiverUntouched) {
  const IntList s{10, 9, 8};
  const RList r = s.DivInt(IntList{2, 3, 0});
  EXPECT_EQ(Describe(r), "VariantList[int:5 int:3 empty]");
  EXPECT_EQ(Describe(s), "IntList[int:10 int:9 int:8]");
  const Float64List f{7.5, 1};
  EXPECT_EQ(Describe(f.Mod(IntList{2, 0})), "VariantList[float:1.5 empty]");
  EXPECT_EQ(Describe(f), "Float64List[float:7.5 float:1]");
}

TEST(ListArithTest, SameKindResultsShareTheReceiver) {
  const IntList s{1, 2};
  const RList r = s.Plus(IntList{10, 20});
  EXPECT_EQ(Storage(r), s.data());
  EXPECT_EQ(Describe(s), "IntList[int:11 int:22]");

  // The same list on both sides.
  const Float64List f{1.5, -2};
  f.Mult(f);
  EXPECT_EQ(Describe(f), "Float64List[float:2.25 float:4]");

  // A date list combined with a VariantList writes over the operand.
  const VariantList p{RInt(1), RInt(2)};
  const RList d = DateList{date::New(2024, 1, 1), date::New(2024, 1, 1)}.Plus(p);
  EXPECT_EQ(Storage(d), p.data());
  EXPECT_EQ(Describe(p), "VariantList[date:2024-01-02 date:2024-01-03]");
}

TEST(ListArithTest, LengthsFollowTheReceiver) {
  CheckCases({
      {IntList{1, 2}, Op::kPlus, IntList{1, 1, 1}, "IntList[int:2 int:3]"},
      {IntList{6}, Op::kDiv, IntList{3, 0}, "Float64List[float:2]"},
      {StringList{"1"}, Op::kPlus, IntList{1, 2}, "VariantList[int:2]"},
      {IntList(), Op::kPlus, IntList{1}, "IntList[]"},
      {IntList(), Op::kDiv, IntList{0}, "Float64List[]"},
      {VariantList(), Op::kExp, IntList{1}, "VariantList[]"},
  });
  // Over the operand: the elements past the receiver's stay in the result.
  const RList r = DateList{date::New(2024, 1, 1)}.Minus(VariantList{RInt(1), RString("x")});
  EXPECT_EQ(Describe(r), "VariantList[date:2023-12-31 text:x]");
}

TEST(ListArithTest, ShortOperandThrows) {
  for (ListKind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    const RList s = CleanList(kind);
    for (Op op : kOps) EXPECT_THROW(Apply(s, op, IntList{1}), std::out_of_range);
  }
}

TEST(ListArithTest, AbsentOperand) {
  struct AbsentCase {
    RList s;
    Op op;
    const char* message;
  };
  const AbsentCase cases[] = {
      {IntList{1}, Op::kPlus, "new type not implemented"},
      {IntList{1}, Op::kMod, "new type not implemented"},
      {BoolList{true}, Op::kDiv, "new type not implemented"},
      {DecimalList{D("1")}, Op::kDivInt, "new type not implemented"},
      {DateList{date::New(2024, 1, 1)}, Op::kPlus, "new type not implemented"},
      {DateTimeList{T(2024, 1, 1)}, Op::kMinus, "new type not implemented"},
      {Float64List{1}, Op::kPlus, "New type not implemented"},
      {Float64List{1}, Op::kMod, "New type not implemented"},
      {DateList{date::New(2024, 1, 1)}, Op::kMult, "New type not implemented"},
      {DateTimeList{T(2024, 1, 1)}, Op::kMod, "New type not implemented"},
  };
  for (const AbsentCase& c : cases) {
    try {
      Apply(c.s, c.op, RList());
      ADD_FAILURE() << Describe(c.s) << " " << kOpNames[static_cast<int>(c.op)] << ": no failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << Describe(c.s);
    }
  }
  // Where the rule does not depend on the operand's kind, it still fails.
  EXPECT_THROW(IntList{1}.Exp(RList()), std::invalid_argument);
  EXPECT_THROW(StringList{"1"}.Plus(RList()), std::invalid_argument);
  EXPECT_THROW(RList().Plus(IntList{1}), std::invalid_argument);
}

}  // namespace
}  // namespace omnix::variant
