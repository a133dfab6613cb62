// The participant archive that the event server keeps across events: the
// archived events, the people with their starts, and the candidates a search
// in the archive finds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/date.h"
#include "model/variant/variant_codec.h"

namespace omnix::archives {

// A contest of an archived event.
struct Contest {
  int64_t ID = 0;    // contest number
  std::string Name;  // name

  static constexpr auto JsonFields() {
    using T = Contest;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Name", &T::Name)};
  }
};

// An archived event.
struct Event {
  std::string ID;                 // archive event ID
  std::string Name;               // name
  date::Date Date;                // date of the event
  std::vector<Contest> Contests;  // its contests

  static constexpr auto JsonFields() {
    using T = Event;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Name", &T::Name),
                      json::Field("Date", &T::Date), json::Field("Contests", &T::Contests)};
  }
};

// One start of an archived person.
struct Participation {
  std::string Event;    // archive event ID
  int64_t Contest = 0;  // contest number
  std::string Time;     // final time as shown; left out when empty
  int64_t TotRank = 0;  // overall rank; left out when 0
  int64_t MFRank = 0;   // rank within the sex; left out when 0
  int64_t AGRank = 0;   // rank within the age group; left out when 0
  int64_t Bib = 0;      // bib

  static constexpr auto JsonFields() {
    using T = Participation;
    constexpr unsigned o = json::OmitEmpty;
    return std::tuple{json::Field("Event", &T::Event),      json::Field("Contest", &T::Contest),
                      json::Field("Time", &T::Time, o),     json::Field("TotRank", &T::TotRank, o),
                      json::Field("MFRank", &T::MFRank, o), json::Field("AGRank", &T::AGRank, o),
                      json::Field("Bib", &T::Bib)};
  }
};

// A person in the archive. Every key but ID is left out when empty; the date
// of birth, being a date, is always written.
struct Participant {
  int64_t ID = 0;                                  // archive person ID
  std::string Transponder1;                        // first transponder code
  std::string Transponder2;                        // second transponder code
  std::string RegNo;                               // registration number
  std::string Title;                               // title
  std::string Language;                            // language
  std::string Lastname;                            // last name
  std::string Firstname;                           // first name
  std::string Sex;                                 // sex letter
  date::Date DateOfBirth;                          // date of birth
  std::string Street;                              // street
  std::string ZIP;                                 // postcode
  std::string State;                               // state or province
  std::string City;                                // city
  int64_t Country = 0;                             // country number of residence
  int64_t Nation = 0;                              // country number of nationality
  std::string Club;                                // club
  std::string License;                             // licence number
  std::string Phone;                               // phone
  std::string CellPhone;                           // mobile phone
  std::string Email;                               // e-mail address
  std::map<std::string, json::RawJSON> AddFields;  // further fields, any JSON value each
  std::vector<Participation> Participations;       // the person's starts

  static constexpr auto JsonFields() {
    using T = Participant;
    constexpr unsigned o = json::OmitEmpty;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Transponder1", &T::Transponder1, o),
                      json::Field("Transponder2", &T::Transponder2, o),
                      json::Field("RegNo", &T::RegNo, o),
                      json::Field("Title", &T::Title, o),
                      json::Field("Language", &T::Language, o),
                      json::Field("Lastname", &T::Lastname, o),
                      json::Field("Firstname", &T::Firstname, o),
                      json::Field("Sex", &T::Sex, o),
                      json::Field("DateOfBirth", &T::DateOfBirth, o),
                      json::Field("Street", &T::Street, o),
                      json::Field("ZIP", &T::ZIP, o),
                      json::Field("State", &T::State, o),
                      json::Field("City", &T::City, o),
                      json::Field("Country", &T::Country, o),
                      json::Field("Nation", &T::Nation, o),
                      json::Field("Club", &T::Club, o),
                      json::Field("License", &T::License, o),
                      json::Field("Phone", &T::Phone, o),
                      json::Field("CellPhone", &T::CellPhone, o),
                      json::Field("Email", &T::Email, o),
                      json::Field("AddFields", &T::AddFields, o),
                      json::Field("Participations", &T::Participations, o)};
  }
};

// A start of an archived person with the event data for display.
struct ParticipationExt {
  date::Date EventDate;     // date of the event
  std::string EventName;    // name of the event
  std::string ContestName;  // name of the contest
  std::string FinalTime;    // final time as shown
  int64_t TotRank = 0;      // overall rank
  int64_t MFRank = 0;       // rank within the sex
  int64_t AGRank = 0;       // rank within the age group
  int64_t Bib = 0;          // bib

  static constexpr auto JsonFields() {
    using T = ParticipationExt;
    return std::tuple{
        json::Field("EventDate", &T::EventDate),     json::Field("EventName", &T::EventName),
        json::Field("ContestName", &T::ContestName), json::Field("FinalTime", &T::FinalTime),
        json::Field("TotRank", &T::TotRank),         json::Field("MFRank", &T::MFRank),
        json::Field("AGRank", &T::AGRank),           json::Field("Bib", &T::Bib)};
  }
};

// A candidate found in the archive.
struct Match {
  int64_t ID = 0;         // archive person ID
  std::string FirstName;  // first name
  std::string LastName;   // last name
  int64_t Year = 0;       // year of birth

  static constexpr auto JsonFields() {
    using T = Match;
    return std::tuple{json::Field("ID", &T::ID), json::Field("FirstName", &T::FirstName),
                      json::Field("LastName", &T::LastName), json::Field("Year", &T::Year)};
  }
};

}  // namespace omnix::archives
