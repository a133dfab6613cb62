// The services of the engine that formula functions read, and the catalogue
// of every built-in function with the services it receives.
//
// The function registry is built once per open event (NewFunctions, package
// expressions). It creates one object per built-in function from the
// catalogue below, handing each exactly the services its row names (the
// others are null), and files it under the upper-case form of its name.
//
// Adding a function: write its object (one file per family of functions, as
// the operators do) and set the factory of its row. A row without factory is
// a function that is not built yet; its name is then unknown to the formula
// language (a call of it is no formula, and the text falls through to the
// fallback field), never a stand-in that answers something.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields
namespace omnix::gen {
class PartIDs;
}  // namespace omnix::gen

// The engine entities that functions read. Each is defined by its own package
// of the engine; they are declared here so that the formula language needs
// none of them to build. The engine owns every entity and outlives the
// function objects, which hold plain pointers.
namespace omnix::engine {
class ChipFile;         // chip file wrapper
class Contests;         // contests wrapper
class EntryFees;        // entry fees entity
class Indexes;          // value indexes
class OverwriteValues;  // overwrite values entity
class Participants;     // participants in the engine
class Rankings;         // rankings entity
class Results;          // results entity
class Splits;           // splits entity
class Table;            // lookup table wrapper
class TeamScores;       // team scores entity
class TimingPoints;     // timing points entity
}  // namespace omnix::engine

namespace omnix::rawdata {
class RawData;  // raw data entity
}  // namespace omnix::rawdata

namespace omnix::functions {

// One service of the engine; a function's row names a set of them.
enum Service : uint32_t {
  kNoServices = 0,
  kFieldRegistry = 1u << 0,     // the event's field registry
  kPartIDs = 1u << 1,           // the participant number space
  kSettings = 1u << 2,          // the engine's settings wrapper
  kResults = 1u << 3,           // the results
  kRankings = 1u << 4,          // the rankings
  kParticipants = 1u << 5,      // the participants
  kTable = 1u << 6,             // the lookup table
  kEntryFees = 1u << 7,         // the entry fees
  kContests = 1u << 8,          // the contests
  kChipFile = 1u << 9,          // the chip file
  kIndexes = 1u << 10,          // the value indexes
  kTeamScores = 1u << 11,       // the team scores
  kTimingPoints = 1u << 12,     // the timing points
  kSplits = 1u << 13,           // the splits
  kRawData = 1u << 14,          // the raw data
  kOverwriteValues = 1u << 15,  // the overwrite values
  kDQuantileObject = 1u << 16,  // the very object filed as DQUANTILE
};
using ServiceSet = uint32_t;

// The services handed to function objects; members that a function's row
// does not name are null.
struct Services {
  fields::Fields* Fields = nullptr;                    // field registry
  gen::PartIDs* PartIDs = nullptr;                     // participant numbers
  fields::Settings* Settings = nullptr;                // the engine's settings wrapper
  engine::Results* Results = nullptr;                  // results
  engine::Rankings* Rankings = nullptr;                // rankings
  engine::Participants* Participants = nullptr;        // participants
  engine::Table* Table = nullptr;                      // lookup table
  engine::EntryFees* EntryFees = nullptr;              // entry fees
  engine::Contests* Contests = nullptr;                // contests
  engine::ChipFile* ChipFile = nullptr;                // chip file
  engine::Indexes* Indexes = nullptr;                  // value indexes
  engine::TeamScores* TeamScores = nullptr;            // team scores
  engine::TimingPoints* TimingPoints = nullptr;        // timing points
  engine::Splits* Splits = nullptr;                    // splits
  rawdata::RawData* RawData = nullptr;                 // raw data
  engine::OverwriteValues* OverwriteValues = nullptr;  // overwrite values
  FunctionPtr DQuantile;                               // the DQUANTILE object

  // A copy holding only the services of the set.
  Services Only(ServiceSet set) const;
};

// Makes the object of one function from its services.
using Factory = FunctionPtr (*)(const Services& services);

// One row of the catalogue.
struct CatalogEntry {
  std::string_view name;  // as GetName reports it
  ServiceSet services;    // what the object receives
  Factory make;           // null while the function is not built
};

// Every built-in function (171 rows, in alphabetical order of the upper-case
// names, so that DQuantile is made before fittingContests, which holds it).
std::span<const CatalogEntry> Catalog();

// The alias filed with the object of the function of the same row.
inline constexpr std::string_view kIfAlias = "IIF";
inline constexpr std::string_view kIfName = "IF";

}  // namespace omnix::functions
