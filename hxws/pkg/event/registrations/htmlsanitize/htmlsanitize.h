// Makes organisers' HTML and CSS safe to show to participants and confines
// their styles to the registration form.
//
//   auto [html, err] = htmlsanitize::SanitizeUGC(form.Before, {}, ".HXRegForm");
//   std::string css = htmlsanitize::PrefixCSS(form.Style, ".HXRegForm");
//
// SanitizeUGC keeps what an allow-list permits (text formatting, headings,
// lists, tables, quotes, links to http, https and mailto marked
// rel="nofollow", images, inline styles and classes, style elements, frames
// from http and https) and drops everything else: scripts, event handlers,
// script URLs, forms, comments, SVG and MathML. Dropped elements keep their
// text unless their content is itself unsafe (scripts, templates, frames'
// fallback content). Both functions keep no state and may run on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::htmlsanitize {

// The clean form of html, parsed as the content of a div. extraElements are
// further element names (lower case) allowed without attributes of their
// own. When cssPrefix is not blank, the selectors of every style element are
// prefixed with it (PrefixCSS). An empty html gives the empty text.
errors::Result<std::string> SanitizeUGC(std::string_view html,
                                        const std::vector<std::string>& extraElements,
                                        std::string_view cssPrefix);

// The style sheet with the selectors of its rule sets prefixed, so that they
// apply only below an element the prefix selects: "a, b:hover" with ".X"
// becomes ".X a, .X b:hover". Selectors that already begin with the prefix
// stay; ":root" becomes the prefix itself. Keyframe and font-face blocks are
// left alone. Comments and parts that cannot be read are dropped; white space
// between rules is not kept. Never fails.
std::string PrefixCSS(std::string_view sheet, std::string_view prefix);

}  // namespace omnix::htmlsanitize
