// Fuzz target: an event file from outside (an upload, an import), opened by
// the store, which checks the file and brings an older layout up to date,
// and read by the table accessors as an event's load does. Seeds:
// fuzz/eventfile/seed, a new event file with a few rows (small pages keep it
// small).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "lib/log/log.h"
#include "model/invoice/invoice.h"
#include "model/records/definitions.h"
#include "model/records/participant.h"
#include "model/records/times.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace {

// Takes log records and drops them: a broken file makes the store log every
// failed statement.
class Discard final : public omnix::log::Writer {
 public:
  omnix::errors::Result<size_t> Write(std::string_view bytes) override {
    return {bytes.size(), nullptr};
  }
};

std::string& Folder() {
  static std::string folder;  // private folder of the process for the event file
  return folder;
}

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  omnix::log::SetDefaultWriter(omnix::log::FormatJSON, omnix::log::PanicLevel,
                               omnix::log::WithOutput(std::make_shared<Discard>()));
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                     "/omnix-eventfile-fuzz-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  Folder() = tmpl;
  atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/event.ses";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  omnix::sqlite::SQLite store;
  store.filename = path;
  if (store.Open() == nullptr) {
    store.SettingsLoad();
    store.ContestsLoad();
    store.ParticipantsLoad([](omnix::model::Participant&&) -> omnix::errors::Error { return nullptr; });
    store.CustomFieldsLoad();
    store.CustomFieldValuesLoad();
    store.AgeGroupsLoad();
    store.BibRangesLoad();
    store.ResultsLoad();
    store.TimesLoad();
    store.TimingPointsLoad();
    store.RawDataRulesLoad();
    store.HistoryLoad();
    store.ExportersLoad();
    store.InvoicesLoad();
    store.TableValuesLoad();
    store.VouchersLoad();
    store.RankingsLoad();
    store.SplitsLoad();
    store.TeamScoresLoad();
  }
  store.Close();
  return 0;
}
