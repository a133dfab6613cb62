#include "omnixserver/pkg/events/command/registrationcmd/registration.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/hxbase/payapi/payapi.h"
#include "lib/json/codec.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::registrationcmd {

namespace {

namespace pf = participant;

errors::Error refused(std::string msg) { return errors::New(std::move(msg), errors::ErrNo{-400}); }

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

bool equalFold(std::string_view a, std::string_view b) {
  return helpers::ToLower(a) == helpers::ToLower(b);
}

// Removes "Bib": the exact key when present, else every key equal to it
// ignoring case.
void removeBib(variant::VariantMap& m) {
  if (m.erase("Bib") > 0) return;
  std::erase_if(m, [](const auto& kv) { return equalFold(kv.first, "bib"); });
}

// The participant column a field writes, or -1.
pf::SubField participantColumn(const fields::FieldPtr& f) {
  if (!f) return -1;
  fields::FieldPtr self = f->Self(nullptr);
  auto* p = dynamic_cast<const participantfields::Field*>(self.get());
  return p ? p->SubField : -1;
}

// The custom field a field stands for, or null.
const customfieldfields::Field* customField(const fields::FieldPtr& f) {
  if (!f) return nullptr;
  fields::FieldPtr self = f->Self(nullptr);
  return dynamic_cast<const customfieldfields::Field*>(self.get());
}

constexpr pf::SubField kAgeGroupColumn[4] = {0, pf::FldAgeGroupID1, pf::FldAgeGroupID2,
                                             pf::FldAgeGroupID3};

// The stored columns of a participant, as the changes that write them back.
// The bib, the record ID, the creation data and the password (stored as its
// digest, which a write would digest again) are left out.
participants::FieldChanges columnsOf(const model::Participant& p) {
  using variant::RInt;
  using variant::RString;
  return {
      {pf::FldTransponder1, RString(p.Transponder1)},
      {pf::FldTransponder2, RString(p.Transponder2)},
      {pf::FldRegNo, RString(p.RegNo)},
      {pf::FldLastName, RString(p.Lastname)},
      {pf::FldFirstName, RString(p.Firstname)},
      {pf::FldSex, RString(p.Sex)},
      {pf::FldStreet, RString(p.Street)},
      {pf::FldZIP, RString(p.ZIP)},
      {pf::FldCity, RString(p.City)},
      {pf::FldCountry, RString(p.Country)},
      {pf::FldNation, RString(p.Nation)},
      {pf::FldClub, RString(p.Club)},
      {pf::FldPhone, RString(p.Phone)},
      {pf::FldCellPhone, RString(p.CellPhone)},
      {pf::FldEmail, RString(p.Email)},
      {pf::FldAccountNo, RString(p.AccountNo)},
      {pf::FldBranchNo, RString(p.BranchNo)},
      {pf::FldBankName, RString(p.Bankname)},
      {pf::FldAccountOwner, RString(p.AccountOwner)},
      {pf::FldComment, RString(p.Comment)},
      {pf::FldTitle, RString(p.Title)},
      {pf::FldLanguage, RString(p.Language)},
      {pf::FldForeignKey, RString(p.ForeignKey)},
      {pf::FldContest, RInt(p.Contest)},
      {pf::FldStatus, RInt(p.Status)},
      {pf::FldBooleans, RInt(p.Booleans)},
      {pf::FldSendSMS, RInt(p.SendSMS)},
      {pf::FldForeignID, RInt(p.ForeignID)},
      {pf::FldAgeGroupID1, RInt(p.AgeGroup1)},
      {pf::FldAgeGroupID2, RInt(p.AgeGroup2)},
      {pf::FldAgeGroupID3, RInt(p.AgeGroup3)},
      {pf::FldGroupRegPos, RInt(p.GroupRegPos)},
      {pf::FldGroupID, RInt(p.GroupID)},
      {pf::FldOPJSON, RString(p.OPJSON)},
      {pf::FldDateOfBirth, variant::RawRDate(p.DateOfBirth)},
      {pf::FldPaidEntryFee, variant::RDecimal(p.PaidEntryFee)},
      {pf::FldIBAN, RString(p.IBAN)},
      {pf::FldBIC, RString(p.BIC)},
      {pf::FldSEPAMandate, RString(p.SEPAMandate)},
      {pf::FldState2, RString(p.State2)},
      {pf::FldLicense, RString(p.License)},
      {pf::FldVoucher, RString(p.Voucher)},
  };
}

// What a save must undo when the payment is not captured.
struct undoLog {
  gen::PartIDList created;  // participants the registration created
  // Changed participants with their columns before the registration.
  std::vector<std::pair<gen::PartID, model::Participant>> changed;
  // Custom values before the registration: participant, field ID, value.
  struct customValue {
    gen::PartID pid;
    int64_t fieldID;
    variant::Variant value;
  };
  std::vector<customValue> custom;
};

// Whether another participant has the dummy's last name (ignoring case),
// contest, first name (ignoring case) and date of birth (both none, or the
// same day). A registrant without first or last name has no duplicate.
bool hasDuplicate(engine::Engine& e, const participant::Participant& d) {
  if (d.Firstname().empty() || d.Lastname().empty()) return false;
  std::shared_ptr<engine::Index> idx = e.Indexes->GetIndex(e.Fields->GetField("Lastname", nullptr));
  if (!idx) return false;
  for (gen::PartID other : idx->GetEqualArray(variant::RString(d.Lastname()))) {
    if (other == d.PID()) continue;
    auto [p, err] = e.Participants->Get(other);
    if (err || !p) continue;
    if (p->Contest != d.Contest() || !equalFold(p->Firstname, d.Firstname())) continue;
    const bool z1 = p->DateOfBirth.IsZero(), z2 = d.DateOfBirth().IsZero();
    if (z1 != z2) continue;
    if (z1 || p->DateOfBirth.Equal(d.DateOfBirth())) return true;
  }
  return false;
}

// Undoes a saved registration inside its write job: created participants
// are deleted, changed ones get their columns and custom values back (with
// history entries, so the change and its reversal both show).
errors::Error rollBack(engine::Engine& e, const undoLog& undo, const job::OmnixJob& j) {
  errors::Error first;
  if (!undo.created.empty()) first = e.Participants->Delete(undo.created);
  for (const auto& [pid, old] : undo.changed) {
    errors::Error err = e.Participants->UpdateParticipant(pid, columnsOf(old), false, false, j);
    if (err && !first) first = err;
  }
  for (const undoLog::customValue& cv : undo.custom) {
    auto [changed, err] = e.CustomFields->SaveValue(cv.pid, cv.fieldID, cv.value, false, &j);
    if (err && !first) first = err;
  }
  return first;
}

// One use of a voucher by a saved record.
struct voucherUse {
  std::string code;  // the code the record names
  int64_t contest;   // the record's contest (0 when it names none)
};

// Whether the vouchers can take these uses on top of what they counted so
// far, each voucher by its Reusable: 0 has no limit; above 0 it is the most
// uses in all; below 0 the voucher serves a whole registration while fewer
// than -Reusable uses are counted. A code that no voucher has is no use.
errors::Error checkVouchers(engine::Engine& e, const std::vector<voucherUse>& uses) {
  std::map<int64_t, std::pair<vouchers::VoucherPtr, int64_t>> needed;  // by ID: voucher, uses
  for (const voucherUse& u : uses) {
    auto [found, err] = e.Vouchers->GetByCodeAndContest({u.code}, {u.contest});
    if (err) return err;
    if (found.empty() || !found[0]) continue;
    auto& n = needed[found[0]->ID];
    n.first = found[0];
    ++n.second;
  }
  for (const auto& [id, n] : needed) {
    const model::Voucher& v = *n.first;
    const bool ok = v.Reusable == 0 || (v.Reusable > 0 ? v.UseCounter + n.second <= v.Reusable
                                                       : v.UseCounter < -v.Reusable);
    if (!ok) return refused("voucher " + v.Code + " is used up");
  }
  return nullptr;
}

// Takes back the first n of the uses: each lowers the use counter of the
// voucher that Use counted it on (the same lookup), never below 0. Runs in
// the write job that counted them.
void giveBack(engine::Engine& e, const std::vector<voucherUse>& uses, size_t n) {
  for (size_t i = 0; i < n && i < uses.size(); ++i) {
    auto [found, err] = e.Vouchers->GetByCodeAndContest({uses[i].code}, {uses[i].contest});
    if (!err && (found.empty() || !found[0] || found[0]->UseCounter <= 0)) continue;
    if (!err) {
      model::Voucher v = *found[0];
      --v.UseCounter;
      err = e.memDB->Vouchers()->InsertChange(v).err;
    }
    if (err) log::Err(err, "could not give back the use of voucher " + uses[i].code);
  }
}

}  // namespace

errors::Result<model::RegistrationRequestResponse> Registration::Request(std::string_view regID,
                                                                         std::string_view body,
                                                                         bool save,
                                                                         const job::OmnixJob& jb) {
  model::RegistrationRequest req;
  if (errors::Error err = json::Unmarshal(body, req)) {
    return {{},
            errors::WithErrNo(errors::Wrap(err, errors::Msg("could not unmarshall JSON")), -400)};
  }
  job::OmnixJob j = jb;
  if (!req.RegName.empty()) j.UserNameForHistory = req.RegName;

  auto [ubr, err1] = e_.Settings->GetValue("UseBibRanges");
  if (err1) return {{}, err1};
  auto [ranges, err2] = e_.BibRanges->Get();
  if (err2) return {{}, err2};
  auto [bp, err3] = e_.Settings->GetValue("BibProposal");
  if (err3) return {{}, err3};
  const bool useRanges = variant::ToBool(ubr) && !ranges.empty();
  const bool inBetween = variant::ToInt(bp) == 1;
  const bool capture = save && !req.PaymentToken.empty();

  model::RegistrationRequestResponse resp;
  resp.Records.resize(req.Records.size());
  participantscmd::Participants parts(e_, sync_);
  fields::Fields& reg = *e_.Fields;

  errors::Error err = sync_.WriteJob(false, j, [&]() -> errors::Error {
    auto [contestIDs, cerr] = e_.Contests->ExistingIDs();
    if (cerr) return cerr;
    const size_t count = req.Records.size();
    std::vector<gen::PartID> pids(count, 0);
    std::vector<bool> isNew(count, false);
    undoLog undo;
    int64_t groupID = 0;

    // The records as they are handled (a new record of a one-contest event
    // gets that contest), the participants they name, and the vouchers a
    // save uses: a voucher the participant holds already is not used again.
    std::vector<variant::VariantMap> records(count);
    std::vector<gen::PartID> named(count, 0);
    std::vector<voucherUse> vouchers;
    for (size_t i = 0; i < count; i++) {
      const model::RegistrationRequestRecord& rec = req.Records[i];
      variant::VariantMap& record = records[i];
      record = rec.Record;
      if (rec.PID != 0) {
        auto [found, ok] = e_.Participants->PIDByID(rec.PID);
        if (!ok) return refused("Bib not found");
        named[i] = found;
      } else if (!record.GetItem("contest").found && contestIDs.size() == 1) {
        record["contest"] = variant::RInt(contestIDs[0]);
      }
      if (!save) continue;
      auto voucher = record.GetItem("voucher");
      const std::string code = variant::ToString(voucher.value);
      if (!voucher.found || code.empty()) continue;
      std::string oldVoucher;
      if (named[i] != 0) {
        auto [p, gerr] = e_.Participants->Get(named[i]);
        if (gerr) return gerr;
        oldVoucher = p->Voucher;
      }
      if (!equalFold(code, oldVoucher)) {
        vouchers.push_back({code, variant::ToInt(record.GetItem("contest").value)});
      }
    }
    // Checked under the job lock before anything is written, so that two
    // registrations cannot both take a voucher's last use.
    if (errors::Error verr = checkVouchers(e_, vouchers)) return verr;

    for (size_t i = 0; i < count; i++) {
      const std::string key = std::string(regID) + "_" + std::to_string(i);
      variant::VariantMap& record = records[i];
      gen::PartID pid = named[i];

      if (save) {
        if (pid != 0) {
          auto [p, gerr] = e_.Participants->Get(pid);
          if (gerr) return gerr;
          if (capture) undo.changed.emplace_back(pid, *p);
        } else {
          isNew[i] = true;
          auto bibItem = record.GetItem("bib");
          int64_t wanted = bibItem.found ? variant::ToInt(bibItem.value) : 0;
          if (wanted > 0 && e_.Participants->PIDByBib(wanted).second) {
            log::Warn().Msg(helpers::Sprintf("Bib %d already used, choosing new bib", wanted));
            removeBib(record);
            wanted = 0;
          }
          auto [bib, berr] = useRanges ? parts.GetNewBibInRangesForRecord(inBetween, wanted, record)
                                       : parts.GetNewBib(inBetween, wanted);
          if (berr) return berr;
          auto [np, aerr] = e_.Participants->Add(bib, 0, j.UserNameForHistory);
          if (aerr) return aerr;
          pid = np;
          undo.created.push_back(pid);
        }

        participantscmd::FieldValues values;
        for (const auto& [name, value] : record) {
          fields::FieldPtr f = reg.GetField(trim(name), nullptr);
          if (capture && !isNew[i]) {
            if (const customfieldfields::Field* cf = customField(f)) {
              gen::GetValueEnv env;
              undo.custom.push_back({pid, cf->FieldID(), f->GetValue(pid, &env)});
            }
          }
          values.emplace_back(std::move(f), value);
        }
        if (i > 0 && groupID > 0) {
          values.emplace_back(reg.GetField("GroupID", nullptr), variant::RInt(groupID));
        }
        if (errors::Error uerr = participantscmd::UpdateParticipant(e_, pid, values, isNew[i], j)) {
          return uerr;
        }

        auto [p, gerr] = e_.Participants->Get(pid);
        if (gerr) return gerr;
        participants::FieldChanges ags;
        for (int64_t set = 1; set <= 3; set++) {
          agegroups::FindResult fr = e_.AgeGroups->Find(p->Sex, p->DateOfBirth, p->Contest, set);
          if (fr.err) return fr.err;
          ags[kAgeGroupColumn[set]] = variant::RInt(fr.ID);
        }
        if (errors::Error aerr = e_.Participants->UpdateParticipant(pid, ags, isNew[i], false, j)) {
          return aerr;
        }

        if (i == 0 && isNew[i] && count > 1) groupID = p->ID;

        e_.Participants->RemoveDummies(key);
      } else {
        auto [dummy, derr] = e_.Participants->GetDummyRecord(pid, key);
        if (derr) return derr;
        const gen::PartID dpid = dummy->PID();
        for (const auto& [name, value] : record) {
          const std::string n = trim(name);
          fields::FieldPtr f = reg.GetField(n, nullptr);
          const pf::SubField col = participantColumn(f);
          if (col >= 0 && col != pf::FldBib && col != pf::FldID && col != pf::FldPID) {
            dummy->ChangeField(col, value);
          } else if (const customfieldfields::Field* cf = customField(f)) {
            auto [changed, serr] =
                e_.CustomFields->SaveValue(dpid, cf->FieldID(), value, true, nullptr);
            if (serr) return serr;
          } else if (equalFold(n, "YEAR")) {
            const int64_t year = variant::ToInt(value);
            dummy->ChangeField(pf::FldDateOfBirth,
                               year > 0 ? variant::RDate(date::New(static_cast<int>(year), 1, 1))
                                        : variant::RawRDate(date::Date()));
          }
        }
        for (int64_t set = 1; set <= 3; set++) {
          agegroups::FindResult fr =
              e_.AgeGroups->Find(dummy->Sex(), dummy->DateOfBirth(), dummy->Contest(), set);
          if (fr.err) return fr.err;
          dummy->ChangeField(kAgeGroupColumn[set], variant::RInt(fr.ID));
        }
        if (pid == 0) resp.Records[i].HasDuplicate = hasDuplicate(e_, *dummy);
        pid = dpid;
      }
      pids[i] = pid;
    }

    // The vouchers are counted before the payment is captured; a refused
    // capture gives them back with the rest of the registration.
    for (size_t u = 0; u < vouchers.size(); u++) {
      if (errors::Error verr = e_.Vouchers->Use(vouchers[u].code, vouchers[u].contest)) {
        giveBack(e_, vouchers, u);
        if (capture) {
          if (errors::Error rerr = rollBack(e_, undo, j)) {
            log::Err(rerr, "could not roll back the registration");
          }
        }
        return verr;
      }
    }

    if (capture) {
      std::vector<int64_t> ids;
      for (gen::PartID pid : pids) {
        auto [id, ierr] = e_.Participants->IDByPID(pid);
        if (ierr) return ierr;
        ids.push_back(id);
      }
      auto [cap, perr] = payapi::NewPublicAPI().Capture2(req.DataToken, req.PaymentToken, ids);
      if (perr) {
        giveBack(e_, vouchers, vouchers.size());
        errors::Error rerr = rollBack(e_, undo, j);
        std::string msg = "payment not captured, registration rolled back";
        if (rerr)
          msg = "payment not captured, rolling back the registration failed: " + errors::Text(rerr);
        return errors::Wrap(perr, errors::Msg(msg));
      }
      resp.PaymentTerms = cap.PaymentTerms;
      for (size_t i = 0; i < pids.size(); i++) {
        participantscmd::FieldValues values;
        for (const auto& [name, value] : cap.AddFields) {
          values.emplace_back(reg.GetField(name, nullptr), value);
        }
        if (cap.OPJSONs.size() > i) {
          values.emplace_back(reg.GetField("OPJSON", nullptr), variant::RString(cap.OPJSONs[i]));
        }
        if (values.empty()) continue;
        if (errors::Error uerr =
                participantscmd::UpdateParticipant(e_, pids[i], values, isNew[i], j)) {
          return uerr;
        }
      }
    }
    for (size_t i = 0; i < pids.size(); i++) {
      gen::GetValueEnv env;
      for (const std::string& expr : req.Records[i].Expressions) {
        fields::FieldPtr f = reg.GetField(expr, nullptr);
        resp.Records[i].Expressions[expr] = f ? f->GetValue(pids[i], &env) : variant::Variant();
      }
      auto [fees, ferr] = e_.EntryFees->EntryFeeDetailed(pids[i], &env);
      if (ferr) return ferr;
      resp.Records[i].EntryFees = std::move(fees);
    }
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(resp), nullptr};
}

int64_t Registration::CountParticipants(int64_t contestID, bool countDummies,
                                        std::string_view stopAtRegID) {
  int64_t n = 0;
  if (contestID != 0) {
    std::shared_ptr<engine::Index> idx =
        e_.Indexes->GetIndex(e_.Fields->GetField("Contest", nullptr));
    n = idx ? idx->GetEqualCount(variant::RInt(contestID)) : 0;
  } else {
    n = e_.Participants->Count();
  }
  if (countDummies) {
    e_.Participants->RemoveDummies("");
    n += e_.Participants->CountDummies(contestID, stopAtRegID);
  }
  return n;
}

}  // namespace omnix::registrationcmd
