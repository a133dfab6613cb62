// Archives: the participant archive of an open event.
//
// An archive lists the persons who took part in earlier editions, each with
// the events, contests, times and ranks of their participations. Timing
// staff look returning participants up while registering, hand out
// registration numbers that collide with no archived one, and write the
// event's participants into the archive after the event; the archive then
// travels with the event file to the next edition.
//
// The archive is the event setting "ArchivesFileContent" (JSON of Archive);
// "ArchivesExists" is 2 while the event has one and 0 after it was removed.
// It is loaded on first use and dropped after 10 minutes without use. Reads
// hold the item's shared lock; changes hold its exclusive lock for their
// whole run, including their write job, so the lock order is: the archive
// item, then the event's job lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/memdb/gen/locked/item.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}

namespace omnix::archives {

// How long the loaded archive stays in memory without use.
inline constexpr std::chrono::seconds kCacheTime{600};
// Matches answered when the caller asks for none or fewer.
inline constexpr int64_t kDefaultMatches = 8;

// One person at one archived event.
struct Participation {
  std::string Event;    // the ID of an Event of the archive
  int64_t Contest = 0;  // contest ID within that event
  std::string Time;     // final time as displayed
  int64_t TotRank = 0;  // overall rank
  int64_t MFRank = 0;   // rank within the sex
  int64_t AGRank = 0;   // rank within the age group
  int64_t Bib = 0;      // bib number

  static constexpr auto JsonFields() {
    using T = Participation;
    return std::tuple{json::Field("Event", &T::Event),
                      json::Field("Contest", &T::Contest),
                      json::Field("Time", &T::Time, json::OmitEmpty),
                      json::Field("TotRank", &T::TotRank, json::OmitEmpty),
                      json::Field("MFRank", &T::MFRank, json::OmitEmpty),
                      json::Field("AGRank", &T::AGRank, json::OmitEmpty),
                      json::Field("Bib", &T::Bib)};
  }
};

// An archived person.
struct Participant {
  int64_t ID = 0;  // number within the archive
  std::string Transponder1, Transponder2, RegNo, Title, Language, Lastname, Firstname, Sex;
  date::Date DateOfBirth;  // always written
  std::string Street, ZIP, State, City;
  int64_t Country = 0;  // country code
  int64_t Nation = 0;   // country code
  std::string Club, License, Phone, CellPhone, Email;
  std::map<std::string, json::RawJSON> AddFields;  // custom field name -> value
  std::vector<Participation> Participations;       // in the order written

  static constexpr auto JsonFields() {
    using T = Participant;
    constexpr unsigned O = json::OmitEmpty;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Transponder1", &T::Transponder1, O),
                      json::Field("Transponder2", &T::Transponder2, O),
                      json::Field("RegNo", &T::RegNo, O),
                      json::Field("Title", &T::Title, O),
                      json::Field("Language", &T::Language, O),
                      json::Field("Lastname", &T::Lastname, O),
                      json::Field("Firstname", &T::Firstname, O),
                      json::Field("Sex", &T::Sex, O),
                      json::Field("DateOfBirth", &T::DateOfBirth),
                      json::Field("Street", &T::Street, O),
                      json::Field("ZIP", &T::ZIP, O),
                      json::Field("State", &T::State, O),
                      json::Field("City", &T::City, O),
                      json::Field("Country", &T::Country, O),
                      json::Field("Nation", &T::Nation, O),
                      json::Field("Club", &T::Club, O),
                      json::Field("License", &T::License, O),
                      json::Field("Phone", &T::Phone, O),
                      json::Field("CellPhone", &T::CellPhone, O),
                      json::Field("Email", &T::Email, O),
                      json::Field("AddFields", &T::AddFields, O),
                      json::Field("Participations", &T::Participations, O)};
  }
};

struct Contest {
  int64_t ID = 0;
  std::string Name;
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("ID", &Contest::ID), json::Field("Name", &Contest::Name)};
  }
};

// An event whose participants were written into the archive.
struct Event {
  std::string ID;  // the event ID of the file that wrote it
  std::string Name;
  date::Date Date;
  std::vector<Contest> Contests;
  static constexpr auto JsonFields() {
    using T = Event;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Name", &T::Name),
                      json::Field("Date", &T::Date), json::Field("Contests", &T::Contests)};
  }
};

struct Archive {
  std::vector<Participant> Participants;  // in the order added
  std::vector<Event> Events;
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Participants", &Archive::Participants),
                      json::Field("Events", &Archive::Events)};
  }
};

// A person found by name.
struct Match {
  int64_t ID = 0;
  std::string FirstName, LastName;
  int64_t Year = 0;  // year of the date of birth
  static constexpr auto JsonFields() {
    using T = Match;
    return std::tuple{json::Field("ID", &T::ID), json::Field("FirstName", &T::FirstName),
                      json::Field("LastName", &T::LastName), json::Field("Year", &T::Year)};
  }
};

// A participation with its event's and contest's names.
struct ParticipationExt {
  date::Date EventDate;
  std::string EventName, ContestName, FinalTime;
  int64_t TotRank = 0, MFRank = 0, AGRank = 0, Bib = 0;
  static constexpr auto JsonFields() {
    using T = ParticipationExt;
    return std::tuple{
        json::Field("EventDate", &T::EventDate),     json::Field("EventName", &T::EventName),
        json::Field("ContestName", &T::ContestName), json::Field("FinalTime", &T::FinalTime),
        json::Field("TotRank", &T::TotRank),         json::Field("MFRank", &T::MFRank),
        json::Field("AGRank", &T::AGRank),           json::Field("Bib", &T::Bib)};
  }
};

class Archives {
 public:
  Archives(engine::Engine& e, jobsync::Sync& sync, std::chrono::nanoseconds cacheTime = kCacheTime);

  // The next free registration number: one above the highest of the
  // participants and of the archive.
  errors::Result<int64_t> CreateNewRegNo();
  // Persons whose "Lastname, Firstname" begins with prefix (any case).
  errors::Result<std::vector<Match>> GetMatches(const std::string& prefix, int64_t maxNumber);
  // The first person with that ID (0: any) and registration number (empty:
  // any).
  errors::Result<Participant> GetEntry(int64_t id, const std::string& regNo);
  // The archived participations of the event's participant.
  errors::Result<std::vector<ParticipationExt>> GetParticipations(gen::PartID pid);
  // The archive as stored; "null" after Remove.
  errors::Result<std::string> Download();
  // Club -> number of archived persons, for clubs containing wildcard.
  errors::Result<std::map<std::string, int64_t>> FrequentClubs(const std::string& wildcard);

  errors::Error Create(const job::OmnixJob& jb);
  errors::Error Remove(const job::OmnixJob& jb);
  // Writes the event's participants into the archive.
  errors::Error WriteData(const job::OmnixJob& jb);
  errors::Error Import(const std::string& data, const job::OmnixJob& jb);

  void ReduceMem() { item_.ReduceMem(); }
  bool IsLoaded() const { return item_.IsLoaded(); }

 private:
  using ArchivePtr = std::shared_ptr<Archive>;

  errors::Result<ArchivePtr> loader();
  // Stores the archive, or marks the event as having none.
  errors::Error saveArchive(const Archive* a);

  engine::Engine& e_;              // settings, participants, contests, fields
  jobsync::Sync& sync_;            // write jobs
  locked::Item<ArchivePtr> item_;  // the archive; null after Remove
};

// The first person with these names (any case) born in the same year.
Participant* FindParticipant(Archive& a, const std::string& lastName, const std::string& firstName,
                             date::Date dob);
// The highest registration number of the archive (texts that are no whole
// number count 0).
int64_t MaxRegNo(const Archive& a);

}  // namespace omnix::archives
