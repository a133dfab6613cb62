// Fuzz entry point of the field-name and expression translation: any bytes
// as a formula, translated in both directions with German field names, and
// as a text with language tags. Every walk must end, without deep recursion.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hxws/pkg/translator/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::translator;
  static const Translation german =
      TranslationWithItems("de", {{"GEN_FIELDS_CONTEST", "Wettbewerb"},
                                  {"GEN_FIELDS_CONTEST.NAME", "Wettbewerb.Name"},
                                  {"GEN_FIELDS_NAME", "Nachname"},
                                  {"GEN_FIELDS_TIME", "Zeit"},
                                  {"GEN_FIELDS_RANK", "Rang"},
                                  {"GEN_FIELDS_COUNTRY", "Länderkürzel"},
                                  {"X", "<b>x</b>\r\n'\"`"}});
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)german.TranslateField(in);
  (void)german.TranslateFieldBack(in);
  (void)german.ReplaceLangItems(in);
  return 0;
}
