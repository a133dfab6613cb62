// Text made ready to be shown from left to right: Arabic letters in their
// contextual forms, and Hebrew and Arabic runs in display order.
#pragma once

#include <string>
#include <string_view>

#include "pdfcraft/pdf/font_handler.h"

namespace omnix::pdfcraft::pdftext {

// The text as the page shows it: Arabic shaped for font, then
// reverseRTLString. Never fails.
std::string StringModifications(std::string_view text, const pdf::FontHandler& font);

// For a text that starts with a right-to-left character (U+0591 to U+06EF):
// each right-to-left run reversed in itself, digits and Latin letters kept
// in their order; any other text unchanged. Characters between a
// right-to-left run and the digit or Latin letter after it are reversed
// with the run.
std::string reverseRTLString(std::string_view text);

}  // namespace omnix::pdfcraft::pdftext
