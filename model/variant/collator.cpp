#include "model/variant/collator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>

namespace omnix::variant {

namespace {
// Bytes of a sort key that fit the buffer on the stack; ICU tells the size
// of a longer one.
constexpr size_t kSortKeyGuess = 64;
}  // namespace

struct Collator::Impl {
  std::unique_ptr<icu::Collator> coll;  // null only when ICU has no collator at all
};

Collator::Collator(std::string_view language) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(
      icu::StringPiece(language.data(), static_cast<int32_t>(language.size())), status);
  if (U_FAILURE(status)) locale = icu::Locale::getRoot();
  status = U_ZERO_ERROR;
  impl_->coll.reset(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status)) {
    impl_->coll.reset();
    return;
  }
  // Secondary strength: base letters and accents count, letter case does not.
  impl_->coll->setStrength(icu::Collator::SECONDARY);
}

Collator::~Collator() = default;
Collator::Collator(Collator&&) noexcept = default;
Collator& Collator::operator=(Collator&&) noexcept = default;

int Collator::Compare(std::string_view a, std::string_view b) const {
  // Without a collator (ICU data missing) every text ties, and the callers'
  // byte order decides.
  if (!impl_ || !impl_->coll) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      impl_->coll->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return 0;
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

void Collator::AppendSortKey(std::string& out, std::string_view s) const {
  // Without a collator every text ties, as in Compare: the empty key.
  if (!impl_ || !impl_->coll) return;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Keys of names and other short texts fit the buffer on the stack.
  uint8_t buf[kSortKeyGuess];
  const int32_t len = impl_->coll->getSortKey(text, buf, static_cast<int32_t>(kSortKeyGuess));
  // The key ends in a zero byte that nothing else contains; without it a
  // shorter key still orders first.
  if (len <= 0) return;
  if (len <= static_cast<int32_t>(kSortKeyGuess)) {
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len - 1));
    return;
  }
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(len));
  impl_->coll->getSortKey(text, reinterpret_cast<uint8_t*>(out.data() + at), len);
  out.resize(at + static_cast<size_t>(len - 1));
}

}  // namespace omnix::variant
