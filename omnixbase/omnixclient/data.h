// The data area: participant data computed by the event server as counts,
// lists of field and formula columns, pivot tables and free expressions.
// The client builds the query and turns the answer's cells into values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/job/job.h"
#include "omnixbase/omnixclient/area.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// Rows of cells.
using Rows = std::vector<std::vector<variant::Variant>>;

// What a list asks for.
struct ListQuery {
  std::optional<std::vector<std::string>> Fields;  // columns (fields or formulas); absent: null
  std::string Filter;                              // filter expression; empty: all
  std::vector<int64_t> FilterContests;             // contest IDs; empty: all contests
  std::optional<std::vector<std::string>> Sort;    // sort expressions; absent: null
  int64_t LimitFrom = 0;                           // first row, counted from 1; 0: no limit
  int64_t LimitTo = 0;                             // last row; 0: no limit
  std::vector<std::string> GroupFields;            // group expressions; empty: none
  std::string MultiplierField;                     // field that repeats rows; empty: none
  std::string SelectorResult;                      // result selector; empty: none
};

class Data {
 public:
  explicit Data(std::shared_ptr<omnixconn::OmnixConn> conn) : conn_(std::move(conn)) {}

  // How many participants of the contest (the empty value: all) match the
  // filter; an answer that is no integer counts 0.
  errors::Result<int64_t> Counter(const std::string& filter, const variant::Variant& contest) const;

  // The list in the format asked for, unread: the caller streams it.
  errors::Result<std::unique_ptr<job::Reader>> GetRaw(const std::string& format, const ListQuery& q,
                                                      const std::string& dateFormat) const;
  // The list as rows of values, one cell per field.
  errors::Result<Rows> Get(const ListQuery& q) const;
  // One map of field text to value per row; fails with "omnix response
  // invalid" on a row shorter than the field list.
  errors::Result<std::vector<variant::VariantMap>> GetMaps(const ListQuery& q) const;

  // A pivot table of field over the column field and the row fields.
  errors::Result<Rows> Transformation(const std::string& colField,
                                       const std::vector<std::string>& rowFields,
                                       const std::string& filter, const std::string& field,
                                       int64_t mode, bool sortByValue,
                                       const std::string& selector) const;
  // One value per expression, in order.
  errors::Result<std::vector<variant::Variant>> Eval(
      const std::vector<std::string>& expressions) const;

 private:
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection the jobs run on
};

// The route of a list with its query, as GetRaw sends it.
std::string ListRoute(const std::string& format, const ListQuery& q, const std::string& dateFormat);

// Rows of cells read from a JSON answer as it streams in; dates in cells
// framed by "#" when datesHashed. The decoding error, if any, with no rows.
errors::Result<Rows> ReadTable(job::Reader* body, bool datesHashed);

}  // namespace omnix::omnixclient
