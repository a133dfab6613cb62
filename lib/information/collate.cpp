#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include "lib/information/internal.h"

namespace omnix::information {

struct GermanOrder::Impl {
  std::unique_ptr<icu::Collator> coll;  // null when ICU has no collator at all
};

GermanOrder::GermanOrder() : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->coll.reset(icu::Collator::createInstance(icu::Locale::getGermany(), status));
  if (U_FAILURE(status)) {
    impl_->coll.reset();
    return;
  }
  // Secondary strength: letters and accents count, letter case does not.
  impl_->coll->setStrength(icu::Collator::SECONDARY);
}

GermanOrder::~GermanOrder() = default;

bool GermanOrder::operator()(std::string_view a, std::string_view b) const {
  if (!impl_->coll) return a < b;  // without ICU data: byte order rather than none
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      impl_->coll->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return U_SUCCESS(status) && r == UCOL_LESS;
}

}  // namespace omnix::information
