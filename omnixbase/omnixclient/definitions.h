// The areas of the small tables that define an event: age groups, bib
// ranges, contests, custom fields, entry fees, exporters, rankings, result
// definitions, splits, team scores, timing points and their rules,
// user-defined fields and vouchers. Each reads its table, saves a list of
// records and deletes one.
//
// Contests, custom fields, entry fees and splits are read through the
// client's response cache under the settings change counter; bib ranges keep
// a table of their own under the same counter. Saves and deletes never touch
// a cache: the server raises the counter with the change, and the next read
// loads the table again. Cached lists are shared by every caller and handed
// out as pointers to const.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixbase/omnixclient/area.h"
#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// A list shared by every caller that read it under the same counter.
template <class T>
using SharedList = std::shared_ptr<const std::vector<T>>;

using ConnPtr = std::shared_ptr<omnixconn::OmnixConn>;
using CachePtr = std::shared_ptr<cache::Cache>;

class AgeGroups {
 public:
  explicit AgeGroups(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::AgeGroup>> GetAll();
  // The IDs of the saved age groups, one per item in the order sent.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::AgeGroup>& items);
  errors::Error Delete(int64_t id, int64_t contest, int64_t agSet);
  // Assigns the age groups of a set anew, to one participant or (value 0)
  // to all of the contest; addOnly keeps assignments already made.
  errors::Error Reassign(int64_t contest, const Identifier& identifier, int64_t set, bool addOnly);

 private:
  ConnPtr omnix_;  // the connection
};

class BibRanges {
 public:
  BibRanges(ConnPtr omnix, CachePtr cache) : omnix_(std::move(omnix)), cache_(std::move(cache)) {}
  // Copies of the ranges with that ID and contest (0: any), in table order.
  errors::Result<std::vector<model::BibRange>> Get(int64_t id, int64_t contest);
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::BibRange>& items);
  errors::Error Delete(int64_t id);

 private:
  // Reads the table again when the settings counter moved since last time.
  errors::Error refresh();

  ConnPtr omnix_;                      // the connection
  CachePtr cache_;                     // the source of the settings counter
  std::vector<model::BibRange> rows_;  // the whole table as last read, under rowsMux_
  std::atomic<int64_t> rowsMID_{0};    // the settings counter rows_ was read under; 0 at first
  helpers::RWLock rowsMux_;            // exclusive while reading the table, shared while copying
};

class Contests {
 public:
  Contests(ConnPtr omnix, CachePtr cache) : omnix_(std::move(omnix)), cache_(std::move(cache)) {}
  // All contests for id 0, else the one contest as a list of one.
  errors::Result<SharedList<model::Contest>> Get(int64_t id);
  // oldID is the contest's ID before an edit that changes it.
  errors::Error Save(const model::Contest& item, int64_t oldID);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;   // the connection
  CachePtr cache_;  // the client's cache
};

class CustomFields {
 public:
  CustomFields(ConnPtr omnix, CachePtr cache)
      : omnix_(std::move(omnix)), cache_(std::move(cache)) {}
  errors::Result<SharedList<model::CustomField>> GetAll();
  // The first field whose name equals name without regard to case (Unicode
  // simple folding); null, without error, when none does.
  errors::Result<std::shared_ptr<const model::CustomField>> GetByName(const std::string& name);
  errors::Error Save(const std::vector<model::CustomField>& fields);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;   // the connection
  CachePtr cache_;  // the client's cache
};

class EntryFees {
 public:
  EntryFees(ConnPtr omnix, CachePtr cache) : omnix_(std::move(omnix)), cache_(std::move(cache)) {}
  errors::Result<SharedList<model::EntryFee>> GetAll();
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::EntryFee>& items);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;   // the connection
  CachePtr cache_;  // the client's cache
};

class Exporters {
 public:
  explicit Exporters(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  // "invalid id" (400) for an ID below 1, without a job; "exporter not
  // found" (404) when the server has none under it.
  errors::Result<model::Exporter> Get(int64_t id);
  errors::Result<std::vector<model::Exporter>> GetAll();
  // The saved exporter's ID.
  errors::Result<int64_t> Save(const model::Exporter& item);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;  // the connection
};

class Rankings {
 public:
  explicit Rankings(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::Ranking>> GetAll();
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::Ranking>& items);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;  // the connection
};

class Results {
 public:
  explicit Results(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::Result>> Get();
  errors::Error Save(const std::vector<model::Result>& items);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;  // the connection
};

class Splits {
 public:
  Splits(ConnPtr omnix, CachePtr cache) : omnix_(std::move(omnix)), cache_(std::move(cache)) {}
  errors::Result<SharedList<model::Split>> GetAll();
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::Split>& items);
  errors::Error Delete(const std::vector<int64_t>& ids);

 private:
  ConnPtr omnix_;   // the connection
  CachePtr cache_;  // the client's cache
};

class TeamScores {
 public:
  explicit TeamScores(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::TeamScore>> GetAll();
  errors::Error Save(const model::TeamScore& item);
  errors::Error Delete(int64_t id);

 private:
  ConnPtr omnix_;  // the connection
};

class TimingPointRules {
 public:
  explicit TimingPointRules(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::TimingPointRule>> GetAll();

 private:
  ConnPtr omnix_;  // the connection
};

class TimingPoints {
 public:
  explicit TimingPoints(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::TimingPoint>> GetAll();
  // oldName is the timing point's name before a rename (sent also when
  // empty).
  errors::Error Save(const model::TimingPoint& item, const std::string& oldName);
  errors::Error Delete(const std::string& name);

 private:
  ConnPtr omnix_;  // the connection
};

class UserDefinedFields {
 public:
  explicit UserDefinedFields(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  errors::Result<std::vector<model::UserDefinedField>> Get();
  // Replaces the whole table.
  errors::Error Set(const std::vector<model::UserDefinedField>& items);

 private:
  ConnPtr omnix_;  // the connection
};

class Vouchers {
 public:
  explicit Vouchers(ConnPtr omnix) : omnix_(std::move(omnix)) {}
  // All vouchers for the empty code, else those with the code.
  errors::Result<std::vector<model::Voucher>> Get(const std::string& code);

 private:
  ConnPtr omnix_;  // the connection
};

}  // namespace omnix::omnixclient
