#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

#include <array>
#include <string>
#include <unordered_map>

#include "lib/helpers/unicode.h"

namespace omnix::participant {
namespace {

// Longest name FieldNumber looks up: every field name is far shorter, and
// upper-casing a long text only to miss the table is wasted work.
constexpr size_t kMaxNameLength = 50;

// One name of one field. A field may have several names (SEX and GENDER).
struct NamedField {
  std::string_view name;  // upper-case name
  SubField number;        // the field it names
};

// Every field name. The first name of a number is the one FieldName gives.
constexpr std::array<NamedField, 51> kSource{{
    {"TRANSPONDER1", FldTransponder1},
    {"TRANSPONDER2", FldTransponder2},
    {"REGNO", FldRegNo},
    {"LASTNAME", FldLastName},
    {"FIRSTNAME", FldFirstName},
    {"SEX", FldSex},
    {"GENDER", FldSex},
    {"STREET", FldStreet},
    {"ZIP", FldZIP},
    {"CITY", FldCity},
    {"COUNTRY", FldCountry},
    {"NATION", FldNation},
    {"CLUB", FldClub},
    {"PHONE", FldPhone},
    {"CELLPHONE", FldCellPhone},
    {"EMAIL", FldEmail},
    {"ACCOUNTNO", FldAccountNo},
    {"BRANCHNO", FldBranchNo},
    {"BANKNAME", FldBankName},
    {"ACCOUNTOWNER", FldAccountOwner},
    {"COMMENT", FldComment},
    {"TITLE", FldTitle},
    {"LANGUAGE", FldLanguage},
    {"FOREIGNKEY", FldForeignKey},
    {"BIB", FldBib},
    {"CONTEST", FldContest},
    {"STATUS", FldStatus},
    {"BOOLEANS", FldBooleans},
    {"SENDSMS", FldSendSMS},
    {"FOREIGNID", FldForeignID},
    {"AGEGROUP1", FldAgeGroupID1},
    {"AGEGROUP2", FldAgeGroupID2},
    {"AGEGROUP3", FldAgeGroupID3},
    {"ID", FldID},
    {"GROUPREGPOS", FldGroupRegPos},
    {"GROUPID", FldGroupID},
    {"OPJSON", FldOPJSON},
    {"DATEOFBIRTH", FldDateOfBirth},
    {"CREATED", FldCreated},
    {"MODIFIED", FldModified},
    {"UPLOADED", FldUploaded},
    {"PAIDENTRYFEE", FldPaidEntryFee},
    {"IBAN", FldIBAN},
    {"BIC", FldBIC},
    {"SEPAMANDATE", FldSEPAMandate},
    {"STATE2", FldState2},
    {"LICENSE", FldLicense},
    {"CREATEDBY", FldCreatedBy},
    {"PASSWORD", FldPassword},
    {"VOUCHER", FldVoucher},
    {"PID", FldPID},
}};

// Number to name, 0 to kMaxFieldNumber; empty where no field has the number.
const std::array<std::string, kMaxFieldNumber + 1>& fieldNames() {
  static const auto names = [] {
    std::array<std::string, kMaxFieldNumber + 1> n;
    for (const NamedField& f : kSource) {
      if (n[f.number].empty()) n[f.number] = std::string(f.name);
    }
    return n;
  }();
  return names;
}

// Upper-case name to number.
const std::unordered_map<std::string_view, SubField>& fieldNumbers() {
  static const auto numbers = [] {
    std::unordered_map<std::string_view, SubField> m;
    for (const NamedField& f : kSource) m.emplace(f.name, f.number);
    return m;
  }();
  return numbers;
}

bool isTextField(SubField f) {
  return (f >= FldTransponder1 && f <= FldForeignKey) || f == FldOPJSON ||
         (f >= FldIBAN && f <= FldCreatedBy) || f == FldPassword || f == FldVoucher;
}

bool isIntegerField(SubField f) {
  return (f >= FldBib && f <= FldID) || f == FldGroupRegPos || f == FldGroupID;
}

}  // namespace

variant::Variant ParseValue(SubField field, const variant::Variant& value) {
  if (isTextField(field)) return variant::RString(variant::ToString(value));
  if (isIntegerField(field)) return variant::RInt(variant::ToInt(value));
  switch (field) {
    case FldDateOfBirth:
      // RDate turns every unset date into 1899-12-30.
      return variant::RDate(variant::ToDate(value));
    case FldCreated:
    case FldModified:
    case FldUploaded:
      return variant::RDateTime(variant::ToDateTime(value));
    case FldPaidEntryFee:
      return variant::RDecimal(variant::ToDecimal(value));
    default:
      return variant::Variant();
  }
}

std::string FieldName(SubField field) {
  if (field < 0 || field > kMaxFieldNumber) return std::string();
  return fieldNames()[static_cast<size_t>(field)];
}

std::pair<SubField, bool> FieldNumber(std::string_view name) {
  if (name.size() > kMaxNameLength) return {0, false};
  const std::string upper = helpers::ToUpper(name);
  const auto& numbers = fieldNumbers();
  auto it = numbers.find(upper);
  if (it == numbers.end()) return {0, false};
  return {it->second, true};
}

}  // namespace omnix::participant
