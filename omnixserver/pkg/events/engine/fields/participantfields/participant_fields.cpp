#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"

#include <cstdint>

namespace omnix::participantfields {
namespace {

using P = participant::Participant;
using F = Field;

// The value routine of each column number; null where there is no column.
F::subFieldFct routineOf(participant::SubField n) {
  using namespace participant;  // the column numbers
  using S = std::string;
  switch (n) {
    case FldTransponder1:
      return &F::getValueMultiColumn<S, &P::Transponder1>;
    case FldTransponder2:
      return &F::getValueMultiColumn<S, &P::Transponder2>;
    case FldRegNo:
      return &F::getValueMultiColumn<S, &P::RegNo>;
    case FldLastName:
      return &F::getValueMultiColumn<S, &P::Lastname>;
    case FldFirstName:
      return &F::getValueMultiColumn<S, &P::Firstname>;
    case FldSex:
      return &F::getValueMultiColumn<S, &P::Sex>;
    case FldStreet:
      return &F::getValueMultiColumn<S, &P::Street>;
    case FldZIP:
      return &F::getValueMultiColumn<S, &P::ZIP>;
    case FldCity:
      return &F::getValueMultiColumn<S, &P::City>;
    case FldCountry:
      return &F::getValueMultiColumn<S, &P::Country>;
    case FldNation:
      return &F::getValueMultiColumn<S, &P::Nation>;
    case FldClub:
      return &F::getValueMultiColumn<S, &P::Club>;
    case FldPhone:
      return &F::getValueMultiColumn<S, &P::Phone>;
    case FldCellPhone:
      return &F::getValueMultiColumn<S, &P::CellPhone>;
    case FldEmail:
      return &F::getValueMultiColumn<S, &P::Email>;
    case FldAccountNo:
      return &F::getValueMultiMasked<&P::AccountNo>;
    case FldBranchNo:
      return &F::getValueMultiColumn<S, &P::BranchNo>;
    case FldBankName:
      return &F::getValueMultiColumn<S, &P::Bankname>;
    case FldAccountOwner:
      return &F::getValueMultiColumn<S, &P::AccountOwner>;
    case FldComment:
      return &F::getValueMultiColumn<S, &P::Comment>;
    case FldTitle:
      return &F::getValueMultiColumn<S, &P::Title>;
    case FldLanguage:
      return &F::getValueMultiColumn<S, &P::Language>;
    case FldForeignKey:
      return &F::getValueMultiColumn<S, &P::ForeignKey>;
    case FldOPJSON:
      return &F::getValueMultiColumn<S, &P::OPJSON>;
    case FldIBAN:
      return &F::getValueMultiMasked<&P::IBAN>;
    case FldBIC:
      return &F::getValueMultiColumn<S, &P::BIC>;
    case FldSEPAMandate:
      return &F::getValueMultiColumn<S, &P::SEPAMandate>;
    case FldState2:
      return &F::getValueMultiColumn<S, &P::State2>;
    case FldLicense:
      return &F::getValueMultiColumn<S, &P::License>;
    case FldCreatedBy:
      return &F::getValueMultiColumn<S, &P::CreatedBy>;
    case FldPassword:
      return &F::getValueMultiPassword;
    case FldVoucher:
      return &F::getValueMultiColumn<S, &P::Voucher>;
    case FldBib:
      return &F::getValueMultiColumn<int64_t, &P::Bib>;
    case FldContest:
      return &F::getValueMultiColumn<int64_t, &P::Contest>;
    case FldStatus:
      return &F::getValueMultiColumn<int64_t, &P::Status>;
    case FldBooleans:
      return &F::getValueMultiColumn<int64_t, &P::Booleans>;
    case FldSendSMS:
      return &F::getValueMultiColumn<int64_t, &P::SendSMS>;
    case FldForeignID:
      return &F::getValueMultiColumn<int64_t, &P::ForeignID>;
    case FldAgeGroupID1:
      return &F::getValueMultiColumn<int64_t, &P::AgeGroup1>;
    case FldAgeGroupID2:
      return &F::getValueMultiColumn<int64_t, &P::AgeGroup2>;
    case FldAgeGroupID3:
      return &F::getValueMultiColumn<int64_t, &P::AgeGroup3>;
    case FldID:
      return &F::getValueMultiColumn<int64_t, &P::ID>;
    case FldGroupRegPos:
      return &F::getValueMultiColumn<int64_t, &P::GroupRegPos>;
    case FldGroupID:
      return &F::getValueMultiColumn<int64_t, &P::GroupID>;
    case FldPID:
      return &F::getValueMultiPID;
    case FldDateOfBirth:
      return &F::getValueMultiColumn<date::Date, &P::DateOfBirth>;
    case FldCreated:
      return &F::getValueMultiColumn<datetime::DateTime, &P::Created>;
    case FldModified:
      return &F::getValueMultiColumn<datetime::DateTime, &P::Modified>;
    case FldUploaded:
      return &F::getValueMultiColumn<datetime::DateTime, &P::Uploaded>;
    case FldPaidEntryFee:
      return &F::getValueMultiColumn<decimal::Decimal, &P::PaidEntryFee>;
    default:
      return nullptr;
  }
}

}  // namespace

bool IsPasswordHash(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

// ---- Field ----

void Field::AddDependency(dependency::Dependency& d) const {
  if (participants_) d.AddEntity(participants_->EntityID());
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  if (!fctGetValueMulti) return variant::NewVariantList(pids.size());
  return (this->*fctGetValueMulti)(pids, env);
}

std::string Field::ToString(bool, int) const { return participant::FieldName(SubField); }

std::vector<participants::ParticipantPtr> Field::records(const gen::PartIDList& pids) const {
  if (!participants_ || pids.empty()) return {};
  auto [recs, err] = participants_->ParticipantsByPIDs(pids);
  kindframe::WarnTableError(err, "error in ParticipantsByPIDs");
  return std::move(recs);
}

template <class T, auto Get>
variant::RList Field::getValueMultiColumn(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  return kindframe::FromRecords<T>(pids.size(), records(pids),
                                   [](const P& p) -> decltype(auto) { return (p.*Get)(); });
}

template <auto Get>
variant::RList Field::getValueMultiMasked(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  return kindframe::FromRecords<std::string>(
      pids.size(), records(pids), [](const P& p) { return kindframe::MaskAccount((p.*Get)()); });
}

variant::RList Field::getValueMultiPassword(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  return kindframe::FromRecords<std::string>(pids.size(), records(pids), [](const P& p) {
    return IsPasswordHash(p.Password()) ? p.Password() : std::string();
  });
}

variant::RList Field::getValueMultiPID(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  variant::IntList out(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) out[i] = pids[i];
  return out;
}

// ---- ParticipantFields ----

fields::HandlerResult ParticipantFields::GetField(std::string_view name, fields::IsFieldMode,
                                                  fields::GetFieldEnv*) {
  if (name.size() > kMaxNameLen) return {};
  const auto [n, ok] = participant::FieldNumber(name);
  if (!ok) return {};
  if (n == participant::FldLanguage && customFields_) {
    // A custom field of that name takes the name; an unreadable table lets
    // the column keep it.
    auto [def, err] = customFields_->GetByName("LANGUAGE");
    if (!err && def) return {};
  }
  fields::FieldPtr f = newField(n);
  if (!f) return {};
  return {std::move(f), true};
}

fields::FieldPtr ParticipantFields::newField(participant::SubField subField) const {
  Field::subFieldFct fct = routineOf(subField);
  if (!fct) return nullptr;
  return std::make_shared<Field>(subField, fct, Participants);
}

}  // namespace omnix::participantfields
