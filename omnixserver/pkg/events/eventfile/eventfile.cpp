#include "omnixserver/pkg/events/eventfile/eventfile.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "lib/helpers/text.h"
#include "lib/json/json.h"
#include "lib/log/log.h"
#include "model/datetime/datetime.h"
#include "model/variant/variant.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::events {

namespace {

constexpr std::string_view kSettingFileGUID = "FileGUID";
constexpr std::string_view kSettingModJobID = "ModJobID";
constexpr std::string_view kSettingModJobIDAll = "ModJobIDAllSettings";

size_t LastSeparator(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t back = path.find_last_of('\\');
  if (slash == std::string::npos) return back;
  if (back == std::string::npos) return slash;
  return std::max(slash, back);
}

// The default event file: the tables in memory over the store. The counters
// are kept here and written to the file as the settings the engine keeps
// them in, so that an engine that takes over later reads the same values.
class MemDBFile final : public EventFile {
 public:
  MemDBFile(std::string path) : path_(std::move(path)) {}

  errors::Error Open(FatalCallback fatal) {
    if (auto err = db_.Open(path_, std::move(fatal), gen::NewLogAugmentor())) return err;
    opened_ = true;
    general_ = ReadInt(kSettingModJobID);
    settings_ = ReadInt(kSettingModJobIDAll);
    return nullptr;
  }

  memdb::MemDB& Tables() override { return db_; }
  const std::string& Path() const override { return path_; }

  errors::Result<std::string> EventID() override {
    return SettingText(std::string(kSettingFileGUID));
  }

  std::string CurrentEventID() const override { return db_.Settings()->EventID(); }

  errors::Error EventIDUpdate(const std::string& id) override {
    return db_.Settings()->EventIDUpdate(id);
  }

  errors::Result<std::string> SettingText(const std::string& name) override {
    auto [v, err] = db_.Settings()->GetValue(name);
    if (err) return {"", err};
    return {variant::ToString(v), nullptr};
  }

  errors::Error SaveSettingText(const std::string& name, const std::string& value) override {
    return db_.Settings()->SaveValue(name, variant::RString(value), 0, 0).err;
  }

  errors::Error SaveFileCreatedNow() override {
    return db_.Settings()
        ->SaveValue("FileCreated", variant::RDateTime(datetime::Now(true)), 0, 0)
        .err;
  }

  int64_t ModJobID() override { return general_.load(); }

  void SetModJobIDs(int64_t general, int64_t settings) override {
    general_ = general;
    settings_ = settings;
    SaveCounters();
  }

  void IncModJobID(bool affectsSettings) override {
    std::lock_guard lock(counterMu_);
    int64_t g = general_.fetch_add(1) + 1;
    if (affectsSettings) settings_ = g;
    SaveCountersLocked();
  }

  std::unique_ptr<job::JobResult> ProcessJob(const job::OmnixJob& j) override {
    if (j.SubCategory == 99) {
      backup_ = true;
      return j.RespondError(nullptr);
    }
    return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
  }

  bool IsBackupFile() const override { return backup_.load(); }

  errors::Result<std::string> FileListItem(const std::vector<std::string>& settings) override {
    std::string out = "{\"ID\":";
    json::AppendString(out, db_.Settings()->EventID());
    size_t sep = LastSeparator(path_);
    bool noFolder = sep == std::string::npos;
    out += ",\"FileName\":";
    json::AppendString(out, noFolder ? path_ : path_.substr(sep + 1));
    out += ",\"FilePath\":";
    json::AppendString(out, noFolder ? "" : path_.substr(0, sep));
    out += ",\"Participants\":" + std::to_string(db_.Participants()->Count());
    for (const std::string& name : settings) {
      if (name.empty()) continue;
      auto [v, err] = SettingText(name);
      if (err) return {"", err};
      out += ',';
      json::AppendString(out, name);
      out += ':';
      json::AppendString(out, v);
    }
    out += '}';
    return {std::move(out), nullptr};
  }

  errors::Result<std::string> MarshalJSON() override {
    auto [name, err] = SettingText("EventName");
    if (err) return {"", err};
    std::string out = "{\"EventName\":";
    json::AppendString(out, helpers::Text(name, ""));
    out += ",\"FileID\":";
    json::AppendString(out, db_.Settings()->EventID());
    out += ",\"FileName\":";
    json::AppendString(out, path_);
    out += '}';
    return {std::move(out), nullptr};
  }

  void ConnectionClosed(int64_t) override {}

  void ReduceMem() override { db_.Settings()->ReduceMem(); }

  errors::Error Close(bool allowCompact) override {
    if (!opened_) return nullptr;
    opened_ = false;
    SaveCounters();
    return db_.Close(allowCompact);
  }

  ~MemDBFile() override {
    if (opened_) db_.Close(false);
  }

 private:
  int64_t ReadInt(std::string_view name) {
    auto [v, err] = db_.Settings()->GetValue(name);
    if (err) return 0;
    auto text = variant::ToString(v);
    try {
      return text.empty() ? 0 : std::stoll(text);
    } catch (...) {
      return 0;
    }
  }
  void SaveCounters() {
    std::lock_guard lock(counterMu_);
    SaveCountersLocked();
  }
  void SaveCountersLocked() {
    auto s = db_.Settings();
    if (auto err = s->SaveValue(kSettingModJobID, variant::RInt(general_.load()), 0, 0).err) {
      log::Err(err, "error saving modification counter");
    }
    if (auto err = s->SaveValue(kSettingModJobIDAll, variant::RInt(settings_.load()), 0, 0).err) {
      log::Err(err, "error saving modification counter");
    }
  }

  const std::string path_;            // the event file
  memdb::MemDB db_;                   // the tables in memory
  bool opened_ = false;               // Open succeeded and Close has not run
  std::atomic<bool> backup_{false};   // marked as a backup copy
  std::mutex counterMu_;              // one raise and save at a time
  std::atomic<int64_t> general_{0};   // "ModJobID"
  std::atomic<int64_t> settings_{0};  // "ModJobIDAllSettings"
};

errors::Result<std::unique_ptr<EventFile>> DefaultOpener(const std::string& path,
                                                         FatalCallback fatal) {
  auto f = std::make_unique<MemDBFile>(path);
  if (auto err = f->Open(std::move(fatal))) return {nullptr, err};
  return {std::move(f), nullptr};
}

std::shared_mutex openerMu;
Opener& InstalledOpener() {
  static Opener opener;
  return opener;
}

}  // namespace

errors::Result<std::unique_ptr<EventFile>> OpenEventFile(const std::string& path,
                                                         FatalCallback fatal) {
  Opener opener;
  {
    std::shared_lock lock(openerMu);
    opener = InstalledOpener();
  }
  if (opener) return opener(path, std::move(fatal));
  return DefaultOpener(path, std::move(fatal));
}

void SetOpener(Opener opener) {
  std::unique_lock lock(openerMu);
  InstalledOpener() = std::move(opener);
}

errors::Error CreateEmptyEventFile(const std::string& path) {
  sqlite::SQLite maker;
  maker.filename = path;
  return maker.Create();
}

std::string FileNameOf(const std::string& path) {
  size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string FolderOf(const std::string& path) {
  size_t sep = LastSeparator(path);
  return sep == std::string::npos ? "" : path.substr(0, sep);
}

}  // namespace omnix::events
