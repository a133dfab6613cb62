// The participant field vocabulary: every column of a participant has a fixed
// number (SubField) and an upper-case name.
//
// Field changes, change-history entries, field kinds and commands name
// participant fields by these numbers. The change history shares the number
// space: 0 to 300 are participant fields, numbers above 1000 are custom field
// IDs and negative numbers are minus a result ID, so no participant field may
// ever get a number outside 0 to 300.
//
// The name tables are built once, on first use, and only read afterwards; the
// functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "model/variant/variant.h"

namespace omnix::participant {

// A participant field number (0 to 300).
using SubField = int64_t;

inline constexpr SubField FldTransponder1 = 0;
inline constexpr SubField FldTransponder2 = 1;
inline constexpr SubField FldRegNo = 2;
inline constexpr SubField FldLastName = 3;
inline constexpr SubField FldFirstName = 4;
inline constexpr SubField FldSex = 5;
inline constexpr SubField FldStreet = 6;
inline constexpr SubField FldZIP = 7;
inline constexpr SubField FldCity = 8;
inline constexpr SubField FldCountry = 9;
inline constexpr SubField FldNation = 10;
inline constexpr SubField FldClub = 11;
inline constexpr SubField FldPhone = 12;
inline constexpr SubField FldCellPhone = 13;
inline constexpr SubField FldEmail = 14;
inline constexpr SubField FldAccountNo = 15;
inline constexpr SubField FldBranchNo = 16;
inline constexpr SubField FldBankName = 17;
inline constexpr SubField FldAccountOwner = 18;
inline constexpr SubField FldComment = 19;
inline constexpr SubField FldTitle = 20;
inline constexpr SubField FldLanguage = 21;
inline constexpr SubField FldForeignKey = 22;
inline constexpr SubField FldBib = 41;
inline constexpr SubField FldContest = 42;
inline constexpr SubField FldStatus = 43;
inline constexpr SubField FldBooleans = 44;
inline constexpr SubField FldSendSMS = 45;
inline constexpr SubField FldForeignID = 46;
inline constexpr SubField FldAgeGroupID1 = 47;
inline constexpr SubField FldAgeGroupID2 = 48;
inline constexpr SubField FldAgeGroupID3 = 49;
inline constexpr SubField FldID = 50;
inline constexpr SubField FldGroupRegPos = 54;
inline constexpr SubField FldGroupID = 55;
inline constexpr SubField FldOPJSON = 56;
inline constexpr SubField FldDateOfBirth = 61;
inline constexpr SubField FldCreated = 62;
inline constexpr SubField FldModified = 63;
inline constexpr SubField FldUploaded = 64;
inline constexpr SubField FldPaidEntryFee = 71;
inline constexpr SubField FldIBAN = 222;
inline constexpr SubField FldBIC = 223;
inline constexpr SubField FldSEPAMandate = 224;
inline constexpr SubField FldState2 = 225;
inline constexpr SubField FldLicense = 226;
inline constexpr SubField FldCreatedBy = 227;
inline constexpr SubField FldPassword = 229;
inline constexpr SubField FldVoucher = 230;
inline constexpr SubField FldPID = 300;

// The highest participant field number; FieldName answers 0 to this.
inline constexpr SubField kMaxFieldNumber = 300;

// The largest valid bib: bibs are typed, printed and scanned as at most nine
// digits, so 1 to 999 999 999 is the whole range.
inline constexpr int64_t MaxBib = 999'999'999;

// The value converted to the field's kind: texts for text fields, integers for
// integer fields, a date for the date of birth (an empty value or an unset
// date gives 1899-12-30), date-times keeping their zone flag, a Decimal for
// the paid entry fee; the empty value for FldPID and numbers without a field.
variant::Variant ParseValue(SubField field, const variant::Variant& value);

// The field's upper-case name; empty for a number without a field or outside
// 0 to 300. The sex field (5) answers "SEX"; "GENDER" finds it too.
std::string FieldName(SubField field);

// The number of the field with that name, compared without regard to case,
// and whether there is one. Names longer than 50 bytes are never found.
std::pair<SubField, bool> FieldNumber(std::string_view name);

}  // namespace omnix::participant
