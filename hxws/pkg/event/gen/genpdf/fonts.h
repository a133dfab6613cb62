// The font registry: the one table of the TrueType and OpenType fonts that PDF
// output may use. It turns font names as layouts write them ("DejaVu Sans
// Bold") into font files, gives the page designer its font list and the bytes
// of a font, and takes uploaded font files.
//
// Two modes:
//   - Desktop (the default): the machine's font folders are scanned once
//     (/usr/share/fonts, /usr/local/share/fonts, ~/.local/share/fonts, each
//     sub-folder on its own, in path order). No uploads, no list file.
//   - Server, after StartOnline(dir, instance): the fonts of one directory,
//     kept in the list file "fonts-<instance>.json" there so that a start reads
//     only files it has not seen, scanned again every 300 s after the last scan
//     ended and after each upload; font bytes are read through a private local
//     copy, since the directory may lie on slow shared storage.
//
// Resolution of a name: an exact (case-sensitive) key of the table; else the
// remembered answer of an earlier approximate search; else the approximate
// search itself (letter case, blanks and "-" ignored, "light" read as "lt":
// the shortest key beginning with the request, equally short ones decided by
// the smaller, so the answer is fixed), remembered. A name found nowhere that
// is "Arial", "Times New Roman" or "Courier New" (with " Bold", " Italic" or
// " Bold Italic") falls back to the metric-compatible Liberation Sans, Serif
// or Mono; stored layouts keep the names they hold. Remembered failures are
// dropped whenever a scan adds fonts, so an upload can mend them; remembered
// matches stay.
//
// Every member function may be called from any thread at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::genpdf {

// Reads a whole file by path.
using FileReader = std::function<errors::Result<std::string>(const std::string& path)>;

// Where a registry looks; the defaults are the machine's.
struct Options {
  // Desktop mode's folders, each scanned with its sub-folders; empty: the
  // machine's font folders.
  std::vector<std::string> desktopFolders;
  bool scanDesktop = true;  // scan the desktop folders at construction
  // The folder of the local copies of font files in server mode; empty: the
  // folder "omnix/fonts" in the user's cache folder.
  std::string cacheDir;
  // The folder of the Liberation fonts that stand in for Arial, Times New
  // Roman and Courier New; empty: Debian's folder of fonts-liberation2.
  std::string liberationDir;
  std::chrono::nanoseconds scanInterval = std::chrono::seconds(300);  // pause between scans
  FileReader readFile;  // reads font files while scanning; empty: a plain file read
};

// One entry of the table.
struct Font {
  std::string FileName;  // the font file's path: the scanned directory joined with the file name
  std::string ListName;  // the name under which font lists show the font
  bool operator==(const Font&) const = default;
};

class FontRegistry {
 public:
  explicit FontRegistry(Options opts = {});
  // Stops the periodic scan and waits for every scan task.
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  // Switches to server mode: restores the list file of the instance, scans
  // the directory on a task of its own at once and then periodically. Call
  // once, before requests are served.
  void StartOnline(const std::string& dir, const std::string& instance);

  // The distinct list names of the table, sorted by the German collator with
  // letter case ignored.
  errors::Result<std::vector<std::string>> FontList() const;
  // The bytes of the font file of a name.
  errors::Result<std::string> GetFontFile(const std::string& fontname) const;
  // Stores an uploaded font file in the font directory (server mode only) and
  // scans the directory on a task of its own. Only a plain file name ending in
  // ".ttf" or ".otf" (any case) is taken; an existing file is never replaced.
  errors::Error AddFontFile(const std::string& filename, std::string_view bts);
  // The font file of a requested font name; 404 "font <name> not found".
  errors::Result<std::string> getFontFileName(const std::string& index) const;

  // Scans one directory (its files only); answers whether a font was added.
  // A missing directory adds nothing.
  errors::Result<bool> readFontDir(const std::string& dir);
  // Registers the names of one font file: under its full name, its
  // compatible full name and its family with subfamily, each when not empty.
  void addFont(const std::string& name, const std::string& compatibleName, const std::string& fam,
               const std::string& subFam, const std::string& fn);
  // Scans the font directory and writes the list file when a font was added.
  void scanAndPersist(const std::string& persistFilename);
  // Writes the list file (private, through a temporary file).
  errors::Error persist(const std::string& filename) const;
  // Reads the list file and makes it the table.
  errors::Error restore(const std::string& filename);
  // The server-mode reader of font bytes: the local copy, made on first use.
  errors::Result<std::string> readWithLocalCache(const std::string& filename) const;
  // The local cache file of a font file's path.
  std::string localCacheFile(const std::string& filename) const;

  // The table entry under a key, for inspection.
  std::optional<Font> Lookup(const std::string& key) const;
  // The file names a scan has taken up, in the order taken.
  std::vector<std::string> FilesParsed() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The process-wide registry, in desktop mode until StartOnline; made (and the
// machine's folders scanned) on first use.
FontRegistry& Registry();

// The registry functions of the process-wide registry.
void StartOnline(const std::string& dir, const std::string& instance);
errors::Result<std::vector<std::string>> FontList();
errors::Result<std::string> GetFontFile(const std::string& fontname);
errors::Error AddFontFile(const std::string& filename, std::string_view bts);
errors::Result<std::string> getFontFileName(const std::string& index);

// The names a font file's naming table gives; empty where it has none.
struct FontNames {
  std::string full;        // the full name (name ID 4)
  std::string compatible;  // the compatible full name (name ID 18)
  std::string family;      // the family (name ID 1)
  std::string subFamily;   // the subfamily, the style (name ID 2)
};

// Reads the names of a TrueType or OpenType font file with FreeType; when
// FreeType does not take it, the family that the PDF library's TrueType
// parser reads. None when neither takes the bytes.
std::optional<FontNames> ReadFontNames(std::string_view data);

// The lookup form of a font name: lower case, no blanks and no "-", every
// "light" written "lt".
std::string NormalizeFontName(std::string_view name);

}  // namespace omnix::genpdf
