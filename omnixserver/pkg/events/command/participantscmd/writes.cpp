// The participant write commands. Each works out what it will do first
// (selection, sort, formula values) without the job lock, then makes all its
// changes in one write job; records go in order and the first error ends
// the job, keeping what was written before it.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/entryfees/entry_fees.h"
#include "omnixserver/pkg/events/memdb/gen/bib_index.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/history/history.h"

namespace omnix::participantscmd {

namespace {

namespace pf = participant;

// The bank columns that ClearBankInformation empties.
constexpr pf::SubField kBankColumns[] = {pf::FldAccountNo,    pf::FldBranchNo, pf::FldBankName,
                                         pf::FldAccountOwner, pf::FldIBAN,     pf::FldBIC,
                                         pf::FldSEPAMandate};

errors::Error badRequest(std::string msg) {
  return errors::New(std::move(msg), errors::ErrNo{-400});
}

// Every participant, narrowed by the filter formula (when not empty) and
// then by the contest (when not 0).
gen::PartIDList selectParticipants(engine::Engine& e, gen::PartIDList pids,
                                   const std::string& filter, int64_t contestID) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  if (!filter.empty()) {
    fields::FieldPtr f = e.Fields->GetField(filter, nullptr);
    pids = f ? f->Filter(pids, env.get()) : gen::PartIDList{};
  }
  if (contestID != 0) {
    fields::FieldPtr f = e.Fields->GetField("[Contest]=" + std::to_string(contestID), nullptr);
    pids = f ? f->Filter(pids, env.get()) : gen::PartIDList{};
  }
  return pids;
}

// The names of the map resolved by the registry (trimmed of spaces).
FieldValues resolve(engine::Engine& e, const variant::VariantMap& data) {
  FieldValues out;
  out.reserve(data.size());
  for (const auto& [name, value] : data) {
    out.emplace_back(e.Fields->GetField(helpers::TrimSpace(name), nullptr), value);
  }
  return out;
}

errors::Error setBib(engine::Engine& e, gen::PartID pid, int64_t bib, bool noHistory,
                     const job::OmnixJob& jb) {
  participants::FieldChanges c{{pf::FldBib, variant::RInt(bib)}};
  return e.Participants->UpdateParticipant(pid, c, noHistory, false, jb);
}

int64_t maxBibInUse(engine::Engine& e) { return e.PartIDs()->BibIndex->MaxExisting(); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

errors::Result<gen::PartID> Participants::GetPIDFromBibOrID(int64_t bib, int64_t recordID,
                                                            bool needOne) {
  if (bib != 0 && recordID != 0) return {0, badRequest("both bib and pid given")};
  if (bib != 0) {
    auto [pid, ok] = e_.Participants->PIDByBib(bib);
    if (!ok) return {0, badRequest("bib not found")};
    return {pid, nullptr};
  }
  if (recordID != 0) {
    auto [pid, ok] = e_.Participants->PIDByID(recordID);
    if (!ok) return {0, badRequest("pid not found")};
    return {pid, nullptr};
  }
  if (needOne) return {0, badRequest("neither bib nor pid given")};
  return {0, nullptr};
}

errors::Error Participants::SaveValue(gen::PartID pid, bool noHistory, const std::string& fieldName,
                                      const std::string& value, const job::OmnixJob& jb) {
  SaveFieldsRecord r;
  r.PID = pid;
  r.Data[fieldName] = variant::RString(value);
  return SaveFields({std::move(r)}, noHistory, jb);
}

errors::Error Participants::SaveExpression(gen::PartID pid, bool noHistory,
                                           const std::string& fieldName, const std::string& formula,
                                           const job::OmnixJob& jb) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  fields::FieldPtr f = e_.Fields->GetField(formula, nullptr);
  SaveFieldsRecord r;
  r.PID = pid;
  r.Data[fieldName] = f ? f->GetValue(pid, env.get()) : variant::Variant();
  return SaveFields({std::move(r)}, noHistory, jb);
}

errors::Error Participants::SaveFields(std::vector<SaveFieldsRecord> records, bool noHistory,
                                       const job::OmnixJob& jb) {
  auto work = [&]() -> errors::Error {
    for (SaveFieldsRecord& r : records) {
      if (r.PID == 0) {
        const int64_t bib = r.Data.GetItem("Bib").value.toInt();
        if (bib <= 0) return badRequest("no bib given");
        auto [pid, err] = e_.Participants->Add(bib, 0, jb.UserNameForHistory);
        if (err) return err;
        r.PID = pid;
      }
      if (errors::Error err = UpdateParticipant(e_, r.PID, resolve(e_, r.Data), noHistory, jb)) {
        return err;
      }
    }
    return nullptr;
  };
  // A lone OPJSON value is the client's own scratch data of one participant,
  // saved often while a form is open: it skips the job lock and the
  // after-write step.
  if (records.size() == 1 && records[0].Data.size() == 1 &&
      records[0].Data.GetItem("OPJSON").found) {
    return work();
  }
  return sync_.WriteJob(false, jb, work);
}

errors::Error Participants::Delete(gen::PartID pid, int64_t contestID, const std::string& filter,
                                   const job::OmnixJob& jb) {
  if (pid != 0) {
    return sync_.WriteJob(false, jb, [&] { return e_.Participants->Delete({pid}); });
  }
  log::Info().Msg("deleting all participants, filter: " + filter +
                  ", Contest: " + std::to_string(contestID));
  if (filter.empty() && contestID == 0) {
    // Deleting everything (participants and invoices) must be asked for
    // explicitly: an empty request is far more likely a client's mistake.
    return badRequest("no participant, filter or contest given");
  }
  gen::PartIDList pids = selectParticipants(e_, e_.PartIDs()->AllPIDs(), filter, contestID);
  if (pids.empty()) return nullptr;
  return sync_.WriteJob(false, jb, [&] { return e_.Participants->Delete(pids); });
}

errors::Error Participants::ResetIDs(const job::OmnixJob& jb) {
  if (e_.Participants->Count() > 0) {
    return badRequest("cannot reset IDs, file has participants");
  }
  return sync_.WriteJob(false, jb, [&] { return e_.Participants->ResetIDs(); });
}

errors::Result<model::ParticipantNewResponse> Participants::New(int64_t bib, int64_t contestID,
                                                                bool firstFree, int64_t copyOf,
                                                                const job::OmnixJob& jb) {
  model::ParticipantNewResponse resp;
  errors::Error err = sync_.WriteJob(false, jb, [&]() -> errors::Error {
    if (bib <= 0) {
      auto [b, berr] = contestID <= 0 ? GetNewBib(firstFree, 0)
                                      : GetNewBibInRangesForContest(firstFree, 0, contestID);
      if (berr) return berr;
      bib = b;
    }
    auto [fresh, ferr] = e_.Participants->NewParticipantModel();
    if (ferr) return ferr;
    std::shared_ptr<model::Participant> rec;
    gen::PartID source = 0;
    if (copyOf != 0) {
      auto [src, ok] = e_.Participants->PIDByID(copyOf);
      if (!ok) return badRequest("copyOf pid not found");
      auto [held, gerr] = e_.Participants->Get(src);
      if (gerr) return gerr;
      source = src;
      rec = std::make_shared<model::Participant>(*held);
      rec->ID = 0;
      rec->Created = fresh->Created;
      rec->Modified = fresh->Modified;
      rec->OPJSON.clear();
      if (contestID != 0) rec->Contest = contestID;
    } else {
      rec = fresh;
      rec->Contest = contestID;
    }
    rec->Bib = bib;
    rec->CreatedBy = jb.UserNameForHistory;
    auto [pid, aerr] = e_.Participants->AddModel(rec);
    if (aerr) return aerr;
    if (source != 0) {
      if (errors::Error cerr = e_.CustomFields->Copy(source, pid)) return cerr;
    }
    resp.ID = rec->ID;
    resp.Bib = bib;
    return nullptr;
  });
  if (err) return {{}, err};
  return {resp, nullptr};
}

errors::Result<std::map<std::string, std::vector<model::EntryFeeItem>>> Participants::EntryFeesJSON(
    const gen::PartIDList& pids) {
  std::map<std::string, std::vector<model::EntryFeeItem>> out;
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  for (gen::PartID pid : pids) {
    auto [bib, err] = e_.Participants->BibByPID(pid);
    if (err) return {{}, err};
    auto [items, ierr] = e_.EntryFees->EntryFeeDetailed(pid, env.get());
    if (ierr) return {{}, ierr};
    out[std::to_string(bib)] = std::move(items);
  }
  return {std::move(out), nullptr};
}

namespace {
std::atomic<int64_t> maxBlanks{kDefaultMaxBlanks};
}  // namespace

void SetMaxBlanks(int64_t n) { maxBlanks.store(n > 0 ? n : kDefaultMaxBlanks); }
int64_t MaxBlanks() { return maxBlanks.load(); }

errors::Error Participants::CreateBlanks(int64_t fromBib, int64_t toBib, int64_t contestID,
                                         bool skipExcluded, const job::OmnixJob& jb) {
  // Every other write of the event waits while the blanks are made: a range
  // beyond the bound is refused before the write job starts.
  const int64_t limit = MaxBlanks();
  if (toBib >= fromBib && (fromBib < 0 ? toBib >= fromBib + limit : toBib - fromBib >= limit)) {
    return errors::New(helpers::Sprintf("range of bibs %d to %d too large: at most %d "
                                        "participants can be created at once",
                                        fromBib, toBib, limit),
                       errors::ErrNo{400});
  }
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    for (int64_t b = fromBib; b <= toBib; ++b) {
      if (skipExcluded && e_.ForbiddenBibs->IsForbidden(b)) continue;
      if (e_.Participants->PIDByBib(b).second) continue;
      if (errors::Error err = e_.Participants->Add(b, contestID, jb.UserNameForHistory).err) {
        return err;
      }
    }
    return nullptr;
  });
}

errors::Error Participants::SwapBibs(gen::PartID pid1, gen::PartID pid2, const job::OmnixJob& jb) {
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    auto [b1, err1] = e_.Participants->BibByPID(pid1);
    if (err1) return err1;
    auto [b2, err2] = e_.Participants->BibByPID(pid2);
    if (err2) return err2;
    // Bibs are unique at every moment, so the first participant steps
    // aside onto a bib nobody holds.
    const int64_t temp = maxBibInUse(e_) + 1;
    if (errors::Error err = setBib(e_, pid1, temp, false, jb)) return err;
    if (errors::Error err = setBib(e_, pid2, b1, false, jb)) return err;
    return setBib(e_, pid1, b2, false, jb);
  });
}

errors::Error Participants::ResetBibs(const std::string& sort, int64_t firstBib, bool useBibRanges,
                                      const std::string& filter, bool noHistory,
                                      const job::OmnixJob& jb) {
  std::vector<std::string> entries = helpers::SplitFieldList(sort);
  if (sort.empty()) entries = {"bib"};
  std::vector<fields::FieldPtr> sortFields;
  std::vector<fields::SortMode> modes;
  for (const std::string& entry : entries) {
    std::string name = entry;
    fields::SortMode mode = fields::kSortAscending;
    if (upper(entry).ends_with(" DESC")) {
      name = entry.substr(0, entry.size() - 5);
      mode = fields::kSortDescending;
    }
    sortFields.push_back(e_.Fields->GetField(name, nullptr));
    modes.push_back(mode);
  }
  fields::FieldPtr filterField = filter.empty() ? nullptr : e_.Fields->GetField(filter, nullptr);
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  fields::Query q = e_.Fields->GetQuery(filterField, sortFields, modes, nullptr, 0, 0, env.get());
  const gen::PartIDList pids = q.ResultArray();

  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    auto [rangesEnd, rerr] = e_.BibRanges->GetRangesEnd();
    if (rerr) return rerr;
    const int64_t c = std::max(rangesEnd, maxBibInUse(e_));
    const int64_t n = e_.Participants->Count();
    // Pass 1 moves the selection above every bib in use, so that pass 2 can
    // hand out any bib without meeting a participant of the selection.
    for (size_t i = 0; i < pids.size(); ++i) {
      const int64_t temp = firstBib + n + c + static_cast<int64_t>(i) + 1;
      if (errors::Error err = setBib(e_, pids[i], temp, noHistory, jb)) return err;
    }
    int64_t candidate = firstBib;
    for (gen::PartID pid : pids) {
      int64_t bib = 0;
      if (useBibRanges) {
        auto [b, err] = GetNewBibInRangesForPID(true, firstBib, pid);
        if (err) return err;
        bib = b;
      } else {
        while (e_.ForbiddenBibs->IsForbidden(candidate) ||
               e_.Participants->PIDByBib(candidate).second) {
          ++candidate;
        }
        bib = candidate++;
      }
      if (errors::Error err = setBib(e_, pid, bib, noHistory, jb)) return err;
    }
    return nullptr;
  });
}

errors::Error Participants::DataManipulation(const std::string& filter, bool noHistory,
                                             const std::map<std::string, std::string>& values,
                                             const job::OmnixJob& jb) {
  gen::PartIDList pids = selectParticipants(e_, e_.PartIDs()->AllPIDs(), filter, 0);
  std::vector<fields::FieldPtr> targets, sources;
  for (const auto& [name, formula] : values) {
    targets.push_back(e_.Fields->GetField(helpers::TrimSpace(name), nullptr));
    sources.push_back(e_.Fields->GetField(formula, nullptr));
  }
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  std::vector<variant::RList> cols = e_.Fields->MultiEvalArraySimple(pids, sources, env.get());
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    for (size_t i = 0; i < pids.size(); ++i) {
      FieldValues fv;
      for (size_t k = 0; k < targets.size(); ++k) {
        fv.emplace_back(targets[k], cols[k].Item(static_cast<int64_t>(i)));
      }
      if (errors::Error err = UpdateParticipant(e_, pids[i], fv, noHistory, jb)) return err;
    }
    return nullptr;
  });
}

errors::Error Participants::ClearBankInformation(gen::PartID pid, int64_t contestID,
                                                 const std::string& filter,
                                                 const job::OmnixJob& jb) {
  gen::PartIDList start = pid != 0 ? gen::PartIDList{pid} : e_.PartIDs()->AllPIDs();
  gen::PartIDList pids = selectParticipants(e_, std::move(start), filter, contestID);
  int64_t recordID = 0;
  if (pid != 0) {
    auto [id, err] = e_.Participants->IDByPID(pid);
    if (err) return err;
    recordID = id;
  }
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    participants::FieldChanges empty;
    for (pf::SubField f : kBankColumns) empty[f] = variant::RString("");
    for (gen::PartID p : pids) {
      if (errors::Error err = e_.Participants->UpdateParticipant(p, empty, true, false, jb)) {
        return err;
      }
      if (!filter.empty()) {
        auto [id, err] = e_.Participants->IDByPID(p);
        if (err) return err;
        if (errors::Error herr = e_.History()->ClearBankInformation(id, 0)) return herr;
      }
    }
    if (filter.empty()) return e_.History()->ClearBankInformation(recordID, contestID);
    return nullptr;
  });
}

errors::Error Participants::ReassignAgeGroupsWriteJob(int64_t contestID, gen::PartID pid,
                                                      int64_t agSet, bool addOnly,
                                                      const job::OmnixJob& jb) {
  return sync_.WriteJob(
      false, jb, [&] { return ReassignAgeGroups(contestID, pid, agSet, addOnly, false, jb); });
}

errors::Error Participants::ReassignAgeGroups(int64_t contestID, gen::PartID pid, int64_t agSet,
                                              bool addOnly, bool noHistory,
                                              const job::OmnixJob& jb) {
  std::vector<int64_t> sets;
  if (agSet == 0) {
    sets = {1, 2, 3};
  } else if (agSet >= 1 && agSet <= 3) {
    sets = {agSet};
  } else {
    return nullptr;
  }
  gen::PartIDList start = pid != 0 ? gen::PartIDList{pid} : e_.PartIDs()->AllPIDs();
  gen::PartIDList pids = selectParticipants(e_, std::move(start), "", contestID);
  for (gen::PartID p : pids) {
    auto [rec, err] = e_.Participants->Get(p);
    if (err) return err;
    participants::FieldChanges cols;
    for (int64_t s : sets) {
      const int64_t current = s == 1 ? rec->AgeGroup1 : (s == 2 ? rec->AgeGroup2 : rec->AgeGroup3);
      if (addOnly && current != 0) {
        if (auto [ag, gerr] = e_.AgeGroups->GetByID(current); !gerr && ag) continue;
      }
      agegroups::FindResult found = e_.AgeGroups->Find(rec->Sex, rec->DateOfBirth, rec->Contest, s);
      if (found.err) return found.err;
      // An age group that stays would change nothing; the participant is not
      // copied for it.
      if (found.ID == current) continue;
      cols[pf::FldAgeGroupID1 + (s - 1)] = variant::RInt(found.ID);
    }
    if (cols.empty()) continue;
    if (errors::Error uerr = e_.Participants->UpdateParticipant(p, cols, noHistory, false, jb)) {
      return uerr;
    }
  }
  return nullptr;
}

}  // namespace omnix::participantscmd
