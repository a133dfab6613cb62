// The frame of the column-wise field kinds (participant columns, age groups,
// bib ranges, contests, countries, custom fields, derived values, the event).
//
// A kind is a handler, which turns the names of one family into new field
// objects, and a field type, which evaluates one property for a whole
// participant list at once. The handler decides the property when it builds
// the field and binds the property's value routine then, so evaluation never
// compares names again. A kind's handler keeps no cache of its own: the
// registry caches what handlers answer.
//
// Every value routine answers exactly one entry per element of the input
// list, in its order, repeated and unknown participant numbers included;
// entries without a record keep the list kind's default. A value routine
// never fails: a table that cannot be read is logged once per evaluated list
// at warning level with the kind's fixed message, and its entries keep the
// default.
//
// The engine builds one handler per kind when an event is opened and adds
// them to the registry's chain with mode 0, in this order (kinds of other
// folders in brackets):
//
//   participant columns          first: a column name is never resolved later
//   [literal values]
//   contests                     directly after the literals
//   bib ranges
//   countries                    (also serves the event and custom-field kinds)
//   derived participant values
//   [entry fees, vouchers, ...]
//   age groups
//   event                        with the registry's container
//   custom fields                with the container; here for events from 2024
//   [user-defined fields, results, rankings, splits, timing points, ...]
//   [positions]
//   custom fields                here instead for older events
//   [invoices, ...]
//
// KindField gives the field operations in which the kinds do not differ;
// each kind implements GetValueMulti, ToString, Copy and AddDependency.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"

namespace omnix::kindframe {

// The kinds' fields are leaf fields (see leaf_field.h).
class KindField : public fields::LeafField {};

// Logs a table error of one evaluated list at warning level with the kind's
// message; nothing for no error.
void WarnTableError(const errors::Error& err, std::string_view msg);

// A list of n entries of type T, each the kind's default (T's zero element),
// with entry i set to get(*records[i]) wherever records has a record.
// records may be shorter than n (a failed batch read): the rest keep the
// default.
template <class T, class Rec, class Get>
variant::ListOf<T> FromRecords(size_t n, const std::vector<Rec>& records, Get&& get) {
  variant::ListOf<T> out(n);
  const size_t m = records.size() < n ? records.size() : n;
  for (size_t i = 0; i < m; ++i) {
    if (records[i]) out[i] = get(*records[i]);
  }
  return out;
}

// Whether the first bytes of name equal prefix (upper-case ASCII) without
// regard to case.
bool HasPrefixFold(std::string_view name, std::string_view prefix);

// The text in upper or lower case (simple one-to-one case mapping of UTF-8).
std::string Upper(std::string_view name);
std::string Lower(std::string_view name);

// Bank account data as the fields show it: all but the last three bytes
// followed by "XXX"; a text of fewer than three bytes unchanged.
std::string MaskAccount(std::string_view s);

}  // namespace omnix::kindframe
