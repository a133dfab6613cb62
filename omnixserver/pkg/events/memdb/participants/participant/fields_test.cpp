#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "model/date/date.h"
#include "model/datetime/datetime.h"

namespace omnix::participant {
namespace {

using variant::Variant;

TEST(FieldNumberTest, FindsNamesWithoutRegardToCase) {
  struct Case {
    std::string name;     // looked up
    bool found;           // expected found flag
    SubField number = 0;  // expected number when found
  };
  const Case cases[] = {
      {"gender", true, FldSex},
      {"SEX", true, FldSex},
      {"Lastname", true, FldLastName},
      {"lastname", true, FldLastName},
      {"State2", true, FldState2},
      {"pid", true, FldPID},
      {"TRANSPONDER1", true, FldTransponder1},
      {"", false},
      {"NAME", false},
      {std::string(50, 'x'), false},
      // 51 bytes are refused before the lookup, even for a real name padded.
      {"LASTNAME" + std::string(43, ' '), false},
  };
  for (const Case& c : cases) {
    auto [number, found] = FieldNumber(c.name);
    EXPECT_EQ(found, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST(FieldNameTest, NamesEveryNumberedFieldAndNothingElse) {
  EXPECT_EQ(FieldName(FldSex), "SEX");
  EXPECT_EQ(FieldName(FldBib), "BIB");
  EXPECT_EQ(FieldName(FldAgeGroupID1), "AGEGROUP1");
  EXPECT_EQ(FieldName(FldPID), "PID");
  for (SubField unused : {-1, 23, 40, 51, 228, 299, 301}) {
    EXPECT_EQ(FieldName(unused), "") << unused;
  }
  // Every name leads back to its number.
  int named = 0;
  for (SubField f = 0; f <= kMaxFieldNumber; ++f) {
    const std::string name = FieldName(f);
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(FieldNumber(name), std::make_pair(f, true)) << name;
  }
  EXPECT_EQ(named, 50);  // 51 names, two of them for the sex field
}

TEST(ParseValueTest, ConvertsToTheFieldsKind) {
  const datetime::DateTime zoned(date::MakeTime(2024, 5, 1, 10, 0, 0, 0, date::FixedZone("", 7200)),
                                 true);
  struct Case {
    SubField field;
    Variant in;
    Variant want;
  };
  const Case cases[] = {
      {FldLastName, variant::RInt(5), variant::RString("5")},
      {FldLastName, Variant(), variant::RString("")},
      {FldOPJSON, variant::RString(" {} "), variant::RString(" {} ")},
      {FldVoucher, variant::RString("V1"), variant::RString("V1")},
      {FldBib, variant::RString("12"), variant::RInt(12)},
      {FldID, variant::RString("7"), variant::RInt(7)},
      {FldGroupID, Variant(), variant::RInt(0)},
      {FldDateOfBirth, variant::RDate(date::ZeroDate), variant::RDate(date::ZeroDateVB)},
      {FldDateOfBirth, Variant(), variant::RDate(date::ZeroDateVB)},
      {FldDateOfBirth, variant::RString("1990-05-01"), variant::RDate(date::New(1990, 5, 1))},
      {FldCreated, variant::RDateTime(zoned), variant::RDateTime(zoned)},
      {FldUploaded, variant::RString("2024-05-01 10:00:00"),
       variant::RDateTime(datetime::New(2024, 5, 1, 10, 0, 0))},
      {FldPaidEntryFee, variant::RString("12.5"), variant::RDecimal(decimal::Decimal(125000))},
      {FldPaidEntryFee, Variant(), variant::RDecimal(decimal::Decimal(0))},
      {FldPID, variant::RInt(3), Variant()},
      {51, variant::RInt(3), Variant()},
      {1001, variant::RString("x"), Variant()},
  };
  for (const Case& c : cases) {
    const Variant got = ParseValue(c.field, c.in);
    EXPECT_EQ(got.getType(), c.want.getType()) << c.field;
    EXPECT_TRUE(got.equals(c.want, true)) << c.field << ": " << got.toString();
  }
  // The zone flag survives.
  EXPECT_TRUE(ParseValue(FldCreated, variant::RDateTime(zoned)).toDateTime().HasZone());
  EXPECT_FALSE(
      ParseValue(FldUploaded, variant::RString("2024-05-01 10:00:00")).toDateTime().HasZone());
}

}  // namespace
}  // namespace omnix::participant
