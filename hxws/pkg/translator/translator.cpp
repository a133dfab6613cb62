#include "hxws/pkg/translator/translator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "hxws/pkg/event/registrations/htmlsanitize/htmlsanitize.h"
#include "lib/helpers/filepath.h"
#include "lib/helpers/resources/resources.h"
#include "lib/helpers/rwlock.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"

namespace omnix::translator {

namespace {

using Clock = std::chrono::system_clock;

// A line longer than this ends the reading of a translation file.
constexpr size_t kMaxLineLength = 64 * 1024;
// How often the watcher looks for changed files.
constexpr auto kWatchInterval = std::chrono::seconds(5);
// A translated static copy younger than this is served without checking its
// language.
constexpr auto kFreshCopy = std::chrono::seconds(10);
// Permission bits of translation files and translated copies (folders get
// search bits from the resource files).
constexpr mode_t kFilePerm = 0644;

constexpr std::string_view kFieldsPrefix = "GEN_FIELDS_";
constexpr std::string_view kFieldsBackPrefix = "GEN_FIELDSBACK_";

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (;;) {
    const size_t i = s.find(sep, from);
    if (i == std::string_view::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    out.push_back(s.substr(from, i - from));
    from = i + 1;
  }
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t i = s.find(from, pos);
    if (i == std::string::npos) break;
    out.append(s, pos, i - pos);
    out += to;
    pos = i + from.size();
  }
  if (pos == 0) return;
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

std::string EscapeValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reads an escaped value from left to right, so that an escaped backslash
// followed by "t" or "n" stays a backslash and a letter.
std::string UnescapeValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[i + 1];
      if (n == 't' || n == 'n' || n == '\\') {
        out += n == 't' ? "\t" : n == 'n' ? "\r\n" : "\\";
        ++i;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

std::string FormatTimeStamp(Clock::time_point t) {
  const std::time_t tt = Clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[80];  // room for any int the fields could hold
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The time stamp of a line; the zero time when it does not read.
Clock::time_point ParseTimeStamp(std::string_view s) {
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':') {
    return {};
  }
  int v[6];
  const size_t at[6] = {0, 5, 8, 11, 14, 17};
  const size_t len[6] = {4, 2, 2, 2, 2, 2};
  for (int k = 0; k < 6; ++k) {
    v[k] = 0;
    for (size_t i = 0; i < len[k]; ++i) {
      const char c = s[at[k] + i];
      if (c < '0' || c > '9') return {};
      v[k] = v[k] * 10 + (c - '0');
    }
  }
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59) {
    return {};
  }
  std::tm tm{};
  tm.tm_year = v[0] - 1900;
  tm.tm_mon = v[1] - 1;
  tm.tm_mday = v[2];
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  return Clock::from_time_t(timegm(&tm));
}

errors::Result<TranslationItem> ParseLine(std::string_view line) {
  const std::vector<std::string_view> f = Split(line, '\t');
  if (f.size() < 4) return {{}, errors::New("invalid line in translation file")};
  TranslationItem item;
  item.TimeStamp = ParseTimeStamp(f[0]);
  item.User = std::string(f[1]);
  item.Key = helpers::ToUpper(f[2]);
  item.Value = UnescapeValue(f[3]);
  return {std::move(item), nullptr};
}

// Calls fn for every non-empty line of the file's bytes, up to the first
// line that is too long.
template <class Fn>
void ForEachLine(std::string_view data, Fn fn) {
  size_t from = 0;
  while (from < data.size()) {
    size_t end = data.find('\n', from);
    const size_t next = end == std::string_view::npos ? data.size() : end + 1;
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(from, end - from);
    if (line.size() > kMaxLineLength) return;
    if (!line.empty() && line.back() == '\r' && end < data.size()) line.remove_suffix(1);
    if (!line.empty()) fn(line);
    from = next;
  }
}

errors::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, helpers::NewSysError("open", path, errno)};
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {{}, helpers::NewSysError("read", path, EIO)};
  return {std::move(data), nullptr};
}

errors::Result<Clock::time_point> ModTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {{}, helpers::NewSysError("stat", path, errno)};
  return {
      Clock::time_point(std::chrono::duration_cast<Clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec))),
      nullptr};
}

std::string HTMLEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The inside of a JavaScript string literal in either quotes. Besides the
// quotes and line ends, "<" is escaped so that an item cannot end the
// surrounding script element.
std::string JSEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '\'':
        out += "\\'";
        break;
      case '"':
        out += "\\\"";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') {
          out += "\\n";
          ++i;
        } else {
          out += "\\r";
        }
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool ContainsLineBreakOrTab(std::string_view s) {
  return s.find_first_of("\t\r\n") != std::string_view::npos;
}

}  // namespace

// ---- Translation ------------------------------------------------------------

Translation CreateTranslation(std::string dir, std::string dataPath, std::string lang) {
  Translation t;
  t.dir = std::move(dir);
  t.dataPath = std::move(dataPath);
  t.lang = std::move(lang);
  return t;
}

const std::string* Translation::find(const std::string& upperKey) const {
  auto it = items.find(upperKey);
  if (it == items.end() || it->second.empty()) return nullptr;
  return &it->second;
}

std::string Translation::GetItem(std::string_view name) const {
  auto it = items.find(helpers::ToUpper(name));
  return it == items.end() ? std::string() : it->second;
}

std::string Translation::getFileName(std::string_view part) const {
  std::string folder =
      dataPath.empty() || part == "de" || part == "en" ? dir : dataPath + "/Translations";
  return folder + "/" + std::string(part) + ".translation";
}

errors::Error Translation::loadLangFile(const std::string& part, bool isBaseLang) {
  const std::string path = getFileName(part);
  auto [mod, serr] = ModTime(path);
  if (serr) return serr;
  if (mod > lastModified) lastModified = mod;
  auto [data, err] = ReadFile(path);
  if (err) return errors::Wrap(err);
  ForEachLine(data, [&](std::string_view line) {
    auto [item, perr] = ParseLine(line);
    if (perr) {
      log::Warn().String("line", line).String("lang", part).Msg(errors::Text(perr));
      return;
    }
    if (isBaseLang || items.contains(item.Key)) items[item.Key] = std::move(item.Value);
  });
  return nullptr;
}

void Translation::loadLanguage() {
  lastModified = {};
  const std::vector<std::string_view> parts = Split(lang, '-');
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string part(parts[i]);
    if (auto err = loadLangFile(part, i == 0)) {
      log::Debug().String("lang", part).Err(err, "error loading language file");
    }
  }
  addBackTranslations();
}

Translation TranslationWithItems(std::string lang,
                                 std::unordered_map<std::string, std::string> items) {
  Translation t = CreateTranslation("", "", std::move(lang));
  t.items = std::move(items);
  t.addBackTranslations();
  return t;
}

void Translation::addBackTranslations() {
  // Back-translation entries: a field name in the language gives the English
  // one. Texts of sub-items (GEN_FIELDS_CONTESTNAME under the exception
  // GEN_FIELDS_CONTEST) are no field names of their own.
  static constexpr std::string_view kExceptions[] = {
      "GEN_FIELDS_CONTEST",   "GEN_FIELDS_VOUCHER",   "GEN_FIELDS_AGEGROUP", "GEN_FIELDS_AGEGROUP1",
      "GEN_FIELDS_AGEGROUP2", "GEN_FIELDS_AGEGROUP3", "GEN_FIELDS_EVENT"};
  std::vector<std::pair<std::string, std::string>> back;
  for (const auto& [key, text] : items) {
    if (!key.starts_with(kFieldsPrefix) || text.empty()) continue;
    if (key == "GEN_FIELDS_TIMETEXT") continue;
    const bool isException =
        std::find(std::begin(kExceptions), std::end(kExceptions), key) != std::end(kExceptions);
    bool skip = false;
    if (!isException) {
      for (std::string_view ex : kExceptions) {
        if (key.starts_with(ex) && key.find('.', ex.size()) == std::string::npos) {
          skip = true;
          break;
        }
      }
    }
    if (skip) continue;
    back.emplace_back(
        std::string(kFieldsBackPrefix) + helpers::ToUpper(helpers::RemoveAccents(text)),
        key.substr(kFieldsPrefix.size()));
  }
  // The map's order is not the file's; sorting makes the winner of two equal
  // texts the same on every load.
  std::sort(back.begin(), back.end());
  for (auto& [k, v] : back) items[k] = std::move(v);
  maxKeyLen = 0;
  for (const auto& [k, v] : items) maxKeyLen = std::max(maxKeyLen, k.size());
}

errors::Result<std::vector<TranslationItem>> Translation::GetTranslationFile() const {
  std::vector<TranslationItem> out;
  auto [data, err] = ReadFile(getFileName(lang));
  if (err) return {std::move(out), nullptr};
  ForEachLine(data, [&](std::string_view line) {
    auto [item, perr] = ParseLine(line);
    if (!perr) out.push_back(std::move(item));
  });
  return {std::move(out), nullptr};
}

errors::Error Translation::AddTranslationItem(const TranslationItem& item) const {
  if (ContainsLineBreakOrTab(item.Key) || ContainsLineBreakOrTab(item.User)) {
    return errors::New("a translation key or user must not hold a TAB or a line break",
                       errors::ErrNo(400));
  }
  const std::string path = getFileName(lang);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFilePerm);
  if (fd < 0) return errors::Wrap(helpers::NewSysError("open", path, errno));
  const std::string line = FormatTimeStamp(item.TimeStamp) + "\t" + item.User + "\t" + item.Key +
                           "\t" + EscapeValue(item.Value) + "\r\n";
  errors::Error err;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errors::Wrap(helpers::NewSysError("write", path, errno));
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && !err) err = errors::Wrap(helpers::NewSysError("close", path, errno));
  return err;
}

std::string Translation::ReplaceLangItems(std::string_view text) const {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t start = text.find("[lang", pos);
    if (start == std::string_view::npos) break;
    const size_t close = text.find(']', start + 5);
    if (close == std::string_view::npos) break;
    if (close == start + 5) {
      // "[lang]" is no tag.
      out.append(text, pos, close + 1 - pos);
      pos = close + 1;
      continue;
    }
    out.append(text, pos, start - pos);
    const char form = text[start + 5];
    const bool special = form == '2' || form == '3' || form == 'q';
    const size_t keyStart = std::min(close, start + (special ? 7 : 6));
    const std::string value = GetItem(text.substr(keyStart, close - keyStart));
    switch (form) {
      case '2': {
        auto [clean, err] = htmlsanitize::SanitizeUGC(value, {}, "");
        if (!err) out += clean;
        break;
      }
      case '3':
        out += JSEscape(value);
        break;
      case 'q':
        out += JSEscape(HTMLEscape(value));
        break;
      default: {
        std::string v = HTMLEscape(value);
        ReplaceAll(v, "\n", "<br>");
        ReplaceAll(v, "`", "\\u0060");
        out += v;
      }
    }
    pos = close + 1;
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

// ---- Translator -------------------------------------------------------------

std::shared_ptr<Translator> NewTranslator(std::string translationsDir, std::string dataPath,
                                          std::string build, size_t maxLanguages) {
  std::shared_ptr<Translator> t(new Translator());
  t->translationsDir = std::move(translationsDir);
  t->dataPath = std::move(dataPath);
  t->build = std::move(build);
  t->maxLanguages = std::max<size_t>(1, maxLanguages);
  t->translationsMux = std::make_unique<helpers::RWLock>();
  Translator* self = t.get();
  t->watcher = dofrequently::NewDoFrequently([self] { self->doCheckUpdated(); }, kWatchInterval);
  return t;
}

Translator::~Translator() {
  if (watcher) watcher->ShutDown(true);
}

std::string Translator::cleanLang(std::string_view code, bool checkPrefix) const {
  std::string c(code);
  for (char& ch : c) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
  }
  if (c.size() > 7) {
    c.resize(7);
  } else if (checkPrefix && !c.starts_with("de") && !c.starts_with("en")) {
    c = GetDefaultLang() + "-" + c;
  }
  std::string out;
  for (char ch : c) {
    if ((ch >= 'a' && ch <= 'z') || ch == '-') out += ch;
  }
  return out;
}

std::string Translator::GetDefaultLang() const {
  std::shared_lock lock(*translationsMux);
  return defaultLanguage;
}

void Translator::SetDefaultLang(std::string_view code) {
  std::string lang = cleanLang(code, true);
  std::unique_lock lock(*translationsMux);
  defaultLanguage = std::move(lang);
}

std::shared_ptr<const Translation> Translator::GetOrLoadTranslation(std::string_view code,
                                                                    bool checkPrefix) {
  const std::string lang = code.empty() ? GetDefaultLang() : cleanLang(code, checkPrefix);
  const uint64_t now = ++useClock;
  {
    std::shared_lock lock(*translationsMux);
    auto it = translations.find(lang);
    if (it != translations.end()) {
      it->second->lastUse.store(now, std::memory_order_relaxed);
      return it->second->t;
    }
  }
  auto t = std::make_shared<Translation>(CreateTranslation(translationsDir, dataPath, lang));
  t->loadLanguage();
  std::unique_lock lock(*translationsMux);
  auto& entry = translations[lang];
  if (!entry) entry = std::make_unique<Entry>();
  entry->t = t;
  entry->lastUse.store(now, std::memory_order_relaxed);
  // Any caller can name new codes, so the cache drops the least recently
  // used language rather than growing with them.
  while (translations.size() > maxLanguages) {
    auto oldest = translations.end();
    for (auto it = translations.begin(); it != translations.end(); ++it) {
      if (it->first == lang) continue;
      if (oldest == translations.end() ||
          it->second->lastUse.load(std::memory_order_relaxed) <
              oldest->second->lastUse.load(std::memory_order_relaxed)) {
        oldest = it;
      }
    }
    if (oldest == translations.end()) break;
    translations.erase(oldest);
  }
  return t;
}

bool Translator::isExpired(const Translation& t) const {
  for (std::string_view part : Split(t.lang, '-')) {
    auto [mod, err] = ModTime(t.getFileName(part));
    if (!err && mod > t.lastModified) return true;
  }
  return false;
}

void Translator::doCheckUpdated() {
  std::vector<std::string> expired;
  {
    std::shared_lock lock(*translationsMux);
    for (const auto& [code, entry] : translations) {
      if (isExpired(*entry->t)) expired.push_back(code);
    }
  }
  if (expired.empty()) return;
  std::unique_lock lock(*translationsMux);
  for (const std::string& code : expired) translations.erase(code);
}

errors::Error Translator::translateStaticFile(const std::string& filename, const std::string& code,
                                              const std::string& target) {
  auto [data, err] = resources::Read("www/" + filename);
  if (err) return err;
  ReplaceAll(data, "[hl]", code);
  ReplaceAll(data, "[build]", build);
  data = GetOrLoadTranslation(code, true)->ReplaceLangItems(data);
  return resources::Write(target, data, kFilePerm);
}

std::string Translator::GetStaticFileTranslation(std::string_view filename, std::string_view code) {
  const std::string name(filename);
  // The name comes from a request: it must stay inside "www" (and so out of
  // the copies of other languages as well as the rest of the resources).
  if (!helpers::IsLocalPath(name) || name.find('\0') != std::string::npos) return name;
  auto [source, serr] = resources::Stat("www/" + name);
  if (serr) return name;
  const std::string lang = cleanLang(code, true);
  const std::string answer = "temp/" + lang + "/" + name;
  const std::string target = "www/" + answer;
  auto [copy, cerr] = resources::Stat(target);
  if (!cerr && copy.modTime > source.modTime) {
    if (Clock::now() - copy.modTime < kFreshCopy) return answer;
    if (!(GetOrLoadTranslation(lang, true)->LastModified() > copy.modTime)) return answer;
  }
  if (auto err = translateStaticFile(name, lang, target)) {
    log::Error().String("file", name).String("lang", lang).Err(err, "could not translate file");
    return name;
  }
  return answer;
}

errors::Error Translator::Close() {
  if (closed.exchange(true)) return nullptr;
  watcher->ShutDown(true);
  return resources::RemoveAll("www/temp");
}

}  // namespace omnix::translator
