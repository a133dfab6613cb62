#include "omnixserver/pkg/events/event.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <shared_mutex>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/text.h"
#include "lib/json/json.h"
#include "lib/log/log.h"
#include "omnixbase/job/job.h"
#include "omnixbase/job/redact.h"
#include "omnixserver/pkg/events/api/httpapi.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"
#include "omnixserver/pkg/events/files.h"

namespace omnix::events {

namespace fs = std::filesystem;

namespace {

errors::Error Err400(std::string msg) { return errors::New(std::move(msg), errors::ErrNo{400}); }
errors::Error Err404(std::string msg) { return errors::New(std::move(msg), errors::ErrNo{404}); }
errors::Error Err500(std::string msg) { return errors::New(std::move(msg), errors::ErrNo{500}); }

// The job as a log line, without its authorization token.
std::string JobText(const job::OmnixJob& j) {
  std::string params;
  for (size_t i = 0; i < j.Param.size(); ++i) {
    if (i) params += ' ';
    params += job::RedactSecrets(j.Param[i]);
  }
  return helpers::Sprintf(
      "{ID:%d ForeignID:%d Category:%d SubCategory:%d Param:[%s] DataBytes:%d bytes "
      "ConnectionID:%d ConnectionName:%s UserNameForHistory:%s}",
      j.ID, j.ForeignID, static_cast<int64_t>(j.Category), j.SubCategory, params,
      static_cast<int64_t>(j.DataBytes.size()), j.ConnectionID, j.ConnectionName,
      j.UserNameForHistory);
}

// Writes bytes to path, replacing a file there; never follows a link.
errors::Error WriteFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errors::Errorf("open %s: %s", path, std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      errors::Error err = errors::Errorf("write %s: %s", path, std::strerror(errno));
      ::close(fd);
      return err;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return errors::Errorf("close %s: %s", path, std::strerror(errno));
  return nullptr;
}

// Inflates a zlib stream, at most limit bytes of output.
errors::Result<std::string> Inflate(std::string_view in, int64_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return {"", Err400("unzip failed")};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = sizeof buf - zs.avail_out;
    if (static_cast<int64_t>(out.size() + got) > limit) {
      inflateEnd(&zs);
      return {"", Err400("uploaded file too large")};
    }
    out.append(buf, got);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  // A stream that ends early or is damaged would replace the event with a
  // part of a file: refused like one that cannot be opened.
  if (rc != Z_STREAM_END) return {"", Err400("unzip failed")};
  return {std::move(out), nullptr};
}

// The file an upload carries: the body decoded as parameter 0 says ("2": a
// zlib stream; "1": the old encoding, kept as it is; else Base64), at most
// the configured upload bound.
errors::Result<std::string> DecodeUpload(const job::OmnixJob& j) {
  if (j.DataBytes.size() < kMinUploadBody) return {"", Err400("no file given")};
  const int64_t limit = GetFileConfig().maxUploadBytes;
  const std::string mode = j.Param.empty() ? "" : j.Param[0];
  if (mode == "2") return Inflate(j.DataBytes, limit);
  if (mode == "1") return {j.DataBytes, nullptr};
  std::vector<uint8_t> decoded;
  if (json::DecodeBase64(j.DataBytes, decoded)) return {"", Err400("base64 decode failed")};
  if (static_cast<int64_t>(decoded.size()) > limit) {
    return {"", Err400("uploaded file too large")};
  }
  return {std::string(decoded.begin(), decoded.end()), nullptr};
}

}  // namespace

Event::Event(int64_t id, std::string filename, FatalCallback cbFatalError)
    : id_(id),
      filename_(std::move(filename)),
      openSince_(std::chrono::system_clock::now()),
      cbFatalError_(std::move(cbFatalError)) {
  saver_ = std::thread([this] { memSaver(); });
}

Event::~Event() {
  {
    std::lock_guard lock(saverMu_);
    saverStop_ = true;
  }
  saverCv_.notify_all();
  if (saver_.joinable()) saver_.join();
  if (auto f = file()) f->Close(false);
}

void Event::memSaver() {
  std::unique_lock lock(saverMu_);
  while (!saverCv_.wait_for(lock, kMemSaverPeriod, [this] { return saverStop_; })) {
    lock.unlock();
    rpanic::Guard("Event.memSaver", [this] {
      if (auto f = file()) f->ReduceMem();
    });
    lock.lock();
  }
}

std::shared_ptr<EventFile> Event::file() const {
  std::lock_guard lock(fileMu_);
  return file_;
}

std::shared_ptr<api::HTTPAPI> Event::httpAPI() const {
  std::lock_guard lock(fileMu_);
  return httpAPI_;
}

void Event::setFile(std::shared_ptr<EventFile> f, std::shared_ptr<api::HTTPAPI> a) {
  std::lock_guard lock(fileMu_);
  hasFile_.store(f != nullptr, std::memory_order_release);
  file_ = std::move(f);
  httpAPI_ = std::move(a);
}

bool Event::HasFile() const { return file() != nullptr; }

bool Event::IsBackupFile() const {
  auto f = file();
  return f && f->IsBackupFile();
}

std::string Event::EventID() const {
  auto f = file();
  if (!f) return "nil";
  return f->CurrentEventID();
}

std::string Event::EventName() const {
  auto f = file();
  if (!f) return "";
  auto [name, err] = f->SettingText("EventName");
  return err ? "" : helpers::Text(name, "");
}

int32_t Event::RemoveConnection(int64_t connectionID) {
  if (auto f = file()) f->ConnectionClosed(connectionID);
  return connectionCount_.fetch_sub(1) - 1;
}

errors::Result<std::string> Event::FileListItem(const std::vector<std::string>& settings) const {
  auto f = file();
  if (!f) return {"", errors::New("File not set")};
  return f->FileListItem(settings);
}

errors::Result<std::string> Event::MarshalJSON() const {
  auto f = file();
  if (!f) return {"", errors::New("File not set")};
  return f->MarshalJSON();
}

errors::Error Event::startFile(const std::string& name) {
  auto [opened, err] = OpenEventFile(name, [this](const errors::Error& e) {
    if (cbFatalError_) cbFatalError_(e);
  });
  if (err) {
    log::Err(err, "error opening file " + name);
    return err;
  }
  std::shared_ptr<EventFile> f = std::move(opened);
  setFile(f, nullptr);
  std::string id = f->CurrentEventID();
  if (id.empty() || (idTakenByOther && idTakenByOther(this, id))) {
    // Five capitals from A to Y: the identifier clients and web pages key
    // the event by.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 24);
    std::string fresh(5, 'A');
    for (char& c : fresh) c = static_cast<char>('A' + letter(rng));
    if (auto e = f->EventIDUpdate(fresh)) log::Err(e, "error saving new FileGUID");
  }
  setFile(f, std::make_shared<api::HTTPAPI>(api::Commands{f, f->GetEngine(), f->Hub()}));
  return nullptr;
}

void Event::ShutDown(bool allowCompact) {
  {
    std::lock_guard lock(saverMu_);
    saverStop_ = true;
  }
  saverCv_.notify_all();
  if (saver_.joinable()) saver_.join();
  std::shared_ptr<EventFile> f;
  {
    // Jobs of the diagnostic interface may still run: they finish first.
    std::unique_lock jobs(localMux_);
    std::lock_guard lock(fileMu_);
    hasFile_.store(false, std::memory_order_release);
    f = std::move(file_);
    httpAPI_.reset();
  }
  if (f) {
    if (auto err = f->Close(allowCompact)) log::Err(err, "error closing file in Event.Shutdown");
  }
}

std::unique_ptr<job::JobResult> Event::ProcessJob(job::OmnixJob& j) {
  try {
    return dispatch(j);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    rpanic::Handler("Event.ProcessJob").Recover();
    log::Info().Msg(JobText(j));
    return j.RespondError(Err500("Panic handled in Event.ProcessJob"));
  }
}

std::unique_ptr<job::JobResult> Event::dispatch(job::OmnixJob& j) {
  if (j.Category == job::CatFile && j.SubCategory == 1) {
    if (hasFile_.load(std::memory_order_acquire)) return openFile(j);
    std::unique_lock lock(localMux_);
    return openFile(j);
  }
  if (j.Category == job::CatFile && j.SubCategory == 8) {
    std::unique_lock lock(localMux_);
    return newFile(j);
  }
  if (!hasFile_.load(std::memory_order_acquire)) {
    return j.RespondError(Err400("job requires file to be opened"));
  }
  // Under the shared lock the pointers are read without fileMu_: they only
  // change under the exclusive lock.
  if (j.Category == job::CatFile) {
    std::shared_lock lock(localMux_);
    if (!file_) return j.RespondError(Err400("job requires file to be opened"));
    return file_->ProcessJob(j);
  }
  if (j.Category == job::CatSynchronization) {
    // An upload is decoded and bounded before the lock is taken: every job
    // of the event waits while it is held, and a small stream may inflate
    // to a great deal of work.
    std::string content;
    if (j.SubCategory == 1) {
      auto [decoded, err] = DecodeUpload(j);
      if (err) return j.RespondError(err);
      content = std::move(decoded);
    }
    std::unique_lock lock(localMux_);
    return processJobSynchronization(j, std::move(content));
  }
  if (j.Category == job::CatHTTP) {
    std::shared_lock lock(localMux_);
    if (!httpAPI_) return j.RespondError(Err400("job requires file to be opened"));
    return httpAPI_->ProcessJob(j);
  }
  return j.RespondError(Err404("command unknown"));
}

std::unique_ptr<job::JobResult> Event::openFile(const job::OmnixJob& j) {
  if (j.Param.empty()) return j.RespondError(Err400("param0 missing"));
  std::shared_ptr<EventFile> f = file();
  if (!f) {
    auto [path, perr] = ResolveEventPath(j.Param[0]);
    if (perr) return j.RespondError(perr);
    // A missing file is the client's mistake: it is told so in its own
    // words, without the server's folders.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
      return j.RespondError(Err404("File \"" + j.Param[0] + "\" does not exist."));
    }
    log::Info().Msg("Opening file " + path);
    if (auto err = startFile(path)) return j.RespondError(err);
    log::Info().Msg("File " + path + " opened successfully");
    f = file();
  }
  auto [id, err] = f->EventID();
  if (err) return j.RespondError(err);
  return j.Respond(job::ResponseNone, id);
}

std::unique_ptr<job::JobResult> Event::newFile(const job::OmnixJob& j) {
  if (j.Param.empty()) return j.RespondError(Err400("param0 missing"));
  auto [path, perr] = ResolveEventPath(j.Param[0]);
  if (perr) return j.RespondError(perr);
  bool overwrite = j.Param.at(1) == "1";
  std::string copyFrom;
  if (j.Param.size() >= 5 && !j.Param[4].empty()) {
    auto [src, serr] = ResolveEventPath(j.Param[4]);
    if (serr) return j.RespondError(serr);
    copyFrom = src;
  }
  log::Info().Msg("creating new file " + path);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    if (!overwrite) return j.RespondError(Err400("file existing"));
    // Deleting the open file under its own store would lose what the store
    // still writes: creating over the event's open file is refused.
    if (auto f = file(); f && f->Path() == path) return j.RespondError(Err400("file is open"));
    if (!fs::remove(path, ec) || ec)
      return j.RespondError(Err500("could not delete existing file"));
  }
  fs::path folder = fs::path(path).parent_path();
  if (!copyFrom.empty()) {
    if (!fs::exists(copyFrom, ec)) return j.RespondError(Err400("copy of file not existing"));
    fs::create_directories(folder, ec);
    if (!fs::copy_file(copyFrom, path, fs::copy_options::none, ec) || ec) {
      return j.RespondError(Err500("could not copy file"));
    }
  } else {
    fs::create_directories(folder, ec);
    if (auto err = CreateEmptyEventFile(path)) return j.RespondError(err);
  }
  if (auto f = file()) {
    // The event moves to the new file: the old one is closed first.
    setFile(nullptr, nullptr);
    if (auto err = f->Close(false)) log::Err(err, "error closing file in Event.newFile");
  }
  if (auto err = startFile(path)) return j.RespondError(err);
  auto f = file();
  if (auto err = f->SaveFileCreatedNow()) log::Err(err, "error saving FileCreated");
  auto [id, err] = f->EventID();
  if (err) return j.RespondError(err);
  return j.Respond(job::ResponseNone, id);
}

std::unique_ptr<job::JobResult> Event::processJobSynchronization(const job::OmnixJob& j,
                                                                 std::string content) {
  if (j.SubCategory == 1) return overwrite(j, std::move(content));
  if (j.SubCategory == 4) return j.RespondError(nullptr);
  return j.RespondError(Err404("command unknown"));
}

std::unique_ptr<job::JobResult> Event::overwrite(const job::OmnixJob& j, std::string content) {
  const std::string mode = j.Param.empty() ? "" : j.Param[0];
  // The file may have gone while the upload was decoded.
  std::shared_ptr<EventFile> f = file();
  if (!f) return j.RespondError(Err400("job requires file to be opened"));
  const std::string name = f->Path();
  const std::string newName = name + ".new";
  const std::string oldName = name + ".old";
  if (auto err = WriteFile(newName, content)) {
    log::Err(err, "could not write temporary file");
    return j.RespondError(Err500("could not write temporary file"));
  }
  if (mode == "1") return j.RespondError(Err500("old zlib encoding no longer supported"));

  auto [eventID, idErr] = f->EventID();
  if (idErr) return j.RespondError(idErr);
  auto [portalID, pErr] = f->SettingText("PortalID");
  if (pErr) return j.RespondError(pErr);
  int64_t modJobID = f->ModJobID();
  log::Info().EventID(eventID).String("file", name).Msg("Starting overwriting file");

  setFile(nullptr, nullptr);
  if (auto err = f->Close(false)) {
    // Nothing was renamed: the event goes on with its file, opened anew.
    f.reset();
    if (auto rerr = startFile(name)) log::Err(rerr, "error reopening file in Sync.Overwrite");
    return j.RespondError(
        errors::Wrap(err, errors::Msg("error closing file in Sync.Overwrite"), errors::ErrNo{500}));
  }
  f.reset();
  std::this_thread::sleep_for(kOverwritePause);
  std::error_code ec;
  fs::rename(name, oldName, ec);
  if (ec) log::Error().Msg("error renaming old file in Sync.Overwrite: " + ec.message());
  fs::rename(newName, name, ec);
  if (ec) log::Error().Msg("error renaming new file in Sync.Overwrite: " + ec.message());

  if (auto err = startFile(name)) {
    log::Err(err, "error opening new file in Sync.Overwrite");
    fs::remove(name, ec);
    if (ec) log::Error().Msg("error remove old file in Sync.Overwrite: " + ec.message());
    fs::rename(oldName, name, ec);
    if (ec) log::Error().Msg("error rename back old file in Sync.Overwrite: " + ec.message());
    if (auto err2 = startFile(name)) {
      log::Err(err2, "critical, could not open old file in Sync.Overwrite");
      if (cbFatalError_) cbFatalError_(err2);
      return j.RespondError(err2);
    }
  }
  f = file();
  if (auto err = f->EventIDUpdate(eventID))
    log::Err(err, "could not set fileGUID in Sync.Overwrite");
  if (auto err = f->SaveSettingText("PortalID", portalID)) {
    log::Err(err, "could not set PortalID in Sync.Overwrite");
  }
  f->SetModJobIDs(modJobID + 1, modJobID + 1);
  f->IncModJobID(true);
  log::Info().EventID(eventID).String("file", name).Msg("File overwritten");
  fs::remove(oldName, ec);
  return j.RespondError(nullptr);
}

}  // namespace omnix::events
