// The open event file as the event server's registry and route table see it.
//
// An Event of the registry holds one EventFile from the moment its file is
// started until it is closed or replaced. Everything the server layer needs
// of the file passes through this small interface, so that the calculation
// engine and the command hub can take its place without the registry, the
// job dispatch or the route table changing:
//
//   - the tables of the event in memory (Tables), through which the route
//     handlers read;
//   - the event ID (the setting "FileGUID") and its renewal;
//   - the modification counters that clients key their caches by;
//   - the engine's own file jobs of category 1;
//   - the forms the file list and the diagnostic interface show;
//   - memory reduction and closing.
//
// OpenEventFile opens a file into the default implementation: the tables in
// memory (memdb::MemDB) with the event's dependency registry. A program that
// has a fuller engine installs its own opener with SetOpener before it
// serves clients.
//
// Thread safety: every method may be called from many job tasks at once,
// except Close, which the owner calls once after the last job has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::memdb {
class MemDB;
}
namespace omnix::job {
struct OmnixJob;
struct JobResult;
}  // namespace omnix::job
namespace omnix::engine {
class Engine;
}
namespace omnix::command {
class Commands;
}

namespace omnix::events {

// Called when the event file fails in a way the event cannot survive.
using FatalCallback = std::function<void(const errors::Error&)>;

class EventFile {
 public:
  virtual ~EventFile() = default;

  // The event's tables in memory.
  virtual memdb::MemDB& Tables() = 0;
  // The event's calculation engine and its command hub, which route handlers
  // read and write through; null for a file opened without them.
  virtual engine::Engine* GetEngine() { return nullptr; }
  virtual command::Commands* Hub() { return nullptr; }
  // The file's path as it was opened.
  virtual const std::string& Path() const = 0;

  // The event ID held in the file ("FileGUID"); empty when it has none.
  virtual errors::Result<std::string> EventID() = 0;
  // The event ID as held in memory (no file access).
  virtual std::string CurrentEventID() const = 0;
  // Stores a new event ID in the file.
  virtual errors::Error EventIDUpdate(const std::string& id) = 0;
  // The setting's value as text; empty when the setting is not there.
  virtual errors::Result<std::string> SettingText(const std::string& name) = 0;
  // Saves an event-wide text setting.
  virtual errors::Error SaveSettingText(const std::string& name, const std::string& value) = 0;
  // Saves "FileCreated" as the current date and time with its zone.
  virtual errors::Error SaveFileCreatedNow() = 0;

  // The general modification counter.
  virtual int64_t ModJobID() = 0;
  // Sets both counters (general and settings).
  virtual void SetModJobIDs(int64_t general, int64_t settings) = 0;
  // Raises the counters after a change; the settings one too when asked.
  virtual void IncModJobID(bool affectsSettings) = 0;

  // The engine's own jobs of category 1 (everything but open, new file,
  // file list and server identity): the event file's content (7), marking
  // the event a backup copy (99); any other -404 "command unknown".
  virtual std::unique_ptr<job::JobResult> ProcessJob(const job::OmnixJob& j) = 0;
  // Set by job 99: the event is a backup copy and stays out of the file list.
  virtual bool IsBackupFile() const = 0;

  // The JSON object of the file list: "ID", "FileName", "FilePath",
  // "Participants", then one key per requested setting (empty names skipped).
  virtual errors::Result<std::string> FileListItem(const std::vector<std::string>& settings) = 0;
  // The JSON object {"EventName":..,"FileID":..,"FileName":..}.
  virtual errors::Result<std::string> MarshalJSON() = 0;

  // Drops this connection's trigger subscriptions.
  virtual void ConnectionClosed(int64_t connectionID) = 0;
  // Gives memory of idle data back.
  virtual void ReduceMem() = 0;
  // Closes the file; compacts it when allowed and advised.
  virtual errors::Error Close(bool allowCompact) = 0;
};

// Opens an event file: an EventFile or the error of opening it.
using Opener = std::function<errors::Result<std::unique_ptr<EventFile>>(const std::string& path,
                                                                        FatalCallback fatal)>;

// Opens the file with the installed opener (the default one unless replaced).
errors::Result<std::unique_ptr<EventFile>> OpenEventFile(const std::string& path,
                                                         FatalCallback fatal);
// Installs the opener that OpenEventFile uses from now on; an empty one
// restores the default.
void SetOpener(Opener opener);

// Creates an empty event file of the current layout; fails when the file exists.
errors::Error CreateEmptyEventFile(const std::string& path);

// The file name after the last '/' or '\', and what comes before it.
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);

}  // namespace omnix::events
