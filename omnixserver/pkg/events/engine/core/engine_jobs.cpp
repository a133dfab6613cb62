// The jobs the engine answers itself, the event file's content as a
// self-contained copy, the file-list entry and the upkeep of the tables.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"
#include "lib/json/json.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/settings/setting/setting.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::engine {

namespace {

// How long the copy waits in all for a writer of the live file to finish its
// commit before it gives up.
constexpr std::chrono::seconds kCopyBusyWait{30};
// The pause between two attempts while the live file is being committed.
constexpr int kCopyBusyPauseMs = 20;

// The current local time as yyyymmddhhmmss.mmm.
std::string localStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return helpers::Sprintf("%s.%03d", buf, ms);
}

// The part of a path after its last separator ("/" or "\", whichever comes
// later), and the part before it.
std::pair<std::string, std::string> splitPath(std::string_view path) {
  const size_t i = path.find_last_of("/\\");
  if (i == std::string_view::npos) return {std::string(path), std::string()};
  return {std::string(path.substr(i + 1)), std::string(path.substr(0, i))};
}

// A private folder of its own under the system's temporary folder, removed
// with everything in it when the object goes. The copy of a live event file
// must never sit under a predictable name in a shared folder, where another
// user could read it or put a link in its place.
class privateTempDir {
 public:
  errors::Error Create() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = (base != nullptr && *base != '\0') ? base : "/tmp";
    tmpl += "/omnix-copy-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      return helpers::NewSysError("mkdtemp", tmpl, errno);
    }
    path_ = std::move(tmpl);
    return nullptr;
  }
  ~privateTempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;  // the folder; empty until created
};

// Creates the file exclusively, readable by its owner only.
errors::Error createPrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return helpers::NewSysError("open", path, errno);
  ::close(fd);
  return nullptr;
}

errors::Error syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return helpers::NewSysError("open", path, errno);
  const int rc = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  if (rc != 0) return helpers::NewSysError("fsync", path, e);
  return nullptr;
}

// Copies the live event file into dest (an existing empty file) with SQLite's
// online backup: the copy is one committed state of the file, whatever other
// connections write meanwhile, never a mixture of pages from before and
// after a commit as a plain file copy could take.
errors::Error backupTo(const std::string& source, const std::string& dest) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  auto closeBoth = [&] {
    if (src != nullptr) sqlite3_close_v2(src);
    if (dst != nullptr) sqlite3_close_v2(dst);
  };
  if (sqlite3_open_v2(source.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    errors::Error err = errors::New(helpers::Sprintf("could not open %q for copying: %s", source,
                                                     src ? sqlite3_errmsg(src) : "out of memory"));
    closeBoth();
    return err;
  }
  if (sqlite3_open_v2(dest.c_str(), &dst, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    errors::Error err = errors::New(helpers::Sprintf("could not open the copy: %s",
                                                     dst ? sqlite3_errmsg(dst) : "out of memory"));
    closeBoth();
    return err;
  }
  sqlite3_busy_timeout(src, kCopyBusyPauseMs * 10);
  sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
  if (b == nullptr) {
    errors::Error err =
        errors::New(helpers::Sprintf("could not copy %q: %s", source, sqlite3_errmsg(dst)));
    closeBoth();
    return err;
  }
  const auto deadline = std::chrono::steady_clock::now() + kCopyBusyWait;
  int rc = SQLITE_OK;
  while (true) {
    // All pages in one step, so that the copy is taken under one read lock.
    rc = sqlite3_backup_step(b, -1);
    if (rc == SQLITE_DONE) break;
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
      sqlite3_sleep(kCopyBusyPauseMs);
      continue;
    }
    break;
  }
  sqlite3_backup_finish(b);
  errors::Error err;
  if (rc != SQLITE_DONE) {
    err = errors::New(helpers::Sprintf("could not copy %q: %s", source, sqlite3_errstr(rc)));
  }
  closeBoth();
  if (err) return err;
  return syncFile(dest);
}

// The external settings the receiver holds already: upper-case name and
// version stamp to the reference it knows them by. Items are
// "<md5>:<name>--<version stamp>"; the reference must be 32 hexadecimal
// digits, and an item that does not read is left out (its setting then
// travels inline, which the receiver can always use).
std::map<std::pair<std::string, int64_t>, std::string> parseHeldSettings(std::string_view text,
                                                                         gen::LogAugmentor& la) {
  std::map<std::pair<std::string, int64_t>, std::string> held;
  if (text.empty()) return held;
  std::vector<std::string> items;
  if (errors::Error err = json::Unmarshal(text, items)) {
    log::Err(err, "error reading the list of settings held by the receiver", la);
    return held;
  }
  for (const std::string& item : items) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    const std::string ref = item.substr(0, colon);
    const std::string key = item.substr(colon + 1);
    const size_t dashes = key.rfind("--");
    if (!setting::ValidHash(ref) || dashes == std::string::npos) continue;
    auto [version, err] = helpers::ParseInt(key.substr(dashes + 2), 10, 64);
    if (err) continue;
    held[{helpers::ToUpper(key.substr(0, dashes)), version}] = ref;
  }
  return held;
}

// Brings the external settings of the copy inline, except those the receiver
// holds already.
errors::Error inlineExternalSettings(sqlite::SQLite& copy, std::string_view largeSettings,
                                     gen::LogAugmentor& la) {
  auto [rows, err] = copy.SettingsLoad();
  if (err) return err;
  const auto held = parseHeldSettings(largeSettings, la);
  for (dbmodel::Setting& row : rows) {
    if (row.Type != settings::kTypeExternal) continue;
    auto it = held.find({helpers::ToUpper(row.Name), row.RandomVersionID});
    if (it != held.end()) {
      if (row.Value == it->second) continue;
      row.Value = it->second;
    } else {
      // GetExternal reads only a name of 32 hexadecimal digits: the name
      // comes from the file's content and must not lead anywhere else.
      auto [text, gerr] = setting::GetExternal(row.Value);
      if (gerr) {
        log::Err(gerr, "error reading external setting " + row.Name, la);
        continue;
      }
      row.Type = settings::kTypeLongText;
      row.Value = std::move(text);
    }
    auto [id, serr] = copy.SettingCreateOrUpdate(row);
    (void)id;
    if (serr) return serr;
  }
  return nullptr;
}

errors::Result<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, helpers::NewSysError("open", path, errno)};
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return {{}, helpers::NewSysError("read", path, errno)};
  return {std::move(ss).str(), nullptr};
}

errors::Result<std::string> deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(data.data()),
                           static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return {{}, errors::New(helpers::Sprintf("zlib compression failed (%d)", rc))};
  out.resize(size);
  return {std::move(out), nullptr};
}

}  // namespace

std::unique_ptr<job::JobResult> Engine::ProcessJob(const job::OmnixJob& j) {
  switch (j.SubCategory) {
    case 7: {
      int64_t encoding = 0;
      if (!j.Param.empty()) {
        auto [n, err] = helpers::ParseInt(j.Param[0], 10, 64);
        if (!err) encoding = n;
      }
      const std::string_view large = j.Param.size() >= 2 ? j.Param[1] : std::string_view();
      auto [data, err] = GetFileContent(encoding, large);
      if (err) return j.RespondError(err);
      return j.Respond(0, std::move(data));
    }
    case 99:
      IsBackupFile = true;
      return j.Respond(0, "");
    default:
      return j.RespondError(errors::New("command unknown", errors::ErrNo(-404)));
  }
}

errors::Result<std::string> Engine::GetFileContent(int64_t encoding,
                                                   std::string_view largeSettings) {
  // The copy lives in a private folder of its own; the folder and all in it
  // go on every way out.
  privateTempDir dir;
  if (errors::Error err = dir.Create()) return {{}, err};
  const std::string tmp =
      dir.Path() + "/" + splitPath(filename_).first + "-" + localStamp() + ".tmp";
  if (errors::Error err = createPrivateFile(tmp)) return {{}, err};
  if (errors::Error err = backupTo(filename_, tmp)) return {{}, err};

  {
    sqlite::SQLite copy;
    copy.filename = tmp;
    errors::Error err = copy.Open();
    if (!err) err = inlineExternalSettings(copy, largeSettings, *LogAugmentor);
    if (errors::Error cerr = copy.Close()) {
      log::Err(cerr, "error closing database", *LogAugmentor);
    }
    if (err) return {{}, err};
  }

  if (encoding == 1) return {{}, errors::New("old zlib encoding no longer supported")};
  auto [bytes, rerr] = readWholeFile(tmp);
  if (rerr) return {{}, rerr};
  if (encoding == 2) return deflate(bytes);
  std::string out;
  json::AppendBase64(out, bytes);
  return {std::move(out), nullptr};
}

errors::Result<std::string> Engine::FileListItem(const std::vector<std::string>& settingNames) {
  const auto [fileName, filePath] = splitPath(filename_);
  std::string out = "{\"ID\":";
  json::AppendString(out, Settings->EventID());
  out += ",\"FileName\":";
  json::AppendString(out, fileName);
  out += ",\"FilePath\":";
  json::AppendString(out, filePath);
  out += ",\"Participants\":" + std::to_string(Participants->Count());
  for (const std::string& name : settingNames) {
    if (name.empty()) continue;
    auto [v, err] = Settings->GetValueExt(name, 0, 0);
    if (err) return {{}, err};
    out += ",";
    json::AppendString(out, name);
    out += ":";
    if (v.IsEmpty()) {
      out += "\"\"";
    } else {
      auto [text, merr] = json::Marshal(v);
      if (merr) return {{}, merr};
      out += text;
    }
  }
  out += "}";
  return {std::move(out), nullptr};
}

void Engine::ReduceMem() {
  memdb::MemDB& db = *memDB;
  db.Exporters()->ReduceMem();
  db.EntryFees()->ReduceMem();
  db.ChipFile()->ReduceMem();
  db.CustomFields()->ReduceMem();
  db.Contests()->ReduceMem();
  db.Invoices()->ReduceMem();
  db.OverwriteValues()->ReduceMem();
  db.Participants()->ReduceMem();
  db.Rankings()->ReduceMem();
  db.RawDataRules()->ReduceMem();
  // The raw data rules entity's compiled rules: here.
  db.Results()->ReduceMem();
  db.TeamScores()->ReduceMem();
  db.Splits()->ReduceMem();
  db.Settings()->ReduceMem();
  db.TimingPoints()->ReduceMem();
  db.TimingPointRules()->ReduceMem();
}

void Engine::StartDBTransaction() { memDB->DB()->StartTransaction(); }

void Engine::CommitDBTransaction() { memDB->DB()->CommitTransaction(); }

errors::Error Engine::CompactRepair() { return memDB->DB()->Compact(); }

}  // namespace omnix::engine
