// The web server's texts in the user's language.
//
//   auto tr = translator::NewTranslator(exeDir + "/translations", dataPath, build);
//   auto t = tr->GetOrLoadTranslation("fr", true);  // en-fr: English base, French texts
//   t->GetItem("GEN_SAVE");                         // "Enregistrer"
//   t->ReplaceLangItems("<b>[lang:GEN_SAVE]</b>");
//   t->TranslateField("Left([Name];3)");             // field names in French
//   ...
//   tr->Close();
//
// Translation files. One file per language part, named "<part>.translation",
// in the translations directory, or for parts other than "de" and "en" in
// the folder "Translations" of the data path when one is set. Lines end with
// LF (a CR before it belongs to the line end) and hold four TAB-separated
// fields: the time stamp "YYYY-MM-DD hh:mm:ss" (UTC), the user, the key
// (upper-cased when read) and the value, in which a backslash is written
// "\\", a TAB "\t" and a line break "\n" (read back as CR LF). Empty lines
// are skipped; fields after the fourth are ignored; reading stops at a line
// longer than 64 KiB.
//
// Language chains. A code such as "en-fr" is loaded part by part: the first
// part is the base, and later parts only override keys the base has.
// Codes are cleaned to lower-case letters and "-" (cleanLang); with prefixing,
// codes other than German and English get the default language in front.
//
// Loaded languages are cached (at most maxLanguages, least recently used
// dropped) and dropped by a watcher that checks every 5 s whether one of
// their files changed. A Translation never changes once loaded; every
// function may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/helpers/dofrequently/dofrequently.h"
#include "lib/log/errors/errors.h"

namespace omnix::helpers {
class RWLock;
}

namespace omnix::translator {

// One line of a translation file.
struct TranslationItem {
  std::string Key;                                  // item key (JSON "Key"); upper case when read
  std::string Value;                                // the text (JSON "Value")
  std::string User;                                 // who entered it (JSON "User")
  std::chrono::system_clock::time_point TimeStamp;  // when it was entered (JSON "TS"), seconds
};

// How many languages a Translator keeps loaded unless told otherwise.
inline constexpr size_t kDefaultMaxLanguages = 64;

class Translator;

// The texts of one language chain.
class Translation {
 public:
  // The text of the item (the name upper-cased); empty when there is none.
  std::string GetItem(std::string_view name) const;
  // The cleaned code, for instance "en-fr".
  const std::string& Name() const { return lang; }
  // The newest modification time of the part files at load.
  std::chrono::system_clock::time_point LastModified() const { return lastModified; }

  // Every valid line of the file of exactly this code (no chain), in file
  // order, duplicates included; a missing file gives an empty list. The
  // error is always empty.
  errors::Result<std::vector<TranslationItem>> GetTranslationFile() const;
  // Appends the item to the file of exactly this code, creating the file
  // (0644) when missing. A key or user holding TAB, CR or LF would break the
  // file's lines and is refused with error number 400. The loaded texts do
  // not change; the watcher reloads the language once the file is newer.
  errors::Error AddTranslationItem(const TranslationItem& item) const;
  // The text with its language tags replaced: "[lang:KEY]" (any character
  // instead of ":") by the HTML-escaped item, "[lang2:KEY]" by the item as
  // sanitised HTML, "[lang3:KEY]" by the item as the inside of a JavaScript
  // string literal, "[langq:KEY]" by the HTML-escaped item as the same.
  std::string ReplaceLangItems(std::string_view text) const;
  // A field name, sort expression or formula with its field names translated
  // from English into the language, and back. What cannot be translated
  // stays as it is.
  std::string TranslateField(std::string_view text) const;
  std::string TranslateFieldBack(std::string_view text) const;

 private:
  friend class Translator;
  friend Translation CreateTranslation(std::string dir, std::string dataPath, std::string lang);
  friend Translation TranslationWithItems(std::string lang,
                                          std::unordered_map<std::string, std::string> items);

  std::string translateField(std::string_view text, bool fromEnglish) const;
  // The item's text when it exists and is not empty.
  const std::string* find(const std::string& upperKey) const;
  size_t MaxKeyLen() const { return maxKeyLen; }
  void loadLanguage();
  void addBackTranslations();
  errors::Error loadLangFile(const std::string& part, bool isBaseLang);
  std::string getFileName(std::string_view part) const;

  std::string dir;                                     // the translations directory
  std::string dataPath;                                // the data path; may be empty
  std::string lang;                                    // the cleaned code, parts joined by "-"
  std::unordered_map<std::string, std::string> items;  // upper-case key to text
  std::chrono::system_clock::time_point lastModified;  // newest part file at load
  size_t maxKeyLen = 0;  // bytes of the longest key, which bounds the texts worth looking up
};

// A Translation of the code with an empty item map; not loaded.
Translation CreateTranslation(std::string dir, std::string dataPath, std::string lang);

// A Translation of the code holding the items (upper-case keys) and their
// back-translation entries, as if loaded from a file; for tests.
Translation TranslationWithItems(std::string lang,
                                 std::unordered_map<std::string, std::string> items);

// The translations of a web server.
class Translator {
 public:
  ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  // The translation of the code (the default language when empty); never
  // fails: missing files give fewer texts.
  std::shared_ptr<const Translation> GetOrLoadTranslation(std::string_view code, bool checkPrefix);
  // Sets the default language to the code cleaned with prefixing.
  void SetDefaultLang(std::string_view code);
  std::string GetDefaultLang() const;
  const std::string& GetTranslationsDir() const { return translationsDir; }

  // The path below the resource files' "www" of the translated copy of the
  // static file "www/<filename>" in the language ("temp/<code>/<filename>"),
  // written when missing or out of date; filename itself when the file does
  // not exist, its name is refused or translating it fails.
  std::string GetStaticFileTranslation(std::string_view filename, std::string_view code);
  // A zip archive (deflated) of every translation file of the translations
  // folder and its subfolders whose part is not in skip.
  errors::Result<std::string> GetTranslationArchive(const std::vector<std::string>& skip) const;
  // Ends the watcher and removes the translated copies ("www/temp").
  // Called once, when the web server stops.
  errors::Error Close();

  // Drops the cached languages whose files changed, as the watcher does
  // every 5 s.
  void doCheckUpdated();

 private:
  friend std::shared_ptr<Translator> NewTranslator(std::string, std::string, std::string, size_t);
  Translator() = default;
  std::string cleanLang(std::string_view code, bool checkPrefix) const;
  bool isExpired(const Translation& t) const;
  errors::Error translateStaticFile(const std::string& filename, const std::string& code,
                                    const std::string& target);

  // One cached language.
  struct Entry {
    std::shared_ptr<const Translation> t;  // the loaded texts
    std::atomic<uint64_t> lastUse{0};      // value of useClock at its last use
  };

  std::string build;            // replaces "[build]" in static files
  std::string translationsDir;  // the program's own translations
  std::string dataPath;         // languages other than en and de live in its "Translations"
  size_t maxLanguages = kDefaultMaxLanguages;  // languages kept loaded at most
  std::unordered_map<std::string, std::unique_ptr<Entry>> translations;  // by cleaned code
  std::unique_ptr<helpers::RWLock> translationsMux;     // guards translations and defaultLanguage
  std::atomic<uint64_t> useClock{0};                    // counts uses, for dropping the oldest
  std::string defaultLanguage = "en";                   // used for empty codes and prefixes
  std::shared_ptr<dofrequently::DoFrequently> watcher;  // runs doCheckUpdated every 5 s
  std::atomic<bool> closed{false};                      // Close has run
};

// A Translator over the translations directory and the data path (may be
// empty), with "[build]" in static files replaced by build; starts the
// watcher.
std::shared_ptr<Translator> NewTranslator(std::string translationsDir, std::string dataPath,
                                          std::string build,
                                          size_t maxLanguages = kDefaultMaxLanguages);

}  // namespace omnix::translator
