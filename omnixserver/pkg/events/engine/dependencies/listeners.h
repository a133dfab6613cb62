// Listeners: the typed change notifications of one open event.
//
// The dependency registry carries "the data of entity X changed for
// participant P"; these lists carry structural changes that other entities
// react to by adjusting their own stored data or caches: a contest or result
// was deleted or got a new ID, a setting changed, a participant was added,
// changed or deleted, the modification counters rose, raw data or a time was
// added, a timing point was deleted, renamed or changed its type.
//
// Each kind has its own one-operation interface, an Add and a Remove, and a
// fan-out named after the kind that calls the listeners in the order they
// were added (the engine's build order) and stops at the first error:
//
//   deps.Listeners().AddSettingChangedListener(forbiddenBibs);
//   ...
//   if (errors::Error err = deps.Listeners().SettingChanged("ForbiddenBibs", 0)) ...
//
// Ownership: a listener is owned by the entity that added it; the lists only
// keep weak references. A listener that is destroyed without being removed is
// skipped from then on, and a fan-out holds the listener it is calling alive
// for the duration of that call, so a listener may be removed and destroyed
// by another task while a fan-out runs (the fan-out may still call it once,
// if it had already been reached). Add needs a listener owned by a
// std::shared_ptr; Remove takes the plain pointer, so that an owner can
// remove itself from its destructor.
//
// Each call is guarded: an exception thrown by a listener is logged as a panic
// under the kind's name ("Panic recover in SettingChanged:") and counts as
// success, so one broken listener never keeps the others from hearing of a
// change.
//
// Concurrency: adding and removing take the lock exclusively; a fan-out takes
// it shared only to copy its list and calls the listeners without any lock,
// so a listener may add or remove listeners or fire another kind. Changes to
// a list take effect from the next fan-out of that kind. Any number of
// fan-outs of the same or different kinds may run at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::model {
struct RawData;
}  // namespace omnix::model

namespace omnix::dependencies {

// A contest was deleted.
class ListenerContestDeleted {
 public:
  virtual ~ListenerContestDeleted() = default;
  virtual errors::Error OnContestDeleted(int64_t contestID) = 0;
};

// A contest was saved.
class ListenerContestChanged {
 public:
  virtual ~ListenerContestChanged() = default;
  virtual errors::Error OnContestChanged(int64_t contestID) = 0;
};

// A contest was saved under a new ID.
class ListenerContestIDChanged {
 public:
  virtual ~ListenerContestIDChanged() = default;
  virtual errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) = 0;
};

// A result definition was deleted.
class ListenerResultDeleted {
 public:
  virtual ~ListenerResultDeleted() = default;
  virtual errors::Error OnResultDeleted(int64_t resultID) = 0;
};

// A result definition was saved under a new ID.
class ListenerResultIDChanged {
 public:
  virtual ~ListenerResultIDChanged() = default;
  virtual errors::Error OnResultIDChanged(int64_t oldID, int64_t newID) = 0;
};

// A setting was saved or deleted. The name arrives in upper case ("FORBIDDENBIBS");
// foreignID is the number stored beside the name (0 for event-wide settings).
class ListenerSettingChanged {
 public:
  virtual ~ListenerSettingChanged() = default;
  virtual errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) = 0;
};

// A participant was added.
class ListenerParticipantAdded {
 public:
  virtual ~ListenerParticipantAdded() = default;
  virtual errors::Error OnParticipantAdded(gen::PartID pid) = 0;
};

// A participant's data changed.
class ListenerParticipantUpdated {
 public:
  virtual ~ListenerParticipantUpdated() = default;
  virtual errors::Error OnParticipantUpdated(gen::PartID pid) = 0;
};

// Participants were deleted; an empty list means all of them.
class ListenerParticipantDeleted {
 public:
  virtual ~ListenerParticipantDeleted() = default;
  virtual errors::Error OnParticipantDeleted(const gen::PartIDList& pids) = 0;
};

// The modification counters rose (the general one and the one of the settings).
class ListenerNewModJobID {
 public:
  virtual ~ListenerNewModJobID() = default;
  virtual errors::Error OnNewMobJobID(int64_t modJobID, int64_t modJobIDSettings) = 0;
};

// A raw data entry was added; isNew is false when it was already known.
class ListenerRawDataAdded {
 public:
  virtual ~ListenerRawDataAdded() = default;
  virtual errors::Error OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) = 0;
};

// A result time was stored for a participant.
class ListenerTimeAdded {
 public:
  virtual ~ListenerTimeAdded() = default;
  virtual errors::Error OnTimeAdded(gen::PartID pid, int64_t resultID) = 0;
};

// A timing point was deleted.
class ListenerTimingPointDeleted {
 public:
  virtual ~ListenerTimingPointDeleted() = default;
  virtual errors::Error OnTimingPointDeleted(const std::string& name) = 0;
};

// A timing point was saved under a new name.
class ListenerTimingPointRenamed {
 public:
  virtual ~ListenerTimingPointRenamed() = default;
  virtual errors::Error OnTimingPointRenamed(const std::string& oldName,
                                             const std::string& newName) = 0;
};

// A timing point was saved with a new type.
class ListenerTimingPointTypeChanged {
 public:
  virtual ~ListenerTimingPointTypeChanged() = default;
  virtual errors::Error OnTimingPointTypeChanged(const std::string& name, int64_t oldType,
                                                 int64_t newType) = 0;
};

class Listeners {
 public:
  Listeners() = default;
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // Appends the listener to its kind's list; added twice, it is called twice.
  // A null listener is ignored.
  void AddContestDeletedListener(std::shared_ptr<ListenerContestDeleted> l);
  void AddContestChangedListener(std::shared_ptr<ListenerContestChanged> l);
  void AddContestIDChangedListener(std::shared_ptr<ListenerContestIDChanged> l);
  void AddResultDeletedListener(std::shared_ptr<ListenerResultDeleted> l);
  void AddResultIDChangedListener(std::shared_ptr<ListenerResultIDChanged> l);
  void AddSettingChangedListener(std::shared_ptr<ListenerSettingChanged> l);
  void AddParticipantAddedListener(std::shared_ptr<ListenerParticipantAdded> l);
  void AddParticipantUpdatedListener(std::shared_ptr<ListenerParticipantUpdated> l);
  void AddParticipantDeletedListener(std::shared_ptr<ListenerParticipantDeleted> l);
  void AddNewModJobIDListener(std::shared_ptr<ListenerNewModJobID> l);
  void AddRawDataAddedListener(std::shared_ptr<ListenerRawDataAdded> l);
  void AddTimeAddedListener(std::shared_ptr<ListenerTimeAdded> l);
  void AddTimingPointDeletedListener(std::shared_ptr<ListenerTimingPointDeleted> l);
  void AddTimingPointRenamedListener(std::shared_ptr<ListenerTimingPointRenamed> l);
  void AddTimingPointTypeChangedListener(std::shared_ptr<ListenerTimingPointTypeChanged> l);

  // Removes the first entry that is this listener, keeping the order of the
  // others; nothing happens when it is not listed.
  void RemoveContestDeletedListener(const ListenerContestDeleted* l);
  void RemoveContestChangedListener(const ListenerContestChanged* l);
  void RemoveContestIDChangedListener(const ListenerContestIDChanged* l);
  void RemoveResultDeletedListener(const ListenerResultDeleted* l);
  void RemoveResultIDChangedListener(const ListenerResultIDChanged* l);
  void RemoveSettingChangedListener(const ListenerSettingChanged* l);
  void RemoveParticipantAddedListener(const ListenerParticipantAdded* l);
  void RemoveParticipantUpdatedListener(const ListenerParticipantUpdated* l);
  void RemoveParticipantDeletedListener(const ListenerParticipantDeleted* l);
  void RemoveNewModJobIDListener(const ListenerNewModJobID* l);
  void RemoveRawDataAddedListener(const ListenerRawDataAdded* l);
  void RemoveTimeAddedListener(const ListenerTimeAdded* l);
  void RemoveTimingPointDeletedListener(const ListenerTimingPointDeleted* l);
  void RemoveTimingPointRenamedListener(const ListenerTimingPointRenamed* l);
  void RemoveTimingPointTypeChangedListener(const ListenerTimingPointTypeChanged* l);

  // Calls the kind's listeners in list order; the first error ends the
  // fan-out and is returned, the later listeners are not called.
  errors::Error ContestDeleted(int64_t contestID);
  errors::Error ContestChanged(int64_t contestID);
  errors::Error ContestIDChanged(int64_t oldID, int64_t newID);
  errors::Error ResultDeleted(int64_t resultID);
  errors::Error ResultIDChanged(int64_t oldID, int64_t newID);
  // The name is upper-cased once, before the first listener is called.
  errors::Error SettingChanged(std::string_view name, int64_t foreignID);
  errors::Error ParticipantAdded(gen::PartID pid);
  errors::Error ParticipantUpdated(gen::PartID pid);
  // An empty list: all participants were deleted.
  errors::Error ParticipantDeleted(const gen::PartIDList& pids);
  errors::Error NewModJobID(int64_t modJobID, int64_t modJobIDSettings);
  errors::Error RawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew);
  errors::Error TimeAdded(gen::PartID pid, int64_t resultID);
  errors::Error TimingPointDeleted(const std::string& name);
  errors::Error TimingPointRenamed(const std::string& oldName, const std::string& newName);
  errors::Error TimingPointTypeChanged(const std::string& name, int64_t oldType, int64_t newType);

 private:
  friend struct ListenersProbe;  // tests look at the lists

  // One entry of a list: the listener, and its address for Remove (which
  // must work from the owner's destructor, when the weak reference has
  // already expired).
  template <class L>
  struct entry {
    std::weak_ptr<L> listener;  // the listener; expired once its owner is gone
    const L* identity;          // the listener's address, compared by Remove
  };
  template <class L>
  using list = std::vector<entry<L>>;

  template <class L>
  void add(list<L>& lst, std::shared_ptr<L> l);
  template <class L>
  void remove(list<L>& lst, const L* l);
  template <class L, class Call>
  errors::Error fanOut(const list<L>& lst, const char* guardName, const Call& call);

  list<ListenerContestDeleted> contestDeleted_;
  list<ListenerContestChanged> contestChanged_;
  list<ListenerContestIDChanged> contestIDChanged_;
  list<ListenerResultDeleted> resultDeleted_;
  list<ListenerResultIDChanged> resultIDChanged_;
  list<ListenerSettingChanged> settingChanged_;
  list<ListenerParticipantAdded> participantAdded_;
  list<ListenerParticipantUpdated> participantUpdated_;
  list<ListenerParticipantDeleted> participantDeleted_;
  list<ListenerNewModJobID> newModJobID_;
  list<ListenerRawDataAdded> rawDataAdded_;
  list<ListenerTimeAdded> timeAdded_;
  list<ListenerTimingPointDeleted> timingPointDeleted_;
  list<ListenerTimingPointRenamed> timingPointRenamed_;
  list<ListenerTimingPointTypeChanged> timingPointTypeChanged_;
  helpers::RWLock mux_;  // guards every list
};

}  // namespace omnix::dependencies
