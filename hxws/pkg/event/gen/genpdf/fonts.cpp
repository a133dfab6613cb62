#include "hxws/pkg/event/gen/genpdf/fonts.h"

#include <fcntl.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include "lib/helpers/dofrequently/dofrequently.h"
#include "lib/helpers/filepath.h"
#include "lib/helpers/general/general.h"
#include "lib/helpers/rwlock.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "lib/json/codec.h"
#include "lib/log/log.h"
#include "pdfcraft/pdf/composite_font.h"

namespace omnix::genpdf {

namespace fs = std::filesystem;

namespace {

// The list file's form of an entry.
struct fontRecord {
  std::string FileName;  // the font file's path
  std::string ListName;  // the name font lists show
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("FileName", &fontRecord::FileName),
                      json::Field("ListName", &fontRecord::ListName)};
  }
};

// The list file's form of the table.
struct fontData {
  std::map<std::string, fontRecord> Fonts;         // font name to entry
  std::vector<std::string> FilesParsed;            // file names taken up, in order
  std::map<std::string, std::string> BestMatches;  // request to path; "" when nothing matched
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Fonts", &fontData::Fonts),
                      json::Field("FilesParsed", &fontData::FilesParsed),
                      json::Field("BestMatches", &fontData::BestMatches)};
  }
};

errors::Result<std::string> plainRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, helpers::NewSysError("open", path, errno)};
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return {{}, helpers::NewSysError("read", path, e)};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(out), nullptr};
}

// Writes bytes to path as a file of the program's user alone: first into a
// temporary file beside it, then renamed (or, with noReplace, linked, so that
// an existing file is never replaced), so nobody ever reads half a file.
errors::Error writePrivate(const std::string& path, std::string_view bytes, bool noReplace) {
  fs::path p(path);
  std::string tmpl = (p.parent_path() / ("." + p.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return helpers::NewSysError("open", tmpl, errno);
  std::string tmp(name.data());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return helpers::NewSysError("write", tmp, e);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return helpers::NewSysError("write", tmp, e);
  }
  int rc = noReplace ? ::link(tmp.c_str(), path.c_str()) : ::rename(tmp.c_str(), path.c_str());
  int e = errno;
  ::unlink(tmp.c_str());  // after link the name is left over; after rename it is gone
  if (rc != 0) return helpers::NewSysError(noReplace ? "link" : "rename", path, e);
  return nullptr;
}

// One name record's text in UTF-8: UTF-16BE on the Unicode and Windows
// platforms, single bytes (ASCII kept, the rest replaced) on the Macintosh one.
std::string decodeName(const FT_SfntName& n) {
  std::string out;
  if (n.platform_id == TT_PLATFORM_MACINTOSH) {
    for (FT_UInt i = 0; i < n.string_len; ++i) {
      unsigned char c = n.string[i];
      helpers::utf8::AppendRune(out, c < 0x80 ? c : helpers::utf8::kRuneError);
    }
    return out;
  }
  for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) {
    char32_t u = static_cast<char32_t>(n.string[i] << 8 | n.string[i + 1]);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < n.string_len) {
      char32_t lo = static_cast<char32_t>(n.string[i + 2] << 8 | n.string[i + 3]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    helpers::utf8::AppendRune(out, u);
  }
  return out;
}

// How well a name record serves: Windows English first, then any Windows or
// Unicode record, then Macintosh Roman; 0 for records that cannot be read.
int nameRank(const FT_SfntName& n) {
  switch (n.platform_id) {
    case TT_PLATFORM_MICROSOFT:
      if (n.encoding_id != TT_MS_ID_UNICODE_CS && n.encoding_id != TT_MS_ID_SYMBOL_CS &&
          n.encoding_id != TT_MS_ID_UCS_4) {
        return 0;
      }
      return n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
    case TT_PLATFORM_APPLE_UNICODE:
      return 2;
    case TT_PLATFORM_MACINTOSH:
      return n.encoding_id == TT_MAC_ID_ROMAN ? 1 : 0;
    default:
      return 0;
  }
}

// Reads the naming table with FreeType; none when the bytes are no
// TrueType or OpenType font.
std::optional<FontNames> parseNames(std::string_view data) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  FT_Face face = nullptr;
  std::optional<FontNames> out;
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()),
                         static_cast<FT_Long>(data.size()), 0, &face) == 0) {
    if (FT_IS_SFNT(face)) {
      out.emplace();
      int ranks[4] = {0, 0, 0, 0};
      FT_UInt count = FT_Get_Sfnt_Name_Count(face);
      for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
        int slot;
        std::string* target;
        switch (n.name_id) {
          case TT_NAME_ID_FULL_NAME:
            slot = 0, target = &out->full;
            break;
          case TT_NAME_ID_MAC_FULL_NAME:
            slot = 1, target = &out->compatible;
            break;
          case TT_NAME_ID_FONT_FAMILY:
            slot = 2, target = &out->family;
            break;
          case TT_NAME_ID_FONT_SUBFAMILY:
            slot = 3, target = &out->subFamily;
            break;
          default:
            continue;
        }
        int rank = nameRank(n);
        if (rank > ranks[slot]) {
          ranks[slot] = rank;
          *target = decodeName(n);
        }
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

}  // namespace

std::optional<FontNames> ReadFontNames(std::string_view data) {
  if (auto names = parseNames(data)) return names;
  auto [parsed, err] = pdfcraft::pdf::ParseFont(std::string(data), true);
  if (err) return std::nullopt;
  FontNames names;
  names.family = parsed->familyName;
  return names;
}

namespace {

// The extension as the registry compares it, in lower case.
std::string lowerExt(std::string_view name) {
  size_t dot = name.find_last_of("./\\");
  if (dot == std::string_view::npos || name[dot] != '.') return "";
  return helpers::ToLower(name.substr(dot));
}

std::string homeDir() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string defaultCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base =
      xdg && xdg[0] == '/' ? std::string(xdg) : helpers::JoinPath(homeDir(), ".cache");
  return helpers::JoinPath(base, "omnix/fonts");
}

// Makes the folder private to the program's user: created with mode 0700,
// refused when it is no real folder or another user owns it, narrowed to 0700
// when it is wider.
errors::Error preparePrivateDir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(fs::path(dir).parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return helpers::NewSysError("mkdir", dir, errno);
  }
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return helpers::NewSysError("stat", dir, errno);
  if (!S_ISDIR(st.st_mode)) return errors::New("font cache " + dir + " is no folder");
  if (st.st_uid != ::geteuid())
    return errors::New("font cache " + dir + " belongs to another user");
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    return helpers::NewSysError("chmod", dir, errno);
  }
  return nullptr;
}

// The Liberation face that stands in for a font name, as "LiberationSans-Bold";
// empty when the name is none of the three families with a known style.
std::string liberationFace(std::string_view index) {
  static constexpr std::pair<std::string_view, std::string_view> kFamilies[] = {
      {"arial", "LiberationSans"},
      {"timesnewroman", "LiberationSerif"},
      {"couriernew", "LiberationMono"}};
  static constexpr std::pair<std::string_view, std::string_view> kStyles[] = {
      {"", "Regular"},       {"regular", "Regular"},       {"bold", "Bold"},
      {"italic", "Italic"},  {"bolditalic", "BoldItalic"}, {"italicbold", "BoldItalic"},
      {"oblique", "Italic"}, {"boldoblique", "BoldItalic"}};
  std::string n = NormalizeFontName(index);
  for (const auto& [family, face] : kFamilies) {
    if (!n.starts_with(family)) continue;
    std::string_view rest = std::string_view(n).substr(family.size());
    for (const auto& [style, suffix] : kStyles) {
      if (rest == style) return std::string(face) + "-" + std::string(suffix);
    }
  }
  return "";
}

}  // namespace

std::string NormalizeFontName(std::string_view name) {
  std::string lower = helpers::ToLower(name);
  std::string out;
  out.reserve(lower.size());
  for (size_t i = 0; i < lower.size(); ++i) {
    char c = lower[i];
    if (c == ' ' || c == '-') continue;
    out.push_back(c);
  }
  // "light" is read as "lt" only once blanks and hyphens are gone, so that
  // "Extra Light" and "ExtraLt" meet.
  std::string res;
  res.reserve(out.size());
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 5, "light") == 0) {
      res += "lt";
      i += 5;
    } else {
      res.push_back(out[i++]);
    }
  }
  return res;
}

struct FontRegistry::State {
  Options opts;                                 // folders and readers
  mutable helpers::RWLock mux;                  // guards fonts, filesParsed, bestMatches
  std::unordered_map<std::string, Font> fonts;  // font name to entry
  std::vector<std::string> filesParsed;         // file names taken up, in order
  std::unordered_map<std::string, std::string> bestMatches;  // request to path, "" for none
  std::string fontDir;       // the font directory; empty in desktop mode; set once
  std::string listFile;      // the list file's path in server mode
  std::string cacheDir;      // the local cache folder
  bool cacheUsable = false;  // the cache folder is private and may be used; set once
  bool online = false;       // server mode; set once, before any task starts
  std::shared_ptr<dofrequently::DoFrequently> periodic;  // the periodic scan
  std::mutex tasksMux;                                   // guards tasks
  std::condition_variable tasksDone;                     // signalled when a task ends
  int tasks = 0;                                         // scan tasks running
};

FontRegistry::FontRegistry(Options opts) : s_(std::make_unique<State>()) {
  s_->opts = std::move(opts);
  if (!s_->opts.readFile) s_->opts.readFile = plainRead;
  if (s_->opts.liberationDir.empty()) {
    s_->opts.liberationDir = "/usr/share/fonts/truetype/liberation2";
  }
  if (s_->opts.desktopFolders.empty()) {
    s_->opts.desktopFolders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    std::string home = homeDir();
    if (!home.empty())
      s_->opts.desktopFolders.push_back(helpers::JoinPath(home, ".local/share/fonts"));
  }
  if (!s_->opts.scanDesktop) return;
  // Fonts on Linux sit in sub-folders of the font folders; each folder is
  // scanned as one directory, in path order, so the first file of a name wins.
  for (const auto& root : s_->opts.desktopFolders) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    std::vector<std::string> dirs{root};
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      std::error_code dec;
      if (it->is_directory(dec) && !it->is_symlink(dec)) dirs.push_back(it->path().string());
    }
    if (ec) {
      log::Warn().Err(helpers::NewSysError("readdir", root, ec.value()),
                      "error reading fonts from " + root);
    }
    std::sort(dirs.begin() + 1, dirs.end());
    for (const auto& dir : dirs) {
      auto [added, err] = readFontDir(dir);
      if (err) log::Warn().Err(err, "error reading fonts from " + dir);
    }
  }
}

FontRegistry::~FontRegistry() {
  if (s_->periodic) s_->periodic->ShutDown(true);
  std::unique_lock lock(s_->tasksMux);
  s_->tasksDone.wait(lock, [this] { return s_->tasks == 0; });
}

namespace {

// Runs fn on a thread of its own, counted so that the registry can wait for it.
template <class State, class Fn>
void startTask(State& s, Fn fn) {
  {
    std::lock_guard lock(s.tasksMux);
    ++s.tasks;
  }
  std::thread([&s, fn = std::move(fn)] {
    fn();
    // Signalled under the lock: the registry may be gone once it sees zero.
    std::lock_guard lock(s.tasksMux);
    --s.tasks;
    s.tasksDone.notify_all();
  }).detach();
}

}  // namespace

void FontRegistry::StartOnline(const std::string& dir, const std::string& instance) {
  s_->fontDir = dir;
  s_->listFile = helpers::JoinPath(dir, "fonts-" + instance + ".json");
  s_->cacheDir = s_->opts.cacheDir.empty() ? defaultCacheDir() : s_->opts.cacheDir;
  if (auto err = preparePrivateDir(s_->cacheDir)) {
    log::Error().Err(err, "font cache not used, fonts are read from " + dir);
  } else {
    s_->cacheUsable = true;
  }
  s_->online = true;
  if (auto err = restore(s_->listFile)) log::Error().Err(err, "error restoring fonts");
  std::string listFile = s_->listFile;
  startTask(*s_, [this, listFile] { scanAndPersist(listFile); });
  s_->periodic = dofrequently::NewDoFrequently([this, listFile] { scanAndPersist(listFile); },
                                               s_->opts.scanInterval);
}

errors::Result<bool> FontRegistry::readFontDir(const std::string& dir) {
  std::error_code ec;
  (void)fs::status(dir, ec);
  if (ec) return {false, nullptr};
  struct entry {
    std::string name;  // file name
    bool dir;          // a folder
  };
  std::vector<entry> entries;
  fs::directory_iterator it(dir, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    entries.push_back({it->path().filename().string(), it->is_directory(dec)});
  }
  if (ec) return {false, helpers::NewSysError("readdir", dir, ec.value())};
  std::sort(entries.begin(), entries.end(),
            [](const entry& a, const entry& b) { return a.name < b.name; });

  std::unordered_set<std::string> parsed;
  {
    std::shared_lock lock(s_->mux);
    parsed.insert(s_->filesParsed.begin(), s_->filesParsed.end());
  }
  bool added = false;
  for (std::string_view ext : {".otf", ".ttf"}) {
    for (const auto& e : entries) {
      if (e.dir || lowerExt(e.name) != ext || parsed.contains(e.name)) continue;
      {
        // Taken up before it is read: a file that cannot be read or parsed
        // is not tried again.
        std::lock_guard lock(s_->mux);
        s_->filesParsed.push_back(e.name);
      }
      std::string path = helpers::JoinPath(dir, e.name);
      auto [data, err] = s_->opts.readFile(path);
      if (err) continue;
      auto names = ReadFontNames(data);
      if (!names) continue;
      addFont(names->full, names->compatible, names->family, names->subFamily, path);
      added = true;
    }
  }
  if (added) {
    // A name that found nothing before may find one of the new fonts.
    std::lock_guard lock(s_->mux);
    std::erase_if(s_->bestMatches, [](const auto& kv) { return kv.second.empty(); });
  }
  return {added, nullptr};
}

void FontRegistry::addFont(const std::string& name, const std::string& compatibleName,
                           const std::string& fam, const std::string& subFam,
                           const std::string& fn) {
  Font f{fn, compatibleName.empty() ? name : compatibleName};
  std::string familyKey = subFam.empty() ? fam : fam + " " + subFam;
  std::lock_guard lock(s_->mux);
  for (const std::string* key : {&name, &compatibleName, &std::as_const(familyKey)}) {
    if (!key->empty()) s_->fonts[*key] = f;
  }
}

errors::Result<std::string> FontRegistry::getFontFileName(const std::string& index) const {
  auto notFound = [&index] {
    return errors::New("font " + index + " not found", errors::ErrNo(404));
  };
  // A stand-in only where nothing of the name is installed.
  auto fallback = [&]() -> errors::Result<std::string> {
    std::string face = liberationFace(index);
    if (!face.empty()) {
      std::string path = helpers::JoinPath(s_->opts.liberationDir, face + ".ttf");
      std::error_code ec;
      if (fs::is_regular_file(path, ec)) return {path, nullptr};
    }
    return {{}, notFound()};
  };
  {
    std::shared_lock lock(s_->mux);
    if (auto it = s_->fonts.find(index); it != s_->fonts.end())
      return {it->second.FileName, nullptr};
    if (auto it = s_->bestMatches.find(index); it != s_->bestMatches.end()) {
      if (!it->second.empty()) return {it->second, nullptr};
      lock.unlock();
      return fallback();
    }
  }
  std::string want = NormalizeFontName(index);
  std::string found, bestNorm, bestKey;
  bool have = false;
  {
    std::shared_lock lock(s_->mux);
    for (const auto& [key, font] : s_->fonts) {
      std::string norm = NormalizeFontName(key);
      if (!norm.starts_with(want)) continue;
      // Equally short keys are decided by the smaller, so that the answer
      // does not hang on the table's order.
      if (!have || norm.size() < bestNorm.size() ||
          (norm.size() == bestNorm.size() &&
           (norm < bestNorm || (norm == bestNorm && key < bestKey)))) {
        have = true;
        bestNorm = std::move(norm);
        bestKey = key;
        found = font.FileName;
      }
    }
  }
  {
    std::lock_guard lock(s_->mux);
    s_->bestMatches[index] = found;
  }
  if (found.empty()) return fallback();
  return {found, nullptr};
}

errors::Result<std::vector<std::string>> FontRegistry::FontList() const {
  std::vector<std::string> names;
  {
    std::shared_lock lock(s_->mux);
    std::unordered_set<std::string> seen;
    for (const auto& [key, font] : s_->fonts) {
      if (seen.insert(font.ListName).second) names.push_back(font.ListName);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(
      icu::Collator::createInstance(icu::Locale::getGerman(), status));
  if (U_FAILURE(status) || !coll) {
    std::sort(names.begin(), names.end());
    return {std::move(names), nullptr};
  }
  coll->setStrength(icu::Collator::SECONDARY);  // letter case ignored
  std::vector<std::pair<icu::UnicodeString, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& n : names) keyed.emplace_back(icu::UnicodeString::fromUTF8(n), std::move(n));
  std::sort(keyed.begin(), keyed.end(), [&coll](const auto& a, const auto& b) {
    UErrorCode st = U_ZERO_ERROR;
    UCollationResult r = coll->compare(a.first, b.first, st);
    if (r != UCOL_EQUAL) return r == UCOL_LESS;
    return a.second < b.second;  // names alike but for case: a fixed order
  });
  names.clear();
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return {std::move(names), nullptr};
}

errors::Result<std::string> FontRegistry::GetFontFile(const std::string& fontname) const {
  auto [path, err] = getFontFileName(fontname);
  if (err) return {{}, err};
  if (s_->online) return readWithLocalCache(path);
  return plainRead(path);
}

errors::Error FontRegistry::AddFontFile(const std::string& filename, std::string_view bts) {
  if (s_->fontDir.empty()) return errors::New("no fontdir", errors::ErrNo(422));
  // Only a plain file name: anything that could lead out of the font
  // directory is refused.
  if (filename.empty() || filename.find("..") != std::string::npos ||
      filename.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return errors::New("name not allowed", errors::ErrNo(400));
  }
  std::string lower = helpers::ToLower(filename);
  if (!lower.ends_with(".ttf") && !lower.ends_with(".otf")) {
    return errors::New("file extension needs to be .ttf or .otf", errors::ErrNo(400));
  }
  std::string path = helpers::JoinPath(s_->fontDir, filename);
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    return errors::New("file already existing", errors::ErrNo(400));
  }
  if (!ReadFontNames(bts)) return errors::New("could not parse file", errors::ErrNo(400));
  if (auto err = writePrivate(path, bts, true)) {
    if (errors::Is(err, helpers::ErrExist())) {
      return errors::New("file already existing", errors::ErrNo(400));
    }
    return err;
  }
  std::string dir = s_->fontDir;
  startTask(*s_, [this, dir] {
    auto [added, err] = readFontDir(dir);
    if (err) log::Warn().Err(err, "error reading fonts in " + dir);
  });
  return nullptr;
}

errors::Result<std::string> FontRegistry::readWithLocalCache(const std::string& filename) const {
  std::string cacheFile;
  if (s_->cacheUsable) {
    cacheFile = localCacheFile(filename);
    auto cached = plainRead(cacheFile);
    if (!cached.err) return cached;
  }
  auto [data, err] = plainRead(filename);
  if (err) return {{}, err};
  if (!cacheFile.empty()) writePrivate(cacheFile, data, false);  // a failure costs only speed
  return {std::move(data), nullptr};
}

std::string FontRegistry::localCacheFile(const std::string& filename) const {
  std::string dir = s_->cacheDir.empty()
                        ? (s_->opts.cacheDir.empty() ? defaultCacheDir() : s_->opts.cacheDir)
                        : s_->cacheDir;
  return helpers::JoinPath(dir, helpers::GetMD5Hash(filename));
}

void FontRegistry::scanAndPersist(const std::string& persistFilename) {
  auto [added, err] = readFontDir(s_->fontDir);
  if (err) log::Warn().Err(err, "error reading fonts in " + s_->fontDir);
  if (!added) return;
  if (auto perr = persist(persistFilename)) log::Error().Err(perr, "error writing font list");
}

errors::Error FontRegistry::persist(const std::string& filename) const {
  fontData data;
  {
    std::shared_lock lock(s_->mux);
    for (const auto& [key, f] : s_->fonts) data.Fonts[key] = {f.FileName, f.ListName};
    data.FilesParsed = s_->filesParsed;
    data.BestMatches.insert(s_->bestMatches.begin(), s_->bestMatches.end());
  }
  auto [text, err] = json::Marshal(data);
  if (err) return err;
  return writePrivate(filename, text, false);
}

errors::Error FontRegistry::restore(const std::string& filename) {
  auto [text, err] = plainRead(filename);
  if (err) return err;
  fontData data;
  if (auto uerr = json::Unmarshal(text, data)) return uerr;
  std::unordered_map<std::string, Font> fonts;
  for (auto& [key, f] : data.Fonts) fonts[key] = {std::move(f.FileName), std::move(f.ListName)};
  std::unordered_map<std::string, std::string> best(data.BestMatches.begin(),
                                                    data.BestMatches.end());
  std::lock_guard lock(s_->mux);
  s_->fonts = std::move(fonts);
  s_->filesParsed = std::move(data.FilesParsed);
  s_->bestMatches = std::move(best);
  return nullptr;
}

std::optional<Font> FontRegistry::Lookup(const std::string& key) const {
  std::shared_lock lock(s_->mux);
  auto it = s_->fonts.find(key);
  if (it == s_->fonts.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FontRegistry::FilesParsed() const {
  std::shared_lock lock(s_->mux);
  return s_->filesParsed;
}

FontRegistry& Registry() {
  // Never destroyed: scans may still run while the process ends.
  static FontRegistry* registry = new FontRegistry();
  return *registry;
}

void StartOnline(const std::string& dir, const std::string& instance) {
  Registry().StartOnline(dir, instance);
}
errors::Result<std::vector<std::string>> FontList() { return Registry().FontList(); }
errors::Result<std::string> GetFontFile(const std::string& fontname) {
  return Registry().GetFontFile(fontname);
}
errors::Error AddFontFile(const std::string& filename, std::string_view bts) {
  return Registry().AddFontFile(filename, bts);
}
errors::Result<std::string> getFontFileName(const std::string& index) {
  return Registry().getFontFileName(index);
}

}  // namespace omnix::genpdf
