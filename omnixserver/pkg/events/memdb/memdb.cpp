#include "omnixserver/pkg/events/memdb/memdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/syserr.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/database/sqlite/lock_file.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::memdb {

namespace {

// The signatures of old Access event files: the Jet engine's ("Standard Jet
// DB") and that of its successor ACE ("Standard ACE DB").
constexpr std::string_view kJetSignature = "Standard Jet DB";
constexpr std::string_view kAceSignature = "Standard ACE DB";

// Whether nobody may write the file: it has no write permission bit at all
// (this holds for every user, the superuser included) or this process may not
// write it.
bool isReadOnly(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  if (::access(path.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

}  // namespace

errors::Result<std::string> readFirstXBytes(const std::string& path, size_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", helpers::NewSysError("open", path, errno)};
  std::string buf(count, '\0');
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, buf.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return {"", helpers::NewSysError("read", path, e)};
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < count) return {"", errors::New(got == 0 ? "EOF" : "unexpected EOF")};
  return {std::move(buf), nullptr};
}

errors::Error MemDB::Open(const std::string& path, FatalCallback fatal,
                          std::shared_ptr<gen::LogAugmentor> la) {
  la_ = std::move(la);
  if (errors::Error err = open(path, fatal)) return err;

  // The settings come first: they set the event ID into the log augmentor, so
  // that every later table logs with it.
  auto [s, err] = settings::NewSettings(db_, la_);
  if (err) {
    db_->Close();
    return err;
  }
  settings_ = std::move(s);
  contests_ = contests::NewContests(db_, la_);
  partIDs_ = gen::NewPartIDs(this);
  history_ = std::make_shared<history::History>(db_);
  customFields_ = customfields::NewCustomFields(partIDs_, db_, settings_, la_);
  auto [p, pErr] =
      participants::NewParticipants(partIDs_, db_, la_, settings_, history_, customFields_);
  if (pErr) {
    db_->Close();
    return pErr;
  }
  participants_ = std::move(p);
  agegroups_ = agegroups::NewAgeGroups(db_, la_, settings_, contests_);
  bibranges_ = bibranges::NewBibRanges(db_, la_);
  chipfile_ = std::make_shared<chipfile::ChipFile>(settings_, la_);
  exporters_ = exporters::NewExporters(db_, la_);
  entryFees_ = entryfees::NewEntryFees(db_, la_);
  invoices_ = invoices::NewInvoices(db_, la_);
  rankings_ = rankings::NewRankings(db_, la_);
  rawDataRules_ = rawdatarules::NewRawDataRules(db_, la_);
  results_ = results::NewResults(db_, la_);
  splits_ = splits::NewSplits(db_, la_);
  table_ = table::NewTable(db_, la_);
  teamScores_ = teamscores::NewTeamScores(db_, la_);
  timingPoints_ = timingpoints::NewTimingPoints(db_, la_);
  timingPointRules_ = timingpointrules::NewTimingPointsRules(db_, la_);
  vouchers_ = vouchers::NewVouchers(db_, la_);
  overwriteValues_ = overwritevalues::NewOverwriteValues(db_, partIDs_, la_);
  return nullptr;
}

errors::Error MemDB::open(const std::string& path, const FatalCallback& fatal) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT) return errors::New("File \"" + path + "\" does not exist.");
    return errors::Wrap(helpers::NewSysError("stat", path, e),
                        errors::Msg("error reading file stat"));
  }
  if (isReadOnly(path, st)) return errors::New("File \"" + path + "\" is read only.");

  if (errors::Error err = handleAccessDB(path, fatal)) return err;

  // Another server that has the event open holds its lock file. On Linux a
  // held file can be deleted, so the file is never deleted here: the store
  // takes the lock itself, and while someone else holds it the open is tried
  // again until lockWait has passed.
  const auto start = std::chrono::steady_clock::now();
  int lockedAttempt = 1;
  for (;;) {
    auto [store, err] = openStore(path, fatal);
    if (!err) {
      db_ = std::move(store);
      return nullptr;
    }
    if (errors::Is(err, sqlite::ErrLockHeld())) {
      if (std::chrono::steady_clock::now() - start >= timing.lockWait) {
        return errors::Wrap(err, errors::Msg("file seems to be opened on other server"));
      }
      std::this_thread::sleep_for(timing.lockRetryPause);
      continue;
    }
    if (lockedAttempt >= kOpenAttempts ||
        errors::Text(err).find("database is locked") == std::string::npos) {
      return err;
    }
    log::Warn().Msg(path + ": database is locked, retrying open in 1 second...");
    std::this_thread::sleep_for(timing.lockedRetryPause);
    ++lockedAttempt;
  }
}

errors::Error MemDB::handleAccessDB(const std::string& path, const FatalCallback&) {
  // Converting an old event file needs the converter of the migration, which
  // this server does not have yet; such a file is refused with a clear text
  // rather than opened as something it is not.
  auto [head, err] = readFirstXBytes(path, kAccessSignatureLen);
  if (err) return err;
  if (head.find(kJetSignature) != std::string::npos ||
      head.find(kAceSignature) != std::string::npos) {
    return errors::New("File \"" + path +
                       "\" is an old Access event file; converting it is not supported yet");
  }
  return nullptr;
}

errors::Result<std::shared_ptr<database::Connection>> MemDB::openStore(const std::string& path,
                                                                       const FatalCallback& fatal) {
  auto store = std::make_shared<sqlite::SQLite>();
  store->filename = path;
  store->errorCallback = fatal;
  store->panicCallback = fatal;
  store->timing.busyTimeout = timing.storeBusyTimeout;
  if (errors::Error err = store->Open()) {
    // Closes whatever the failed open left open and lets go of the lock file.
    store->Close();
    return {nullptr, err};
  }
  return {std::move(store), nullptr};
}

errors::Error MemDB::Close(bool compactionAllowed) {
  if (!db_) return nullptr;
  if (compactionAllowed) {
    auto [advised, err] = db_->ShouldCompact();
    if (err) {
      log::Err(err, "error in ShouldCompact", *la_);
    } else if (advised) {
      log::Msg("Compacting database " + (settings_ ? settings_->EventID() : std::string()), *la_);
      if (errors::Error cerr = db_->Compact()) log::Err(cerr, "error compacting database", *la_);
    }
  }
  return db_->Close();
}

errors::Error MemDB::Compact() {
  if (!db_) return nullptr;
  return db_->Compact();
}

errors::Result<int64_t> MemDB::BibByPID(gen::PartID pid) {
  if (!participants_) return {0, errors::New(helpers::Sprintf("pid %d not found", pid))};
  return participants_->BibByPID(pid);
}

errors::Result<int64_t> MemDB::IDByPID(gen::PartID pid) {
  if (!participants_) return {0, errors::New(helpers::Sprintf("pid %d not found", pid))};
  return participants_->IDByPID(pid);
}

}  // namespace omnix::memdb
