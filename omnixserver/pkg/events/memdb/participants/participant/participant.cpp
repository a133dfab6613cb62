#include "omnixserver/pkg/events/memdb/participants/participant/participant.h"

#include <string>
#include <utility>

#include "lib/helpers/general/general.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"

namespace omnix::participant {
namespace {

using dbmodel::ParticipantUpdateOption;
using variant::Variant;

constexpr std::string_view kDigits = "0123456789";

std::string trimmed(const Variant& v) { return std::string(helpers::TrimSpace(v.toString())); }

// Sets a text field unless it already holds nv byte for byte.
Change setText(std::string& field, std::string nv, ParticipantUpdateOption (*opt)(std::string)) {
  Change c{false, variant::RString(field), variant::RString(nv), {}};
  if (field == nv) return c;
  c.changed = true;
  c.option = opt(nv);
  field = std::move(nv);
  return c;
}

Change setInt(int64_t& field, int64_t nv, ParticipantUpdateOption (*opt)(int64_t)) {
  Change c{false, variant::RInt(field), variant::RInt(nv), {}};
  if (field == nv) return c;
  c.changed = true;
  c.option = opt(nv);
  field = nv;
  return c;
}

// Equal only when instant, zone and zone flag all agree: a time moved into
// another zone is a change worth storing even though the instant is the same.
bool sameDateTime(const datetime::DateTime& a, const datetime::DateTime& b) {
  return a.Equal(b) && a.Location() == b.Location() && a.HasZone() == b.HasZone();
}

Change setDateTime(datetime::DateTime& field, const datetime::DateTime& nv,
                   ParticipantUpdateOption (*opt)(datetime::DateTime)) {
  Change c{false, variant::RDateTime(field), variant::RDateTime(nv), {}};
  if (sameDateTime(field, nv)) return c;
  c.changed = true;
  c.option = opt(nv);
  field = nv;
  return c;
}

bool isDefined(const date::Date& d) { return !d.Equal(date::Date()); }

// The date of birth. Both dates unset (not defined, 0001-01-01 or
// 1899-12-30): no change, whatever form each has. Otherwise the new date is
// stored exactly as read. RDate gives every unset date as 1899-12-30.
Change setDateOfBirth(date::Date& field, const Variant& value) {
  const date::Date nv = variant::ToDate(value);
  Change c{false, variant::RDate(field), variant::RDate(nv), {}};
  if (field.IsZero() && nv.IsZero()) return c;
  const bool differ =
      isDefined(field) != isDefined(nv) ||
      ((isDefined(field) || isDefined(nv)) && field.DaysSinceEpoch() != nv.DaysSinceEpoch());
  if (!differ) return c;
  c.changed = true;
  c.option = dbmodel::ParticipantUpdateDateOfBirth(nv);
  field = nv;
  return c;
}

// The first byte of the trimmed text in lower case; "w" (weiblich) is "f".
std::string normaliseSex(const Variant& value) {
  const std::string t = trimmed(value);
  if (t.empty()) return t;
  std::string s = helpers::ToLower(std::string_view(t).substr(0, 1));
  if (s == "w") s = "f";
  return s;
}

}  // namespace

Participant::Participant(model::Participant data, gen::PartID pid, const Parent* parent)
    : data(std::move(data)), pid(pid), parent(parent) {}

Participant::~Participant() { delete smartSearchName.load(std::memory_order_acquire); }

std::shared_ptr<Participant> Participant::copy() const {
  return std::make_shared<Participant>(data, pid, parent);
}

std::shared_ptr<Participant> newParticipantFromModel(model::Participant record, gen::PartID pid,
                                                     const Parent* parent) {
  return std::make_shared<Participant>(std::move(record), pid, parent);
}

const std::string& Participant::SmartSearchName() const {
  if (const std::string* cached = smartSearchName.load(std::memory_order_acquire)) return *cached;
  auto* computed = new std::string(
      helpers::ReplaceForSmartSearch(helpers::ToLower(data.Firstname + " " + data.Lastname)));
  const std::string* expected = nullptr;
  if (smartSearchName.compare_exchange_strong(expected, computed, std::memory_order_acq_rel)) {
    return *computed;
  }
  // Another reader was first; its text is the same.
  delete computed;
  return *expected;
}

void Participant::resetSmartSearchName() {
  delete smartSearchName.exchange(nullptr, std::memory_order_acq_rel);
}

std::string Participant::EncryptPassword(std::string_view password) const {
  std::string input = std::to_string(data.ID);
  input += '_';
  input += password;
  return helpers::ToUpper(helpers::GetMD5Hash(input));
}

Change Participant::ChangeField(SubField field, const Variant& value) {
  namespace db = dbmodel;
  switch (field) {
    case FldTransponder1:
      return setText(data.Transponder1, trimmed(value), db::ParticipantUpdateTransponder1);
    case FldTransponder2:
      return setText(data.Transponder2, trimmed(value), db::ParticipantUpdateTransponder2);
    case FldRegNo:
      return setText(data.RegNo, trimmed(value), db::ParticipantUpdateRegNo);
    case FldLastName: {
      Change c = setText(data.Lastname, trimmed(value), db::ParticipantUpdateLastname);
      if (c.changed) resetSmartSearchName();
      return c;
    }
    case FldFirstName: {
      Change c = setText(data.Firstname, trimmed(value), db::ParticipantUpdateFirstname);
      if (c.changed) resetSmartSearchName();
      return c;
    }
    case FldSex:
      return setText(data.Sex, normaliseSex(value), db::ParticipantUpdateSex);
    case FldStreet:
      return setText(data.Street, trimmed(value), db::ParticipantUpdateStreet);
    case FldZIP:
      return setText(data.ZIP, trimmed(value), db::ParticipantUpdateZIP);
    case FldCity:
      return setText(data.City, trimmed(value), db::ParticipantUpdateCity);
    case FldCountry:
      return setText(data.Country, trimmed(value), db::ParticipantUpdateCountry);
    case FldNation:
      return setText(data.Nation, trimmed(value), db::ParticipantUpdateNation);
    case FldClub:
      return setText(data.Club, trimmed(value), db::ParticipantUpdateClub);
    case FldPhone:
      return setText(data.Phone, trimmed(value), db::ParticipantUpdatePhone);
    case FldCellPhone:
      return setText(data.CellPhone, parent->CheckCellPhone(value.toString()),
                     db::ParticipantUpdateCellPhone);
    case FldEmail:
      return setText(data.Email, trimmed(value), db::ParticipantUpdateEmail);
    case FldAccountNo:
      return setText(data.AccountNo, helpers::ReduceChars(trimmed(value), kDigits),
                     db::ParticipantUpdateAccountNo);
    case FldBranchNo:
      return setText(data.BranchNo, helpers::ReduceChars(trimmed(value), kDigits),
                     db::ParticipantUpdateBranchNo);
    case FldBankName:
      return setText(data.Bankname, trimmed(value), db::ParticipantUpdateBankname);
    case FldAccountOwner:
      return setText(data.AccountOwner, trimmed(value), db::ParticipantUpdateAccountOwner);
    case FldComment:
      return setText(data.Comment, trimmed(value), db::ParticipantUpdateComment);
    case FldTitle:
      return setText(data.Title, trimmed(value), db::ParticipantUpdateTitle);
    case FldLanguage:
      return setText(data.Language, trimmed(value), db::ParticipantUpdateLanguage);
    case FldForeignKey:
      return setText(data.ForeignKey, trimmed(value), db::ParticipantUpdateForeignKey);
    case FldBib: {
      // Only the table writes bibs (it keeps the bib index in step), so no
      // option; a bib out of range leaves the current one.
      int64_t nv = value.toInt();
      if (nv < 1 || nv > MaxBib) nv = data.Bib;
      Change c{nv != data.Bib, variant::RInt(data.Bib), variant::RInt(nv), {}};
      data.Bib = nv;
      return c;
    }
    case FldContest:
      return setInt(data.Contest, value.toInt(), db::ParticipantUpdateContest);
    case FldStatus:
      return setInt(data.Status, value.toInt(), db::ParticipantUpdateStatus);
    case FldBooleans:
      return setInt(data.Booleans, value.toInt(), db::ParticipantUpdateBooleans);
    case FldSendSMS:
      return setInt(data.SendSMS, value.toInt(), db::ParticipantUpdateSendSMS);
    case FldForeignID:
      return setInt(data.ForeignID, value.toInt(), db::ParticipantUpdateForeignID);
    case FldAgeGroupID1:
      return setInt(data.AgeGroup1, value.toInt(), db::ParticipantUpdateAgeGroup1);
    case FldAgeGroupID2:
      return setInt(data.AgeGroup2, value.toInt(), db::ParticipantUpdateAgeGroup2);
    case FldAgeGroupID3:
      return setInt(data.AgeGroup3, value.toInt(), db::ParticipantUpdateAgeGroup3);
    case FldGroupRegPos:
      return setInt(data.GroupRegPos, value.toInt(), db::ParticipantUpdateGroupRegPos);
    case FldGroupID:
      return setInt(data.GroupID, value.toInt(), db::ParticipantUpdateGroupID);
    case FldOPJSON:
      return setText(data.OPJSON, value.toString(), db::ParticipantUpdateOPJSON);
    case FldDateOfBirth:
      return setDateOfBirth(data.DateOfBirth, value);
    case FldCreated:
    case FldModified: {
      // A date-time typed without a zone is a wall clock of the event's zone.
      datetime::DateTime nv = value.toDateTime();
      if (!nv.HasZone()) nv = nv.WithTimezone(parent->TimeZone());
      if (field == FldCreated) return setDateTime(data.Created, nv, db::ParticipantUpdateCreated);
      return setDateTime(data.Modified, nv, db::ParticipantUpdateModified);
    }
    case FldUploaded:
      return setDateTime(data.Uploaded, value.toDateTime(), db::ParticipantUpdateUploaded);
    case FldPaidEntryFee: {
      const decimal::Decimal nv = value.toDecimal();
      Change c{false, variant::RDecimal(data.PaidEntryFee), variant::RDecimal(nv), {}};
      if (nv == data.PaidEntryFee) return c;
      c.changed = true;
      c.option = db::ParticipantUpdatePaidEntryFee(nv);
      data.PaidEntryFee = nv;
      return c;
    }
    case FldIBAN:
      return setText(data.IBAN, trimmed(value), db::ParticipantUpdateIBAN);
    case FldBIC:
      return setText(data.BIC, trimmed(value), db::ParticipantUpdateBIC);
    case FldSEPAMandate:
      return setText(data.SEPAMandate, trimmed(value), db::ParticipantUpdateSEPAMandate);
    case FldState2:
      return setText(data.State2, trimmed(value), db::ParticipantUpdateState2);
    case FldLicense:
      return setText(data.License, trimmed(value), db::ParticipantUpdateLicense);
    case FldCreatedBy:
      return setText(data.CreatedBy, trimmed(value), db::ParticipantUpdateCreatedBy);
    case FldPassword: {
      // Stored participants keep only the hash. The hash depends on the
      // record ID, which a new temporary participant does not have yet, so a
      // temporary copy (never stored) keeps the text as typed.
      std::string nv = value.toString();
      if (pid > 0) nv = EncryptPassword(nv);
      return setText(data.Password, std::move(nv), db::ParticipantUpdatePassword);
    }
    case FldVoucher:
      return setText(data.Voucher, trimmed(value), db::ParticipantUpdateVoucher);
    default:
      // FldID, FldPID and numbers without a field.
      return Change{};
  }
}

}  // namespace omnix::participant
