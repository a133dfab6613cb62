// Import of the participant command object: participants from a table whose
// first row names the fields.
//
// The check phase refuses a bad table before anything is written: mapping
// keys that repeat in the table or match several participants, and bibs
// that are no positive whole number. The write phase then handles the rows
// in table order in one write job; the first error ends it and the rows
// before it stay written.
#include <map>
#include <optional>
#include <set>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "lib/json/codec.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/command/participantscmd/internal.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"
#include "omnixserver/pkg/events/memdb/participants/participant/participant.h"

namespace omnix::participantscmd {

namespace {

errors::Error refused(std::string msg) { return errors::New(std::move(msg), errors::ErrNo{-400}); }

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The participant column a field stands for, or -1.
participant::SubField participantColumn(const fields::FieldPtr& f) {
  if (!f) return -1;
  fields::FieldPtr self = f->Self(nullptr);
  auto* pf = dynamic_cast<const participantfields::Field*>(self.get());
  return pf ? pf->SubField : -1;
}

// The age-group set (1 to 3) a field belongs to, or 0.
int64_t ageGroupSet(const fields::FieldPtr& f) {
  if (!f) return 0;
  fields::FieldPtr self = f->Self(nullptr);
  auto* af = dynamic_cast<const agegroupfields::Field*>(self.get());
  return af ? af->AGSet : 0;
}

bool allEmpty(const std::vector<variant::Variant>& row) {
  for (const variant::Variant& v : row) {
    if (!variant::ToString(v).empty()) return false;
  }
  return true;
}

// A new participant of a row, and whether the row's values are already in it.
struct newParticipant {
  gen::PartID pid = 0;      // its number
  bool withValues = false;  // created with the row's values; no update follows
  errors::Error err;        // the creation's failure
};

// Creates the participant of a row that matched none. When every value of
// the row is a plain participant column, the values are set on the new
// record before it is stored, as the record update would set them: one write
// instead of a write and an update, and the participant-added listeners see
// the complete participant. Columns whose value depends on the stored record
// (its ID, number or group, the password digest made with the ID, the
// modification stamp) and a bib other than the one drawn keep the two steps:
// the participant is created with bib, contest and creator alone and the
// caller writes the values.
// The defaults of the new record are read once per import (defaults).
newParticipant createParticipant(
    engine::Engine& e, int64_t bib, int64_t contest, const std::string& user,
    const FieldValues& values,
    std::optional<participants::Participants::NewParticipantDefaults>& defaults) {
  std::optional<participants::FieldChanges> cols = internal::PlainColumnChanges(e, values);
  if (cols) {
    if (auto b = cols->find(participant::FldBib); b != cols->end()) {
      if (b->second.toInt() == bib) {
        cols->erase(b);
      } else {
        cols.reset();
      }
    }
  }
  if (cols) {
    for (participant::SubField f :
         {participant::FldID, participant::FldPID, participant::FldGroupID,
          participant::FldModified, participant::FldPassword}) {
      if (cols->contains(f)) {
        cols.reset();
        break;
      }
    }
  }
  if (!cols) {
    auto [pid, err] = e.Participants->Add(bib, contest, user);
    return {pid, false, err};
  }

  if (!defaults) {
    auto [d, err] = e.Participants->NewParticipantSettings();
    if (err) return {0, true, err};
    defaults = std::move(d);
  }
  std::shared_ptr<model::Participant> rec = e.Participants->NewParticipantModel(*defaults);
  rec->Bib = bib;
  rec->Contest = contest;
  rec->CreatedBy = user;
  // What the learners compare with, as the record update compares.
  const std::string firstname = rec->Firstname, sex = rec->Sex, zip = rec->ZIP, city = rec->City,
                    country = rec->Country;
  std::shared_ptr<participant::Participant> work =
      participant::newParticipantFromModel(std::move(*rec), 0, e.memDB->Participants().get());
  for (const auto& [field, value] : *cols) work->ChangeField(field, value);
  auto full = std::make_shared<model::Participant>(work->TakeRecord());
  // The learners hear of the names and addresses as from the record update,
  // once the participant is stored; the table takes the record over, so what
  // they hear is kept aside.
  using Table = participants::Participants;
  const Table::Lessons lessons =
      Table::LessonsOf({firstname, sex, zip, city, country},
                       {full->Firstname, full->Sex, full->ZIP, full->City, full->Country});
  std::string taught[5];  // first name, sex, ZIP, city, country
  if (lessons.any()) {
    taught[0] = full->Firstname;
    taught[1] = full->Sex;
    taught[2] = full->ZIP;
    taught[3] = full->City;
    taught[4] = full->Country;
  }
  auto [pid, aerr] = e.Participants->AddModel(std::move(full));
  if (aerr) return {pid, true, aerr};
  e.memDB->Participants()->Teach({taught[0], taught[1], taught[2], taught[3], taught[4]}, lessons);
  return {pid, true, nullptr};
}

}  // namespace

// What the check phase learns of the table and the event.
struct ImportTablePlan {
  std::vector<fields::FieldPtr> fields;   // per column: its resolved head
  int bibCol = -1;                        // the last "Bib" column
  int contestCol = -1;                    // the last "Contest" column
  size_t mapCols = 0;                     // the first mapCols columns identify a row
  int sexCol = -1;                        // the last column of the participant field Sex
  int firstNameCol = -1;                  // the last column of the field FirstName
  std::vector<int64_t> agSet;             // per column: its age-group set, 0 = none
  std::map<size_t, gen::PartID> matches;  // data row -> the participant it matched
  int64_t defaultContest = 0;             // the only contest's ID, else 0
  bool useBibRanges = false;              // "UseBibRanges" on and ranges present
  bool inBetween = false;                 // "BibProposal" 1
  bool proposeSex = false;                // "PartProposeSex"
};

std::unique_ptr<job::JobResult> Participants::Import(
    const std::vector<std::vector<variant::Variant>>& table, bool addParticipants,
    bool updateParticipants, int64_t identityCols, const job::OmnixJob& jb) {
  auto [plan, err] = checkImportTable(table, addParticipants, identityCols);
  if (err) return jb.RespondError(err);
  if (table.empty()) {
    model::ImportResult none;
    auto [text, merr] = json::Marshal(none);
    if (merr) return jb.RespondError(merr);
    return jb.RespondJSON(std::move(text));
  }

  model::ImportResult res;
  err = sync_.WriteJob(false, jb, [&]() -> errors::Error {
    return writeImportTable(table, *plan, addParticipants, updateParticipants, res, jb);
  });
  if (err) return jb.RespondError(err);
  auto [text, merr] = json::Marshal(res);
  if (merr) return jb.RespondError(merr);
  return jb.RespondJSON(std::move(text));
}

errors::Result<std::shared_ptr<ImportTablePlan>> Participants::checkImportTable(
    const std::vector<std::vector<variant::Variant>>& table, bool addParticipants,
    int64_t identityCols) {
  auto plan = std::make_shared<ImportTablePlan>();
  if (table.empty()) return {plan, nullptr};

  // The header.
  const std::vector<variant::Variant>& header = table[0];
  const size_t nCols = header.size();
  plan->fields.resize(nCols);
  plan->agSet.assign(nCols, 0);
  for (size_t c = 0; c < nCols; c++) {
    const std::string head = variant::ToString(header[c]);
    const std::string lower = helpers::ToLower(head);
    if (lower == "bib") plan->bibCol = static_cast<int>(c);
    if (lower == "contest") plan->contestCol = static_cast<int>(c);
    plan->fields[c] = e_.Fields->GetField(head, nullptr);
    const participant::SubField col = participantColumn(plan->fields[c]);
    if (col == participant::FldSex) plan->sexCol = static_cast<int>(c);
    if (col == participant::FldFirstName) plan->firstNameCol = static_cast<int>(c);
    plan->agSet[c] = ageGroupSet(plan->fields[c]);
  }
  if (identityCols > 0) plan->mapCols = std::min<size_t>(static_cast<size_t>(identityCols), nCols);

  // Rows must carry the cells that identify them.
  size_t needCells = plan->mapCols;
  if (plan->bibCol >= 0) needCells = std::max<size_t>(needCells, plan->bibCol + 1);
  for (size_t r = 1; r < table.size(); r++) {
    if (table[r].size() < needCells) {
      return {nullptr, refused(helpers::Sprintf("row %d of the import data has only %d cells",
                                                static_cast<int64_t>(r),
                                                static_cast<int64_t>(table[r].size())))};
    }
  }

  // Matching through the mapping columns.
  if (plan->mapCols > 0) {
    std::vector<std::shared_ptr<engine::Index>> idx(plan->mapCols);
    for (size_t c = 0; c < plan->mapCols; c++) {
      if (plan->fields[c]) idx[c] = e_.Indexes->GetIndex(plan->fields[c]);
    }
    std::set<std::vector<std::string>> seen;
    for (size_t r = 1; r < table.size(); r++) {
      std::vector<std::string> key(plan->mapCols);
      bool allBlank = true;
      for (size_t c = 0; c < plan->mapCols; c++) {
        key[c] = helpers::ToLower(variant::ToString(table[r][c]));
        if (!key[c].empty()) allBlank = false;
      }
      if (allBlank) {
        if (!addParticipants) {
          return {nullptr, refused("participant mapping fields are empty in import data")};
        }
        continue;
      }
      if (!seen.insert(key).second) {
        return {nullptr, refused("participant mapping fields are not unique in import data: " +
                                 join(key, ", "))};
      }
      gen::PartIDList found;
      for (size_t c = 0; c < plan->mapCols; c++) {
        gen::PartIDList here = idx[c] ? idx[c]->GetEqualArray(table[r][c]) : gen::PartIDList();
        found = c == 0 ? std::move(here) : found.Intersect(here);
        if (found.empty()) break;
      }
      if (found.size() > 1) {
        return {nullptr, refused("participant mapping fields are not unique in existing event: " +
                                 join(key, ", "))};
      }
      if (found.size() == 1) plan->matches[r] = found[0];
    }
  }

  // Bibs given must be whole numbers from 1.
  if (plan->bibCol >= 0) {
    for (size_t r = 1; r < table.size(); r++) {
      const variant::Variant& cell = table[r][plan->bibCol];
      const std::string text = variant::ToString(cell);
      if (text.empty()) continue;
      if (variant::ToInt(cell) < 1) {
        return {nullptr,
                refused(helpers::Sprintf("invalid value for bib in import data: '%s'", text))};
      }
    }
  }

  // The event's defaults.
  auto [ids, cerr] = e_.Contests->ExistingIDs();
  if (cerr) return {nullptr, cerr};
  if (ids.size() == 1) plan->defaultContest = ids[0];
  auto [ubr, serr] = e_.Settings->GetValue("UseBibRanges");
  if (serr) return {nullptr, serr};
  auto [ranges, rerr] = e_.BibRanges->Get();
  if (rerr) return {nullptr, rerr};
  plan->useBibRanges = variant::ToBool(ubr) && !ranges.empty();
  auto [bp, berr] = e_.Settings->GetValue("BibProposal");
  if (berr) return {nullptr, berr};
  plan->inBetween = variant::ToInt(bp) == 1;
  auto [pps, perr] = e_.Settings->GetValue("PartProposeSex");
  if (perr) return {nullptr, perr};
  plan->proposeSex = variant::ToBool(pps);
  return {plan, nullptr};
}

errors::Error Participants::writeImportTable(
    const std::vector<std::vector<variant::Variant>>& table, const ImportTablePlan& plan,
    bool addParticipants, bool updateParticipants, model::ImportResult& res,
    const job::OmnixJob& jb) {
  const size_t nCols = table[0].size();
  const bool mapped = plan.mapCols > 0;
  std::optional<participants::Participants::NewParticipantDefaults> defaults;
  for (size_t r = 1; r < table.size(); r++) {
    const std::vector<variant::Variant>& row = table[r];
    if (row.size() != nCols || allEmpty(row)) continue;

    int64_t bib = plan.bibCol >= 0 ? variant::ToInt(row[plan.bibCol]) : 0;
    int64_t contest = plan.defaultContest;
    if (plan.contestCol >= 0) {
      contest = variant::ToInt(row[plan.contestCol]);
      if (contest < 1) {
        contests::IDByName byName =
            e_.Contests->GetIDByName(trim(variant::ToString(row[plan.contestCol])));
        if (byName.err) return byName.err;
        contest = byName.found ? byName.ID : plan.defaultContest;
      }
    }

    // The participant of the row.
    gen::PartID pid = 0;
    bool isNew = false;
    bool draw = false;
    if (mapped) {
      auto m = plan.matches.find(r);
      if (m != plan.matches.end()) {
        pid = m->second;
      } else if (addParticipants) {
        isNew = draw = true;
      } else {
        continue;
      }
    } else if (bib > 0) {
      auto [found, ok] = e_.Participants->PIDByBib(bib);
      if (ok) {
        pid = found;
      } else if (!addParticipants) {
        res.PIDs.push_back(0);
        continue;
      } else {
        isNew = true;
      }
    } else if (!addParticipants) {
      res.PIDs.push_back(0);
      continue;
    } else {
      isNew = draw = true;
    }

    if (!isNew) {
      auto [id, ierr] = e_.Participants->IDByPID(pid);
      if (ierr) return ierr;
      res.PIDs.push_back(id);
      if (!updateParticipants) continue;
      res.Updated++;
    }

    // The values of the row.
    FieldValues values;
    bool supplied[4] = {false, false, false, false};
    for (size_t c = 0; c < nCols; c++) {
      const bool mapCol = c < plan.mapCols;
      if (!isNew && mapCol) continue;
      if (plan.agSet[c] >= 1 && plan.agSet[c] <= 3) supplied[plan.agSet[c]] = true;
      if (static_cast<int>(c) == plan.contestCol) {
        values.emplace_back(plan.fields[c], variant::RInt(contest));
      } else if (static_cast<int>(c) == plan.bibCol) {
        if (!variant::ToString(row[c]).empty()) values.emplace_back(plan.fields[c], row[c]);
      } else {
        values.emplace_back(plan.fields[c], row[c]);
      }
    }

    if (isNew && plan.proposeSex && plan.firstNameCol >= 0) {
      const bool haveSex = plan.sexCol >= 0 && !variant::ToString(row[plan.sexCol]).empty();
      if (!haveSex) {
        auto [sex, xerr] = information::GetSex(variant::ToString(row[plan.firstNameCol]), true);
        if (!xerr) {
          fields::FieldPtr sexField =
              plan.sexCol >= 0 ? plan.fields[plan.sexCol] : e_.Fields->GetField("Sex", nullptr);
          values.emplace_back(sexField, variant::RString(sex));
        }
      }
    }

    bool drawnFromRanges = false;
    int64_t drawnBib = 0;
    bool written = false;  // the row's values are in the new participant already
    if (isNew) {
      int64_t newBib = bib;
      if (draw) {
        auto [b, berr] = plan.useBibRanges ? GetNewBibInRangesForContest(plan.inBetween, 0, contest)
                                           : GetNewBib(plan.inBetween, 0);
        if (berr) return berr;
        newBib = drawnBib = b;
        drawnFromRanges = plan.useBibRanges;
      }
      newParticipant np =
          createParticipant(e_, newBib, contest, jb.UserNameForHistory, values, defaults);
      if (np.err) return np.err;
      pid = np.pid;
      written = np.withValues;
      res.Added++;
      auto [id, ierr] = e_.Participants->IDByPID(pid);
      if (ierr) return ierr;
      res.PIDs.push_back(id);
    }

    std::string oldSex;
    int64_t oldContest = 0;
    date::Date oldDOB;
    if (!isNew) {
      auto [p, gerr] = e_.Participants->Get(pid);
      if (gerr) return gerr;
      oldSex = p->Sex;
      oldContest = p->Contest;
      oldDOB = p->DateOfBirth;
    }

    if (errors::Error uerr = written ? nullptr : UpdateParticipant(e_, pid, values, isNew, jb)) {
      if (!isNew) return uerr;
      // A participant that could not take its values does not stay.
      gen::PartIDList gone;
      gone.push_back(pid);
      if (errors::Error derr = e_.Participants->Delete(gone)) {
        return errors::Wrap(uerr, errors::Msg(errors::Text(derr)));
      }
      return uerr;
    }

    auto [now, gerr] = e_.Participants->Get(pid);
    if (gerr) return gerr;
    if (isNew || now->Sex != oldSex || now->Contest != oldContest ||
        now->DateOfBirth.IsZero() != oldDOB.IsZero() ||
        (!oldDOB.IsZero() && !now->DateOfBirth.Equal(oldDOB))) {
      // A failed reassignment leaves the age group as it was; the import goes
      // on. With no set supplied, the three sets are reassigned in one update.
      if (!supplied[1] && !supplied[2] && !supplied[3]) {
        (void)ReassignAgeGroups(0, pid, 0, false, isNew, jb);
      } else {
        for (int64_t set = 1; set <= 3; set++) {
          if (!supplied[set]) (void)ReassignAgeGroups(0, pid, set, false, isNew, jb);
        }
      }
    }

    if (drawnFromRanges) {
      auto [b, berr] = GetNewBibInRangesForPID(plan.inBetween, 1, pid);
      if (!berr && b != drawnBib) {
        if (errors::Error cerr = e_.Participants->UpdateParticipant(
                pid, {{participant::FldBib, variant::RInt(b)}}, true, false, jb)) {
          return cerr;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace omnix::participantscmd
