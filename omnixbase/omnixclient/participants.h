// The participants area: values of single participants read and written,
// participants made, deleted, changed in bulk and imported, entry fees,
// forbidden bibs and the bib ranges open to a participant.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/commerce.h"
#include "model/records/definitions.h"
#include "model/records/participant.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/area.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// Entry-fee lines by bib or by internal participant number.
using ParticipantEntryFees = std::map<int64_t, std::vector<model::EntryFeeItem>>;

class Participants {
 public:
  explicit Participants(std::shared_ptr<omnixconn::OmnixConn> conn) : conn_(std::move(conn)) {}

  // The named fields (stored or computed) of the participant.
  errors::Result<variant::VariantMap> GetFields(const Identifier& id,
                                                const std::vector<std::string>& fields) const;
  // The same as if the changes were saved; nothing is saved.
  errors::Result<variant::VariantMap> GetFieldsWithChanges(
      const Identifier& id, const std::vector<std::string>& fields,
      const variant::VariantMap& changes) const;
  // One field; the empty value when the answer does not name it exactly.
  errors::Result<variant::Variant> GetField(const Identifier& id, const std::string& field) const;

  // A new participant with that bib (or the first free one from it).
  errors::Result<model::ParticipantNewResponse> New(int64_t bib, int64_t contest,
                                                    bool firstFree) const;

  errors::Error SaveValue(const Identifier& id, const std::string& field,
                          const variant::Variant& value, bool noHistory) const;
  // Fails before sending when a value has no JSON form.
  errors::Error SaveFields(const Identifier& id, const variant::VariantMap& fields,
                           bool noHistory) const;
  // The changes enter the change history under userName.
  errors::Error SaveFieldsWithUserName(const Identifier& id, const variant::VariantMap& fields,
                                       const std::string& userName) const;
  // Values of several participants at once; an empty list sends nothing.
  errors::Error SaveValueArray(const std::vector<model::SaveValueArrayItem>& values,
                               bool noHistory) const;

  errors::Error Delete(const Identifier& id, int64_t contestID, const std::string& filter) const;
  // Sets the fields to the texts for every participant matching the filter.
  errors::Error DataManipulation(const std::map<std::string, std::string>& fields,
                                 const std::string& filter, bool noHistory) const;
  // Imports a table of texts; identityColumns leading columns identify the
  // participant.
  errors::Result<model::ImportResult> Import(const std::vector<std::vector<std::string>>& data,
                                             bool addParticipants, bool updateParticipants,
                                             int64_t identityColumns) const;

  errors::Result<ParticipantEntryFees> EntryFeesByBibs(const std::vector<int64_t>& bibs) const;
  errors::Result<ParticipantEntryFees> EntryFeesByPIDs(const std::vector<int64_t>& pids) const;
  errors::Result<std::vector<int64_t>> ForbiddenBibs() const;
  // The ranges the participant may take a bib from with the changes applied.
  errors::Result<std::vector<model::BibRange>> BibRanges(int64_t pid,
                                                         const variant::VariantMap& changes) const;

 private:
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection the jobs run on
};

}  // namespace omnix::omnixclient
