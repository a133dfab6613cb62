// The two initialisers, the sources they bind and the saving task of the
// file back end.

#include <chrono>

#include "lib/helpers/dofrequently/dofrequently.h"
#include "lib/information/internal.h"
#include "lib/log/log.h"

namespace omnix::information {

namespace {

// The pause of the saving task between two passes.
constexpr std::chrono::seconds kSaveInterval{60};
// Connections of the database handle kept open between calls.
constexpr int kMaxIdleConns = 1;

// Bound once by an initialiser at start-up, before any lookup; read without
// a lock afterwards.
Sources g_sources;
// The saving task of the file back end; it runs for the life of the process.
std::shared_ptr<dofrequently::DoFrequently> g_saver;

}  // namespace

const Sources& CurrentSources() { return g_sources; }

errors::Error ErrNotInitialized() {
  static const errors::Error err = errors::New("reference data not initialized");
  return err;
}

errors::Error InitWithDB(std::string_view server, std::string_view user, std::string_view pass,
                         std::string_view dbname) {
  auto [db, err] = DB::Open(server, user, pass, dbname);
  if (err) return err;
  db->SetMaxIdleConns(kMaxIdleConns);
  if (errors::Error pingErr = db->Ping()) {
    db->Close();
    return pingErr;
  }

  g_sources = Sources{.states = std::make_shared<statesDB>(db),
                      .cities = std::make_shared<citiesDB>(db),
                      .names = std::make_shared<namesDB>(db),
                      .banks = std::make_shared<banksDB>(db)};

  errors::Error result =
      errors::WithMsg(loadCountriesFromDB(*db), "error loading countries from db");
  if (errors::Error statesErr = g_sources.states->Load()) {
    return errors::WithMsg(statesErr, "error loading states from db");
  }
  return result;
}

errors::Error InitWithDir(std::string_view directory) {
  const std::string dir(directory);
  auto names = std::make_shared<namesFile>(dir);
  auto cities = std::make_shared<citiesFile>(dir);
  g_sources = Sources{.states = std::make_shared<statesFile>(dir),
                      .cities = cities,
                      .names = names,
                      .banks = std::make_shared<banksFile>(dir)};

  errors::Error result =
      errors::WithMsg(loadCountriesFromFile(dir), "error loading countries from file");
  if (errors::Error statesErr = g_sources.states->Load()) {
    result = errors::WithMsg(statesErr, "error loading states from file");
  }

  g_saver = dofrequently::NewDoFrequently(
      [names, cities] { SavePass(*names, *cities, citiesFile::Clock::now()); }, kSaveInterval);
  return result;
}

void SavePass(namesFile& names, citiesFile& cities, citiesFile::Clock::time_point now) {
  if (errors::Error err = names.Save()) log::Err(err, "error saving names in file");
  if (errors::Error err = cities.Save()) log::Err(err, "error saving cities in file");
  cities.clearCityCache(now);
}

void ResetForTesting() {
  if (g_saver) {
    g_saver->ShutDown(true);
    g_saver.reset();
  }
  g_sources = Sources{};
  detail::resetCountries();
}

}  // namespace omnix::information
