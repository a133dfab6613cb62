// Dependency: what one calculated entity reads.
//
// When the dependency registry analyses an entity (a result, a ranking, a
// team score, ...), it hands the entity a fresh record; the entity lets every
// field and formula it evaluates add the IDs of the calculated entities whose
// data they read, and the flags below. The registry then knows whom to update
// when that data changes.
//
// The record is filled by one thread and is not locked.
//
// The presence test is a scan while the record holds few IDs and an array
// lookup beyond that, so that a formula touching thousands of results is
// recorded in linear time. IDs added in rising order never build the array:
// an ID larger than every ID tested before is known to be new at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace omnix::dependency {

// Up to this many IDs the presence test scans the list; beyond, it builds the
// presence array on the first test of an ID that is not the largest so far.
inline constexpr size_t kScanLimit = 10;
// Room the presence array keeps beyond the largest ID when it is built or grows.
inline constexpr int64_t kArraySlack = 100;

class Dependency {
 public:
  // Adds the entity ID unless it is present; true when added.
  bool AddEntity(int64_t id);
  // AddEntity for each ID, in order.
  void AddEntities(std::span<const int64_t> ids);
  // Whether the ID is listed (a plain scan; changes nothing).
  bool HasEntityID(int64_t id) const;
  // The IDs in the order of addition, without duplicates.
  const std::vector<int64_t>& GetEntityIDs() const { return entityIDs_; }

  // The presence test that marks: false means the caller appends id next
  // (the presence array, when there is one, already marks it).
  bool existing(int64_t id);

  // Set by kinds whose value for one participant depends on other participants.
  bool InterRecordDependency = false;
  // Set by ranking sub-fields that read other ranked participants' values.
  bool TopPrevNextLastDependency = false;
  // Set once the IDs of all results were added; further result functions add nothing.
  bool AlreadyHasAllResults = false;
  // Names of the user fields already visited while filling this record.
  std::vector<std::string> UDFInvolved;

 private:
  std::vector<int64_t> entityIDs_;   // influential entity IDs, in the order of addition
  int64_t maxEntityID_ = 0;          // the largest ID ever tested
  std::vector<bool> existingCache_;  // presence by ID; empty until built
  bool hasCache_ = false;            // whether existingCache_ was built
};

}  // namespace omnix::dependency
