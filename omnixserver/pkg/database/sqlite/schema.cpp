#include "omnixserver/pkg/database/sqlite/schema.h"

#include "lib/log/log.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {

// Each text runs directly on the connection, outside the shared
// transaction, so that each table is there for good once its step succeeded.
errors::Error SQLite::initTable(std::string_view text, const char* msg) {
  if (!db) return errors::Wrap(ErrConnDone());
  auto [res, err] = db->Exec(text);
  if (err) {
    log::Err(err, msg);
    return err;
  }
  return nullptr;
}

errors::Error SQLite::initDBTables() {
  using Step = errors::Error (SQLite::*)();
  static constexpr Step kSteps[] = {
      &SQLite::initAgeGroupsTable,    &SQLite::initContestsTable,
      &SQLite::initBibRangesTable,    &SQLite::initParticipantsTable,
      &SQLite::initCustomFieldsTable, &SQLite::initCustomFieldValuesTable,
      &SQLite::initEntryFeeTable,     &SQLite::initExportersTable,
      &SQLite::initHistoryTable,      &SQLite::initOverwritesTable,
      &SQLite::initRanksTable,        &SQLite::initRawDataTable,
      &SQLite::initRawDataRulesTable, &SQLite::initResultsTable,
      &SQLite::initSettingsTable,     &SQLite::initSplitsTable,
      &SQLite::initTableValuesTable,  &SQLite::initTeamScoresTable,
      &SQLite::initTimesTable,        &SQLite::initTimingPointRulesTable,
      &SQLite::initTimingPointsTable, &SQLite::initVouchersTable,
      &SQLite::initInvoicesTable,     &SQLite::initInvoiceSourceItemsTable,
  };
  for (const Step step : kSteps) {
    if (auto err = (this->*step)()) return err;
  }
  return nullptr;
}

errors::Error SQLite::initAgeGroupsTable() {
  return initTable(agegroupsCreate, "error creating agegroups table");
}

errors::Error SQLite::initContestsTable() {
  return initTable(contestsCreate, "error creating contests table");
}

errors::Error SQLite::initBibRangesTable() {
  return initTable(bibrangesCreate, "error creating bibranges table");
}

errors::Error SQLite::initParticipantsTable() {
  return initTable(participantsCreate, "error creating participants table");
}

errors::Error SQLite::initCustomFieldsTable() {
  return initTable(customFields, "error creating customFields table");
}

errors::Error SQLite::initCustomFieldValuesTable() {
  return initTable(customFieldValuesCreate, "error creating customFieldValues table");
}

errors::Error SQLite::initEntryFeeTable() {
  return initTable(entryFeeCreate, "error creating entryfee table");
}

errors::Error SQLite::initExportersTable() {
  return initTable(exportersCreate, "error creating exporters table");
}

errors::Error SQLite::initHistoryTable() {
  return initTable(historyCreate, "error creating history table");
}

errors::Error SQLite::initOverwritesTable() {
  return initTable(overwritesCreate, "error creating overwrites table");
}

errors::Error SQLite::initRanksTable() {
  return initTable(ranksCreate, "error creating ranks table");
}

errors::Error SQLite::initRawDataTable() {
  return initTable(rawDataCreate, "error creating rawdata table");
}

errors::Error SQLite::initRawDataRulesTable() {
  return initTable(rawDataRulesCreate, "error creating rawdatarules table");
}

errors::Error SQLite::initResultsTable() {
  return initTable(resultsCreate, "error creating results table");
}

errors::Error SQLite::initSettingsTable() {
  return initTable(settingsCreate, "error creating settings table");
}

errors::Error SQLite::initSplitsTable() {
  return initTable(splitsCreate, "error creating splits table");
}

errors::Error SQLite::initTableValuesTable() {
  return initTable(tableValuesCreate, "error creating tablevalues table");
}

errors::Error SQLite::initTeamScoresTable() {
  return initTable(teamScoresCreate, "error creating teamscores table");
}

errors::Error SQLite::initTimesTable() {
  return initTable(timesCreate, "error creating times table");
}

errors::Error SQLite::initTimingPointRulesTable() {
  return initTable(timingPointRulesCreate, "error creating timingpointrules table");
}

errors::Error SQLite::initTimingPointsTable() {
  return initTable(timingPointsCreate, "error creating timingpoints table");
}

errors::Error SQLite::initVouchersTable() {
  return initTable(vouchersCreate, "error creating vouchers table");
}

errors::Error SQLite::initInvoicesTable() {
  return initTable(invoicesCreate, "error creating invoices table");
}

errors::Error SQLite::initInvoiceSourceItemsTable() {
  return initTable(invoiceSourceItemsCreate, "error creating invoiceItems table");
}

}  // namespace omnix::sqlite
