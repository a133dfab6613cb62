#include "omnixserver/pkg/events/memdb/participants/participants.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/log/log.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"
#include "omnixserver/pkg/events/memdb/customfields/customfields.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"
#include "omnixserver/pkg/events/memdb/history/history.h"
#include "omnixserver/pkg/events/memdb/participants/learners/learners.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::participants {
namespace {

using participant::Participant;
using variant::Variant;

// Slots the bib and record-ID indexes get beyond the largest key when they
// are sized at build time, so the next few new participants fit.
constexpr int64_t kIndexSlack = 10;

errors::Error pidNotFound(gen::PartID pid, const gen::LogAugmentor& la) {
  return errors::New(helpers::Sprintf("pid %d not found", pid), la);
}

errors::Error badRequest(std::string text, const gen::LogAugmentor& la) {
  return gen::NotFound(std::move(text), gen::kErrNoBadRequest, la);
}

// The bib checks of Add and ChangeBib; none when the bib is valid.
errors::Error checkBib(int64_t bib, const gen::LogAugmentor& la) {
  if (bib <= 0) return badRequest("bib must not be negative", la);
  if (bib > MaxBib) return badRequest(helpers::Sprintf("bib '%d' out of range", bib), la);
  return nullptr;
}

// The value of a registration number: an optional sign and decimal digits,
// limited to the 64-bit range; anything else is 0. The syntax is checked here
// first so that the common non-numeric texts cost no error value.
int64_t regNoValue(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return helpers::ParseInt(s, 10, 64).value;  // out of range: the nearest limit
}

}  // namespace

Participants::Participants(std::shared_ptr<gen::PartIDs> partIDs,
                           std::shared_ptr<database::Connection> db,
                           std::shared_ptr<gen::LogAugmentor> la,
                           std::shared_ptr<settings::Settings> settings,
                           std::shared_ptr<history::History> history,
                           std::shared_ptr<customfields::CustomFields> customFields)
    : array_(std::make_unique<ParticipantArray>([this] { return loader(); }, kCacheTime,
                                                kMinKeyForMap)),
      db_(std::move(db)),
      la_(std::move(la)),
      settings_(std::move(settings)),
      history_(std::move(history)),
      customFields_(std::move(customFields)),
      partIDs_(std::move(partIDs)),
      nameLearner_(&learners::nameProcessor()),
      addressLearner_(&learners::addressProcessor()) {}

Participants::~Participants() = default;

errors::Result<std::shared_ptr<Participants>> NewParticipants(
    std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<database::Connection> db,
    std::shared_ptr<gen::LogAugmentor> la, std::shared_ptr<settings::Settings> settings,
    std::shared_ptr<history::History> history,
    std::shared_ptr<customfields::CustomFields> customFields) {
  auto table = std::make_shared<Participants>(std::move(partIDs), std::move(db), std::move(la),
                                              std::move(settings), std::move(history),
                                              std::move(customFields));
  if (errors::Error err = table->loadIndexes()) return {nullptr, err};
  return {std::move(table), nullptr};
}

// ---- Building and loading ------------------------------------------------------

errors::Error Participants::loadIndexes() {
  auto [rows, err] = db_->ParticipantsLoadBasics();
  if (err) return err;
  int64_t maxBib = 0;
  int64_t maxID = 0;
  for (const dbmodel::ParticipantBasics& r : rows) {
    maxBib = std::max(maxBib, r.Bib);
    maxID = std::max(maxID, r.ID);
  }
  const auto n = static_cast<int64_t>(rows.size());
  partIDs_->BibIndex->Write([&](const gen::IndexWriter& bibs) {
    partIDs_->IDIndex->Write([&](const gen::IndexWriter& ids) {
      bibs.Resize(maxBib + kIndexSlack, n);
      ids.Resize(maxID + kIndexSlack, n);
      for (const dbmodel::ParticipantBasics& r : rows) {
        // The system never writes negative record IDs or bibs; a row that has
        // one anyway cannot be indexed (the indexes have no slots for
        // negative keys). Such a row keeps no number and is left out when
        // the rows load.
        if (r.ID < 0 || ids.Get(r.ID).second) continue;
        const gen::PartID pid = partIDs_->GetNew();
        if (r.Bib >= 0) bibs.Set(r.Bib, pid);
        ids.Set(r.ID, pid);
      }
    });
  });
  return nullptr;
}

locked::ArrayLoad<ParticipantPtr, gen::PartID> Participants::loader() {
  log::Msg("Start loading participants", *la_);
  locked::ArrayLoad<ParticipantPtr, gen::PartID> out;
  // Every record ID has its number since the indexes were built; as many
  // participants as numbers are expected.
  const size_t expected = partIDs_->IDIndex->Read([](const gen::IndexReader& ids) {
    return static_cast<size_t>(std::max<int64_t>(ids.Count(), 0));
  });
  out.items.reserve(expected);
  out.keys.reserve(expected);
  size_t rows = 0;
  errors::Error unknownID;  // the row whose record ID has no number ended the load
  // The store builds each record once and hands it over; it is moved into
  // the participant that the table keeps. The index is asked row by row, so
  // that no lock of the table is held while the store reads.
  errors::Error err = db_->ParticipantsLoad([&](model::Participant&& record) -> errors::Error {
    ++rows;
    if (record.ID < 0) {
      log::Msg(helpers::Sprintf("participant with record ID %d left out", record.ID), *la_);
      return nullptr;
    }
    auto [pid, found] =
        partIDs_->IDIndex->Read([&](const gen::IndexReader& ids) { return ids.Get(record.ID); });
    if (!found) {
      unknownID = errors::New(helpers::Sprintf("ID %d not found in IDIndex", record.ID), *la_);
      return unknownID;
    }
    out.items.push_back(participant::newParticipantFromModel(std::move(record), pid, this));
    out.keys.push_back(pid);
    return nullptr;
  });
  if (err && err != unknownID) {
    out.err = err;
    return out;
  }
  log::Msg(helpers::Sprintf("Participants loaded [%d]", rows), *la_);
  out.err = err;
  return out;
}

// ---- What the participants ask of their table ------------------------------------

date::Location Participants::TimeZone() const { return settings_->TimeZone(); }

std::string Participants::CheckCellPhone(std::string_view text) const {
  return settings_->CheckCellPhone(text);
}

datetime::DateTime Participants::stamp() const {
  return datetime::DateTime(date::Now().In(TimeZone()), true).Round(std::chrono::milliseconds(1));
}

// ---- Lookups ------------------------------------------------------------------

std::pair<ParticipantPtr, bool> Participants::storedByPID(const Reader& r, gen::PartID pid) {
  if (pid <= 0) return {nullptr, false};
  auto [p, found] = r.Get(pid);
  if (!found || p == nullptr) return {nullptr, false};
  return {std::move(p), true};
}

std::pair<ParticipantPtr, bool> Participants::dummyByPID(gen::PartID pid) const {
  std::shared_lock lock(dummiesMux_);
  const size_t slot = static_cast<size_t>(-static_cast<int64_t>(pid));
  if (slot >= dummies_.size() || !dummies_[slot]) return {nullptr, false};
  return {dummies_[slot]->Participant, true};
}

errors::Result<std::shared_ptr<const model::Participant>> Participants::Get(gen::PartID pid) {
  ParticipantPtr p;
  errors::Error err;
  if (pid < 0) {
    p = dummyByPID(pid).first;
  } else {
    err = array_->Read([&](Reader& r) -> errors::Error {
      p = storedByPID(r, pid).first;
      return nullptr;
    });
  }
  if (err) return {nullptr, err};
  if (!p) return {nullptr, badRequest("pid not found", *la_)};
  // The record lives as long as its participant.
  return {std::shared_ptr<const model::Participant>(p, &p->Record()), nullptr};
}

errors::Result<ParticipantPtr> Participants::ParticipantByPID(gen::PartID pid) {
  ParticipantPtr p;
  if (pid < 0) {
    p = dummyByPID(pid).first;
  } else {
    errors::Error err = array_->Read([&](Reader& r) -> errors::Error {
      p = storedByPID(r, pid).first;
      return nullptr;
    });
    if (err) return {nullptr, err};
  }
  if (!p) return {nullptr, pidNotFound(pid, *la_)};
  return {std::move(p), nullptr};
}

errors::Result<std::vector<ParticipantPtr>> Participants::ParticipantsByPIDs(
    const gen::PartIDList& pids) {
  std::vector<ParticipantPtr> out(pids.size());
  bool anyDummy = false;
  errors::Error err = array_->Read([&](Reader& r) -> errors::Error {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (pids[i] < 0) {
        anyDummy = true;
      } else {
        out[i] = storedByPID(r, pids[i]).first;
      }
    }
    return nullptr;
  });
  if (err) return {{}, err};
  // Dummies after the container's lock is released: the two locks are never
  // held together.
  if (anyDummy) {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (pids[i] < 0) out[i] = dummyByPID(pids[i]).first;
    }
  }
  return {std::move(out), nullptr};
}

std::pair<gen::PartID, bool> Participants::PIDByBib(int64_t bib) const {
  return partIDs_->BibIndex->Get(bib);
}

std::pair<gen::PartID, bool> Participants::PIDByID(int64_t id) const {
  return partIDs_->IDIndex->Get(id);
}

errors::Result<int64_t> Participants::BibByPID(gen::PartID pid) {
  auto [p, err] = ParticipantByPID(pid);
  if (err) return {0, err};
  return {p->Bib(), nullptr};
}

errors::Result<int64_t> Participants::IDByPID(gen::PartID pid) {
  auto [p, err] = ParticipantByPID(pid);
  if (err) return {0, err};
  return {p->ID(), nullptr};
}

int64_t Participants::Count() const {
  return partIDs_->BibIndex->Read([](const gen::IndexReader& r) { return r.Count(); });
}

errors::Result<int64_t> Participants::MaxRegNo() {
  int64_t maxRegNo = 0;
  errors::Error err = array_->Read([&](Reader& r) -> errors::Error {
    r.Iterate([&](const ParticipantPtr& p) {
      if (p) maxRegNo = std::max(maxRegNo, regNoValue(p->RegNo()));
    });
    return nullptr;
  });
  if (err) return {0, err};
  return {maxRegNo, nullptr};
}

// ---- New records and adding ----------------------------------------------------------

errors::Result<std::shared_ptr<model::Participant>> Participants::NewParticipantModel() {
  auto [defaults, err] = NewParticipantSettings();
  if (err) return {nullptr, err};
  return {NewParticipantModel(defaults), nullptr};
}

errors::Result<Participants::NewParticipantDefaults> Participants::NewParticipantSettings() {
  NewParticipantDefaults d;
  auto [propose, err] = settings_->GetValueExt("PartProposeCountryNation", 0, 0);
  if (err) return {{}, err};
  if (propose.IsEmpty() || propose.toBool()) {
    auto [country, countryErr] = settings_->GetValueExt("EventCountry", 0, 0);
    if (countryErr) return {{}, countryErr};
    d.country = country.toString();
  }
  auto [entryFee, feeErr] = settings_->GetValueExt("PartEntryFeeDefault", 0, 0);
  if (feeErr) return {{}, feeErr};
  d.entryFee = entryFee.toBool();
  auto [certificate, certErr] = settings_->GetValueExt("PartCertificateDefault", 0, 0);
  if (certErr) return {{}, certErr};
  d.certificate = certificate.toBool();
  return {std::move(d), nullptr};
}

std::shared_ptr<model::Participant> Participants::NewParticipantModel(
    const NewParticipantDefaults& defaults) {
  auto rec = std::make_shared<model::Participant>();
  rec->Created = stamp();
  rec->Modified = rec->Created;
  rec->DateOfBirth = date::ZeroDate;
  rec->Country = defaults.country;
  rec->Nation = defaults.country;
  if (defaults.entryFee) rec->Booleans |= kBoolEntryFee;
  if (defaults.certificate) rec->Booleans |= kBoolCertificate;
  return rec;
}

errors::Result<gen::PartID> Participants::Add(std::shared_ptr<model::Participant> rec) {
  if (!rec) return {0, badRequest("item must be set", *la_)};
  if (errors::Error err = checkBib(rec->Bib, *la_)) return {0, err};
  gen::PartID pid = 0;
  errors::Error err = array_->Write([&](Writer& w) -> errors::Error {
    if (partIDs_->BibIndex->Get(rec->Bib).second) return badRequest("bib in use", *la_);
    errors::Result<int64_t> created;
    if (rec->ID == 0) {
      // One write: the store gives the new row its own ID as GroupID.
      created = db_->ParticipantCreateOwnGroup(*rec);
      if (created.err) return created.err;
    } else {
      // A reserved ID is known before the write, and so is the group.
      const int64_t group = std::exchange(rec->GroupID, rec->ID);
      created = db_->ParticipantCreateOrUpdate(*rec);
      if (created.err) {
        rec->GroupID = group;
        return created.err;
      }
    }
    const int64_t id = created.value;
    const int64_t bib = rec->Bib;
    rec->ID = id;
    rec->GroupID = id;
    pid = partIDs_->GetNew();
    // The table keeps its own copy, so the caller cannot change a held
    // record; a record nobody else holds is taken over instead.
    model::Participant held = rec.use_count() == 1 ? std::move(*rec) : *rec;
    w.Set(pid, participant::newParticipantFromModel(std::move(held), pid, this));
    partIDs_->BibIndex->Set(bib, pid);
    partIDs_->IDIndex->Set(id, pid);
    return nullptr;
  });
  if (err) return {0, err};
  return {pid, nullptr};
}

errors::Result<int64_t> Participants::ReserveID() { return db_->ParticipantReserveID(); }

errors::Error Participants::ResetIDs() { return db_->ParticipantsResetIDs(); }

// ---- Deleting ---------------------------------------------------------------------

errors::Error Participants::Delete(const gen::PartIDList& pids) {
  if (pids.empty()) return nullptr;
  return array_->Write([&](Writer& w) -> errors::Error {
    std::vector<int64_t> ids;
    std::vector<int64_t> bibs;
    ids.reserve(pids.size());
    bibs.reserve(pids.size());
    for (gen::PartID pid : pids) {
      // Only stored participants: a dummy shares its source's record ID, and
      // deleting by it would delete the source.
      auto [p, found] = storedByPID(w, pid);
      if (!found) return badRequest("pid not found", *la_);
      ids.push_back(p->ID());
      bibs.push_back(p->Bib());
    }
    if (errors::Error err = db_->ParticipantDelete(ids)) return err;
    for (int64_t bib : bibs) partIDs_->BibIndex->Remove(bib);
    for (int64_t id : ids) partIDs_->IDIndex->Remove(id);
    for (gen::PartID pid : pids) {
      partIDs_->Remove(pid);
      w.Remove(pid);
    }
    return nullptr;
  });
}

errors::Error Participants::DeleteAll() {
  log::Msg("removing all participants", *la_);
  return array_->Write([&](Writer& w) -> errors::Error {
    if (errors::Error err = db_->ParticipantDeleteAll()) return err;
    partIDs_->RemoveAll();
    partIDs_->BibIndex->Clear();
    partIDs_->IDIndex->Clear();
    w.Clear();
    return nullptr;
  });
}

// ---- Changing -----------------------------------------------------------------------

errors::Result<int64_t> Participants::changeBibLocked(Writer& w, gen::PartID pid,
                                                      const Variant& value, bool noHistory,
                                                      const job::OmnixJob& job) {
  auto [p, found] = storedByPID(w, pid);
  if (!found) return {0, pidNotFound(pid, *la_)};
  const int64_t bib = value.toInt();
  if (bib == p->Bib()) return {bib, nullptr};
  if (errors::Error err = checkBib(bib, *la_)) return {0, err};
  if (partIDs_->BibIndex->Get(bib).second) return {0, badRequest("Bib existing", *la_)};
  if (errors::Error err = db_->ParticipantUpdate(p->ID(), {dbmodel::ParticipantUpdateBib(bib)})) {
    return {0, err};
  }
  std::shared_ptr<Participant> changed = p->copy();
  const participant::Change c = changed->ChangeField(participant::FldBib, value);
  w.Set(pid, changed);
  partIDs_->BibIndex->Remove(p->Bib());
  partIDs_->BibIndex->Set(bib, pid);
  if (!noHistory) {
    errors::Error err = history_->Add(p->ID(), participant::FldBib, c.oldValue, c.newValue,
                                      job.UserNameForHistory, job.ConnectionName);
    if (err) return {bib, err};
  }
  return {bib, nullptr};
}

errors::Result<int64_t> Participants::ChangeBib(gen::PartID pid, const Variant& value,
                                                bool noHistory, const job::OmnixJob& job) {
  int64_t bib = 0;
  errors::Error err = array_->Write([&](Writer& w) -> errors::Error {
    auto [b, err] = changeBibLocked(w, pid, value, noHistory, job);
    bib = b;
    return err;
  });
  return {bib, err};
}

errors::Result<bool> Participants::UpdateParticipant(gen::PartID pid, const FieldChanges& changes,
                                                     bool noHistory, bool force,
                                                     const job::OmnixJob& job) {
  // One field change to record in the history once the update is stored.
  struct Remembered {
    participant::SubField field;  // the changed field
    Variant oldValue;             // its value before
    Variant newValue;             // its value now
  };
  std::vector<Remembered> remembered;
  ParticipantPtr before;  // the participant as it was
  ParticipantPtr after;   // the participant as stored; null when nothing was stored

  // The whole read-copy-store-replace runs under the exclusive lock: an
  // update that read the participant before another one replaced it would
  // otherwise store its copy over the other's change.
  errors::Error err = array_->Write([&](Writer& w) -> errors::Error {
    auto [p, found] = storedByPID(w, pid);
    if (!found) return pidNotFound(pid, *la_);
    std::shared_ptr<Participant> work = p->copy();
    std::vector<dbmodel::ParticipantUpdateOption> opts;
    bool bibChanged = false;
    for (const auto& [field, value] : changes) {
      if (field == participant::FldBib) {
        auto [bib, err] = changeBibLocked(w, pid, value, noHistory, job);
        if (err) return err;
        if (bib != work->Bib()) {
          work->ChangeField(participant::FldBib, variant::RInt(bib));
          bibChanged = true;
        }
        continue;
      }
      participant::Change c = work->ChangeField(field, value);
      if (!c.changed) continue;
      opts.push_back(std::move(c.option));
      if (!noHistory) remembered.push_back({field, std::move(c.oldValue), std::move(c.newValue)});
    }
    if (opts.empty() && !bibChanged && !force) return nullptr;

    participant::Change modified =
        work->ChangeField(participant::FldModified, variant::RDateTime(stamp()));
    if (modified.changed) opts.push_back(std::move(modified.option));
    if (errors::Error err = db_->ParticipantUpdate(work->ID(), opts)) return err;
    w.Set(pid, work);
    before = std::move(p);
    after = std::move(work);
    return nullptr;
  });
  if (err) return {false, err};
  if (!after) return {false, nullptr};

  for (const Remembered& r : remembered) {
    err = history_->Add(after->ID(), r.field, r.oldValue, r.newValue, job.UserNameForHistory,
                        job.ConnectionName);
    if (err) return {true, err};
  }

  const LearnerFields was{before->Firstname(), before->Sex(), before->ZIP(), before->City(),
                          before->Country()};
  const LearnerFields now{after->Firstname(), after->Sex(), after->ZIP(), after->City(),
                          after->Country()};
  Teach(now, LessonsOf(was, now));
  return {true, nullptr};
}

Participants::Lessons Participants::LessonsOf(const LearnerFields& before,
                                              const LearnerFields& after) {
  Lessons l;
  l.name = (before.firstname != after.firstname || before.sex != after.sex) && !after.sex.empty();
  l.address = (before.zip != after.zip || before.city != after.city ||
               before.country != after.country) &&
              after.city.find('_') == std::string_view::npos &&
              after.zip.find('_') == std::string_view::npos;
  return l;
}

void Participants::Teach(const LearnerFields& after, Lessons lessons) {
  if (lessons.name) nameLearner_->add(after.firstname, after.sex);
  if (lessons.address) addressLearner_->add(after.zip, after.city, after.country);
}

// ---- Dummies ------------------------------------------------------------------------

errors::Result<std::shared_ptr<Participant>> Participants::GetDummyRecord(gen::PartID copyOfPID,
                                                                          std::string_view rndKey) {
  if (copyOfPID < 0) return {nullptr, errors::New("invalid copyOfPID", *la_)};
  if (!rndKey.empty()) RemoveDummies("");

  // What the dummy is made from is read before the dummy list's lock is
  // taken: the participant's lookup takes the container's lock, and the two
  // are never held together.
  model::Participant record;
  if (copyOfPID == 0) {
    auto [rec, err] = NewParticipantModel();
    if (err) return {nullptr, err};
    record = std::move(*rec);
  } else {
    auto [source, err] = ParticipantByPID(copyOfPID);
    if (err) return {nullptr, err};
    record = source->Record();
  }

  std::unique_lock lock(dummiesMux_);
  size_t slot = 0;
  if (!rndKey.empty()) {
    for (size_t i = 1; i < dummies_.size(); ++i) {
      if (dummies_[i] && dummies_[i]->rndKey == rndKey) {
        slot = i;
        customFields_->RemoveDummy(-static_cast<gen::PartID>(i));
        break;
      }
    }
  }
  for (size_t i = 1; slot == 0 && i < dummies_.size(); ++i) {
    if (!dummies_[i]) slot = i;
  }
  if (slot == 0) {
    slot = std::max<size_t>(dummies_.size(), 1);
    dummies_.resize(slot + 1);
  }
  const auto pid = -static_cast<gen::PartID>(slot);
  std::shared_ptr<Participant> p =
      participant::newParticipantFromModel(std::move(record), pid, this);
  dummies_[slot] = Dummy{p, std::string(rndKey), locked::wallNow()};
  errors::Error err = copyOfPID == 0 ? customFields_->SetDefaultValues(pid)
                                     : customFields_->CopyForDummy(copyOfPID, pid);
  if (err) return {nullptr, err};
  return {std::move(p), nullptr};
}

void Participants::RemoveDummies(std::string_view rndKey) {
  std::unique_lock lock(dummiesMux_);
  removeDummiesLocked(rndKey);
}

void Participants::removeDummiesLocked(std::string_view rndKey) {
  if (dummies_.empty()) return;
  const auto now = locked::wallNow();
  const auto keyedLimit = now - kKeyedDummyLifetime;
  const auto keylessLimit = now - kKeylessDummyLifetime;
  bool active = false;
  for (size_t i = dummies_.size() - 1; i >= 1; --i) {
    if (!dummies_[i]) continue;
    const Dummy& d = *dummies_[i];
    bool remove;
    if (!d.rndKey.empty()) {
      remove = d.rndKey == rndKey || (rndKey.empty() && d.dummyCreated < keyedLimit);
    } else {
      remove = d.dummyCreated < keylessLimit;
    }
    if (remove) {
      customFields_->RemoveDummy(-static_cast<gen::PartID>(i));
      dummies_[i].reset();
    } else {
      active = true;
    }
  }
  if (!active) {
    dummies_.clear();
    customFields_->RemoveDummy(0);
  }
}

int64_t Participants::CountDummies(int64_t contest, std::string_view stopAtRegID) {
  std::shared_lock lock(dummiesMux_);
  int64_t count = 0;
  for (size_t i = 1; i < dummies_.size(); ++i) {
    if (!dummies_[i] || dummies_[i]->rndKey.empty()) continue;
    const Dummy& d = *dummies_[i];
    if (!stopAtRegID.empty() && d.rndKey.starts_with(stopAtRegID)) break;
    if (contest <= 0 || d.Participant->Contest() == contest) ++count;
  }
  return count;
}

gen::PartIDList Participants::GetDummyPIDs(gen::PartID maxDummyPID) {
  std::shared_lock lock(dummiesMux_);
  gen::PartIDList pids;
  for (size_t i = 1; i < dummies_.size(); ++i) {
    const auto pid = -static_cast<gen::PartID>(i);
    if (maxDummyPID < 0 && pid < maxDummyPID) break;
    if (!dummies_[i] || dummies_[i]->rndKey.empty()) continue;
    pids.push_back(pid);
  }
  return pids;
}

}  // namespace omnix::participants
