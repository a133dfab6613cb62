#include "omnixserver/pkg/events/engine/dependencies/listeners.h"

#include <algorithm>
#include <utility>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"

namespace omnix::dependencies {
namespace {

// Drops the entries whose listener is gone: their owners were destroyed
// without removing them (or are removing themselves from their destructor).
template <class E>
void dropExpired(std::vector<E>& lst) {
  std::erase_if(lst, [](const E& e) { return e.listener.expired(); });
}

}  // namespace

template <class L>
void Listeners::add(list<L>& lst, std::shared_ptr<L> l) {
  if (l == nullptr) return;
  const L* identity = l.get();
  std::unique_lock lock(mux_);
  dropExpired(lst);
  lst.push_back(entry<L>{std::move(l), identity});
}

template <class L>
void Listeners::remove(list<L>& lst, const L* l) {
  std::unique_lock lock(mux_);
  // Expired entries go first: an owner removing itself from its destructor
  // is expired already, and a new listener may live at a dead one's address.
  dropExpired(lst);
  auto it =
      std::find_if(lst.begin(), lst.end(), [l](const entry<L>& e) { return e.identity == l; });
  if (it != lst.end()) lst.erase(it);
}

template <class L, class Call>
errors::Error Listeners::fanOut(const list<L>& lst, const char* guardName, const Call& call) {
  std::vector<std::weak_ptr<L>> copy;
  {
    std::shared_lock lock(mux_);
    copy.reserve(lst.size());
    for (const entry<L>& e : lst) copy.push_back(e.listener);
  }
  const rpanic::Handler guard(guardName);
  for (const std::weak_ptr<L>& w : copy) {
    std::shared_ptr<L> l = w.lock();
    if (l == nullptr) continue;  // destroyed since it was added
    errors::Error err;
    guard.Run([&] { err = call(*l); });
    if (err) return err;
  }
  return nullptr;
}

void Listeners::AddContestDeletedListener(std::shared_ptr<ListenerContestDeleted> l) {
  add(contestDeleted_, std::move(l));
}
void Listeners::AddContestChangedListener(std::shared_ptr<ListenerContestChanged> l) {
  add(contestChanged_, std::move(l));
}
void Listeners::AddContestIDChangedListener(std::shared_ptr<ListenerContestIDChanged> l) {
  add(contestIDChanged_, std::move(l));
}
void Listeners::AddResultDeletedListener(std::shared_ptr<ListenerResultDeleted> l) {
  add(resultDeleted_, std::move(l));
}
void Listeners::AddResultIDChangedListener(std::shared_ptr<ListenerResultIDChanged> l) {
  add(resultIDChanged_, std::move(l));
}
void Listeners::AddSettingChangedListener(std::shared_ptr<ListenerSettingChanged> l) {
  add(settingChanged_, std::move(l));
}
void Listeners::AddParticipantAddedListener(std::shared_ptr<ListenerParticipantAdded> l) {
  add(participantAdded_, std::move(l));
}
void Listeners::AddParticipantUpdatedListener(std::shared_ptr<ListenerParticipantUpdated> l) {
  add(participantUpdated_, std::move(l));
}
void Listeners::AddParticipantDeletedListener(std::shared_ptr<ListenerParticipantDeleted> l) {
  add(participantDeleted_, std::move(l));
}
void Listeners::AddNewModJobIDListener(std::shared_ptr<ListenerNewModJobID> l) {
  add(newModJobID_, std::move(l));
}
void Listeners::AddRawDataAddedListener(std::shared_ptr<ListenerRawDataAdded> l) {
  add(rawDataAdded_, std::move(l));
}
void Listeners::AddTimeAddedListener(std::shared_ptr<ListenerTimeAdded> l) {
  add(timeAdded_, std::move(l));
}
void Listeners::AddTimingPointDeletedListener(std::shared_ptr<ListenerTimingPointDeleted> l) {
  add(timingPointDeleted_, std::move(l));
}
void Listeners::AddTimingPointRenamedListener(std::shared_ptr<ListenerTimingPointRenamed> l) {
  add(timingPointRenamed_, std::move(l));
}
void Listeners::AddTimingPointTypeChangedListener(
    std::shared_ptr<ListenerTimingPointTypeChanged> l) {
  add(timingPointTypeChanged_, std::move(l));
}

void Listeners::RemoveContestDeletedListener(const ListenerContestDeleted* l) {
  remove(contestDeleted_, l);
}
void Listeners::RemoveContestChangedListener(const ListenerContestChanged* l) {
  remove(contestChanged_, l);
}
void Listeners::RemoveContestIDChangedListener(const ListenerContestIDChanged* l) {
  remove(contestIDChanged_, l);
}
void Listeners::RemoveResultDeletedListener(const ListenerResultDeleted* l) {
  remove(resultDeleted_, l);
}
void Listeners::RemoveResultIDChangedListener(const ListenerResultIDChanged* l) {
  remove(resultIDChanged_, l);
}
void Listeners::RemoveSettingChangedListener(const ListenerSettingChanged* l) {
  remove(settingChanged_, l);
}
void Listeners::RemoveParticipantAddedListener(const ListenerParticipantAdded* l) {
  remove(participantAdded_, l);
}
void Listeners::RemoveParticipantUpdatedListener(const ListenerParticipantUpdated* l) {
  remove(participantUpdated_, l);
}
void Listeners::RemoveParticipantDeletedListener(const ListenerParticipantDeleted* l) {
  remove(participantDeleted_, l);
}
void Listeners::RemoveNewModJobIDListener(const ListenerNewModJobID* l) { remove(newModJobID_, l); }
void Listeners::RemoveRawDataAddedListener(const ListenerRawDataAdded* l) {
  remove(rawDataAdded_, l);
}
void Listeners::RemoveTimeAddedListener(const ListenerTimeAdded* l) { remove(timeAdded_, l); }
void Listeners::RemoveTimingPointDeletedListener(const ListenerTimingPointDeleted* l) {
  remove(timingPointDeleted_, l);
}
void Listeners::RemoveTimingPointRenamedListener(const ListenerTimingPointRenamed* l) {
  remove(timingPointRenamed_, l);
}
void Listeners::RemoveTimingPointTypeChangedListener(const ListenerTimingPointTypeChanged* l) {
  remove(timingPointTypeChanged_, l);
}

errors::Error Listeners::ContestDeleted(int64_t contestID) {
  return fanOut(contestDeleted_, "ContestDeleted",
                [&](ListenerContestDeleted& l) { return l.OnContestDeleted(contestID); });
}

errors::Error Listeners::ContestChanged(int64_t contestID) {
  return fanOut(contestChanged_, "ContestChanged",
                [&](ListenerContestChanged& l) { return l.OnContestChanged(contestID); });
}

errors::Error Listeners::ContestIDChanged(int64_t oldID, int64_t newID) {
  return fanOut(contestIDChanged_, "ContestIDChanged",
                [&](ListenerContestIDChanged& l) { return l.OnContestIDChanged(oldID, newID); });
}

errors::Error Listeners::ResultDeleted(int64_t resultID) {
  return fanOut(resultDeleted_, "ResultDeleted",
                [&](ListenerResultDeleted& l) { return l.OnResultDeleted(resultID); });
}

errors::Error Listeners::ResultIDChanged(int64_t oldID, int64_t newID) {
  return fanOut(resultIDChanged_, "ResultIDChanged",
                [&](ListenerResultIDChanged& l) { return l.OnResultIDChanged(oldID, newID); });
}

errors::Error Listeners::SettingChanged(std::string_view name, int64_t foreignID) {
  const std::string upper = helpers::ToUpper(name);
  return fanOut(settingChanged_, "SettingChanged",
                [&](ListenerSettingChanged& l) { return l.OnSettingChanged(upper, foreignID); });
}

errors::Error Listeners::ParticipantAdded(gen::PartID pid) {
  return fanOut(participantAdded_, "ParticipantAdded",
                [&](ListenerParticipantAdded& l) { return l.OnParticipantAdded(pid); });
}

errors::Error Listeners::ParticipantUpdated(gen::PartID pid) {
  return fanOut(participantUpdated_, "ParticipantUpdated",
                [&](ListenerParticipantUpdated& l) { return l.OnParticipantUpdated(pid); });
}

errors::Error Listeners::ParticipantDeleted(const gen::PartIDList& pids) {
  return fanOut(participantDeleted_, "ParticipantDeleted",
                [&](ListenerParticipantDeleted& l) { return l.OnParticipantDeleted(pids); });
}

errors::Error Listeners::NewModJobID(int64_t modJobID, int64_t modJobIDSettings) {
  // The guard keeps the name the modification counters have always logged.
  return fanOut(newModJobID_, "NewMobJobID", [&](ListenerNewModJobID& l) {
    return l.OnNewMobJobID(modJobID, modJobIDSettings);
  });
}

errors::Error Listeners::RawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) {
  return fanOut(rawDataAdded_, "RawDataAdded",
                [&](ListenerRawDataAdded& l) { return l.OnRawDataAdded(pid, rd, isNew); });
}

errors::Error Listeners::TimeAdded(gen::PartID pid, int64_t resultID) {
  return fanOut(timeAdded_, "TimeAdded",
                [&](ListenerTimeAdded& l) { return l.OnTimeAdded(pid, resultID); });
}

errors::Error Listeners::TimingPointDeleted(const std::string& name) {
  return fanOut(timingPointDeleted_, "TimingPointDeleted",
                [&](ListenerTimingPointDeleted& l) { return l.OnTimingPointDeleted(name); });
}

errors::Error Listeners::TimingPointRenamed(const std::string& oldName,
                                            const std::string& newName) {
  return fanOut(timingPointRenamed_, "TimingPointRenamed", [&](ListenerTimingPointRenamed& l) {
    return l.OnTimingPointRenamed(oldName, newName);
  });
}

errors::Error Listeners::TimingPointTypeChanged(const std::string& name, int64_t oldType,
                                                int64_t newType) {
  return fanOut(timingPointTypeChanged_, "TimingPointTypeChanged",
                [&](ListenerTimingPointTypeChanged& l) {
                  return l.OnTimingPointTypeChanged(name, oldType, newType);
                });
}

}  // namespace omnix::dependencies
