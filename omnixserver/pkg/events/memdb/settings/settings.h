// Settings: every setting of one open event, held in memory.
//
// A setting is a named value that belongs to the event as a whole (owner 0),
// to one contest (its ID) or to one result (minus its ID). Names are compared
// without regard to case; the stored name keeps the case of its first writer.
// A setting that does not exist reads as the empty value.
//
// Values are stored in the event file as text with a type code (the
// kType... constants below). Every change of a value draws a new version
// stamp (RandomVersionID), so that copies of the event can tell which values
// changed.
//
// Memory: when the table loads, values longer than kMaxLoadedValueLen bytes
// stay in the event file and are fetched on first read; ReduceMem drops long
// values again after they have been idle for a while. Picture values
// ("ListPictures_..." and "PictureThumb_...") go to files of their own below
// the settings directory when one is configured (settings/setting).
//
// Beyond values, the table derives the event's time zone, UTC offset and
// collation language (cached until the next full hour, dropped at once when
// "EventTimeZone" or "Collation" is saved), turns the date format into a
// layout and puts mobile numbers into international form.
//
// Concurrency: entries are guarded by the container's reader/writer lock. This
// table is the one exception to "records are never changed in place": SaveValue
// changes the held entry's record under the exclusive lock, and every reader
// copies what it needs while it holds the shared lock. The derived-value cache
// has a lock of its own. No method may be called from inside a Read or Write
// callback of this table (the lock is not re-entrant).
//
// Lock order: tables that read settings take their own lock first, then this
// table's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "model/variant/collator.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/dbmodel/setting.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::settings {

// ---- Value type codes of the event file's settings rows --------------------

inline constexpr int64_t kTypeShortText = 0;  // a text shorter than 256 bytes; also the empty value
inline constexpr int64_t kTypeLongText = 1;   // a text of 256 bytes or more
inline constexpr int64_t kTypeNumber = 2;     // a Decimal in its text form
inline constexpr int64_t kTypeBool = 3;       // "1" or "0"
inline constexpr int64_t kTypeDateTime = 4;   // a DateTime in its text form
inline constexpr int64_t kTypeExternal = 8;   // the MD5 naming an external file

// Texts of at least this many bytes are stored as long texts.
inline constexpr size_t kLongTextLen = 256;
// Values up to this many bytes are kept in memory when the table loads; longer
// ones are fetched from the event file on first read.
inline constexpr size_t kMaxLoadedValueLen = 1024;
// Texts longer than this are stored all the same, with a warning: a value this
// large in the event file usually means a client sent something by mistake.
inline constexpr size_t kWarnValueLen = 10 * 1024 * 1024;
// Version stamps are drawn uniformly from 1 to this.
inline constexpr int64_t kMaxVersionID = 2'000'000'000;

// Names of settings that the table gives a meaning to.
inline constexpr std::string_view kFileGUID = "FileGUID";            // the event identifier
inline constexpr std::string_view kUTCOffset = "UTCOffset";          // answered by UTCOffset()
inline constexpr std::string_view kEventTimeZone = "EventTimeZone";  // IANA zone name
inline constexpr std::string_view kCollation = "Collation";          // collation language name
inline constexpr std::string_view kSpecialDateFormat = "SpecialDateFormat";  // "dd.mm.yyyy"
inline constexpr std::string_view kEventCountry = "EventCountry";            // for phone numbers
// Picture values under names beginning with these (compared with case) may
// live in external files.
inline constexpr std::string_view kListPicturesPrefix = "ListPictures_";
inline constexpr std::string_view kPictureThumbPrefix = "PictureThumb_";

// ---- Entries and keys --------------------------------------------------------

// The key of a setting: its name in upper case and its owner.
struct settingIndex {
  std::string name;       // the setting's name, upper case
  int64_t foreignID = 0;  // 0 the event, > 0 a contest ID, < 0 minus a result ID

  bool operator==(const settingIndex&) const = default;
  auto operator<=>(const settingIndex&) const = default;
};

// The key of a name and an owner: a result ID above 0 wins over a contest ID
// above 0; neither gives the event-wide setting.
settingIndex createKey(std::string_view name, int64_t resultID, int64_t contestID);

// One setting held in memory.
class Setting {
 public:
  Setting(dbmodel::Setting record, bool loaded, int32_t now)
      : data(std::move(record)), isLoaded(loaded), lastUse(now) {}
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

  // The stored record. Changed in place by SaveValue under the table's
  // exclusive lock; read only under the shared lock.
  dbmodel::Setting data;
  // True when data.Value holds the stored value; false when the value was left
  // in the event file (then data.Value is not the value and is fetched anew).
  bool isLoaded = false;
  // Unix seconds of the entry's creation or last read; written under the
  // shared lock, hence atomic.
  std::atomic<int32_t> lastUse{0};
};
using SettingPtr = std::shared_ptr<Setting>;

// The container of the settings: by key, never unloaded as a whole.
using SettingsMap = locked::Map<SettingPtr, settingIndex>;

// The derived values of the event's settings, valid until validUntil. Never
// changed once built.
struct specialCache {
  int64_t utcOffset = 0;    // offset of timeZone from UTC in seconds (east positive) when built
  date::Location timeZone;  // the event's time zone
  std::string collation;    // BCP 47 tag of the collation language
  std::chrono::system_clock::time_point validUntil;  // the next full hour (UTC) after building
};

// The BCP 47 tag of a collation name ("German" -> "de"); names are compared
// with case, and anything unknown gives "de".
std::string getCollation(std::string_view name);

// ---- The table object ----------------------------------------------------------

class Settings {
 public:
  // Use NewSettings; the constructor reads nothing.
  Settings(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // ---- Values ----

  // GetValueExt with no result and no contest.
  errors::Result<variant::Variant> GetValue(std::string_view name);
  // GetValue; a failure is logged ("error getting setting value for <name>")
  // and gives the empty value.
  variant::Variant GetValueNoError(std::string_view name);
  // The value of the setting of the name and owner; the empty value and no
  // error when there is none. "UTCOffset" (any case) is answered with
  // UTCOffset() as an integer, whatever the event file holds.
  errors::Result<variant::Variant> GetValueExt(std::string_view name, int64_t resultID,
                                               int64_t contestID);
  // Creates or changes the setting in the event file and in memory. The value
  // is true when something changed (false: the same type and text were held,
  // and nothing was written).
  errors::Result<bool> SaveValue(std::string_view name, const variant::Variant& value,
                                 int64_t resultID, int64_t contestID);
  // Removes the setting from the event file and from memory; "setting not
  // found" (-400) when there is none.
  errors::Error Delete(std::string_view name, int64_t resultID, int64_t contestID);
  // The rest of every setting name that begins with prefix (without regard to
  // case), sorted with the event's collator; the prefix itself is not listed.
  // One text per owner. An empty prefix gives no names.
  errors::Result<std::vector<std::string>> NamesByPrefix(std::string_view prefix);
  // "<md5>:<name>--<version stamp>" for every setting kept in an external
  // file, in no particular order.
  errors::Result<std::vector<std::string>> ExternalSettingsVersionIDs();

  // ---- Event identifier ----

  // Saves "FileGUID" and, on success, takes the identifier over (here and in
  // the log augmentor).
  errors::Error EventIDUpdate(std::string_view eventID);
  // The event identifier held in memory.
  std::string EventID() const;

  // ---- Memory ----

  // Drops the values of idle long entries from memory; they are fetched from
  // the event file on their next read.
  void ReduceMem();

  // ---- Listeners (called by the engine after a result or contest changed) ----

  errors::Error OnResultDeleted(int64_t resultID);
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID);
  errors::Error OnContestDeleted(int64_t contestID);
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID);

  // ---- Derived values ----

  // The event's offset from UTC in seconds (east positive), as of the cache.
  int64_t UTCOffset();
  // The event's time zone ("EventTimeZone"; the machine's zone when unset or
  // unknown).
  date::Location TimeZone();
  // A new collator for the event's collation language that ignores case.
  variant::Collator GetCollator();
  // "SpecialDateFormat" as a layout of the date module ("dd.mm.yyyy" ->
  // "02.01.2006"); empty when unset.
  std::string DateLayout();
  // Mobile numbers, separated by ";", in international form ("+49...").
  std::string CheckCellPhone(std::string_view s);

  // ---- The container ----

  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return map_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return map_->Write(std::forward<Fn>(fn));
  }
  bool IsLoaded() const { return map_->IsLoaded(); }
  void AddKey(std::shared_ptr<locked::MapKey<SettingPtr>> key) { map_->AddKey(std::move(key)); }

 private:
  friend errors::Result<std::shared_ptr<Settings>> NewSettings(
      std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // What a read copies out of an entry under the shared lock.
  struct valueCopy {
    int64_t type = 0;   // the type code
    std::string value;  // the stored text
  };

  errors::Result<std::vector<SettingPtr>> loader();
  // The type and text of the setting under key; found false when there is none.
  struct lookup {
    valueCopy value;     // the entry's type and text
    bool found = false;  // the key is held
    errors::Error err;   // re-reading a value from the event file failed
  };
  lookup getAndLoadSetting(const settingIndex& key);
  // The value of a type and text (reads the external file of type 8).
  errors::Result<variant::Variant> getValue(const valueCopy& v);
  // Sets the record's type and text for value; the result is true when they
  // changed (and then the record got a new version stamp).
  errors::Result<bool> setValue(dbmodel::Setting& record, const variant::Variant& value,
                                bool allowAsFile);
  // Stored names of the entries of one owner.
  errors::Result<std::vector<std::string>> namesOf(int64_t foreignID);
  // Moves every setting of one owner to another (read, delete, save).
  errors::Error moveSettings(int64_t fromForeign, int64_t resultOld, int64_t contestOld,
                             int64_t resultNew, int64_t contestNew);

  std::shared_ptr<const specialCache> getSpecialCache();
  void maybeClearSpecialCache(std::string_view name);

  std::unique_ptr<SettingsMap> map_;                  // the settings by key
  std::shared_ptr<database::Connection> db_;          // the event file
  std::shared_ptr<gen::LogAugmentor> la_;             // adds the event ID to log lines and errors
  std::shared_ptr<const specialCache> specialCache_;  // derived values; none until first use
  mutable helpers::RWLock specialCacheMux_;           // guards the specialCache_ pointer
  mutable std::mutex eventIDMux_;                     // guards eventID_
  std::string eventID_;                               // the value of "FileGUID"
};

// Builds the table object and reads the event identifier ("FileGUID") from the
// event file into it and into the log augmentor. A missing "FileGUID" leaves
// the identifier empty; any other failure of the read is returned.
errors::Result<std::shared_ptr<Settings>> NewSettings(std::shared_ptr<database::Connection> db,
                                                      std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::settings
