// The participant routes of search, frequent clubs and the two imports
// (participants_import.cpp).
#pragma once

#include <memory>

#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::api {

// part/search: -400 "no term given" for a term of blanks only; the rows as
// JSON, or null when nobody matches.
std::unique_ptr<job::JobResult> PartSearch(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
// part/frequentclubs: the club names as a JSON array.
std::unique_ptr<job::JobResult> PartFrequentClubs(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);

// part/import: the body as a JSON array of rows (arrays of values); the
// answer Import builds.
std::unique_ptr<job::JobResult> PartImport(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
// part/importomnix: the body is another event file; the ImportResult as JSON.
std::unique_ptr<job::JobResult> PartImportOmnix(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);

}  // namespace omnix::api
