// The allow-list policy for organisers' HTML and its application to a
// parsed fragment.
#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/event/registrations/htmlsanitize/html_tree.h"
#include "hxws/pkg/event/registrations/htmlsanitize/htmlsanitize.h"

namespace omnix::htmlsanitize {

namespace {

// How an attribute's value is checked; a value that fails drops the attribute.
enum class Check {
  kAny,
  kURL,          // a relative URL or one of the allowed schemes
  kNumber,       // digits
  kSize,         // digits, optionally followed by "%"
  kDir,          // ltr, rtl, auto
  kID,           // letters, digits and ":-_."
  kLang,         // a language tag
  kAlign,        // left, right, center, justify
  kVAlign,       // top, middle, bottom, baseline
  kListType,     // 1, a, A, i, I, disc, circle, square
  kOpen,         // empty or "open"
  kTarget,       // _blank, _self, _parent, _top in any case
  kFrameSource,  // an http or https address with a host and no white space
  kScope,        // row, col, rowgroup, colgroup
};

// One allowed attribute.
struct AttrRule {
  std::string_view name;  // attribute name (lower case)
  Check check;            // what its value must be
};

// One allowed element and the attributes it may carry besides the global ones.
struct ElementRule {
  std::string_view name;        // element name (lower case)
  std::vector<AttrRule> attrs;  // its own attributes
};

// The user-generated-content list (formatting, headings, lists, tables,
// quotes, links, images) followed by the additions of registration forms:
// class and style everywhere, frames from http and https, sized images,
// style elements, font and center, and link targets.
const std::vector<AttrRule>& GlobalAttrs() {
  static const std::vector<AttrRule> attrs = {
      {"dir", Check::kDir},   {"id", Check::kID},     {"lang", Check::kLang},
      {"title", Check::kAny}, {"style", Check::kAny}, {"class", Check::kAny},
  };
  return attrs;
}

const std::vector<ElementRule>& Elements() {
  static const std::vector<ElementRule> elements = [] {
    const std::vector<AttrRule> cellAttrs = {
        {"colspan", Check::kNumber}, {"rowspan", Check::kNumber}, {"headers", Check::kAny},
        {"align", Check::kAlign},    {"valign", Check::kVAlign},  {"width", Check::kSize},
        {"height", Check::kSize},    {"abbr", Check::kAny},       {"scope", Check::kScope},
    };
    const std::vector<AttrRule> colAttrs = {{"span", Check::kNumber},
                                            {"align", Check::kAlign},
                                            {"valign", Check::kVAlign},
                                            {"width", Check::kSize}};
    std::vector<ElementRule> e = {
        // Sections and structure.
        {"article", {}},
        {"aside", {}},
        {"section", {}},
        {"header", {}},
        {"footer", {}},
        {"hgroup", {}},
        {"figure", {}},
        {"figcaption", {}},
        {"details", {{"open", Check::kOpen}}},
        {"summary", {}},
        {"address", {}},
        // Headings and blocks.
        {"h1", {}},
        {"h2", {}},
        {"h3", {}},
        {"h4", {}},
        {"h5", {}},
        {"h6", {}},
        {"p", {}},
        {"div", {}},
        {"span", {}},
        {"br", {}},
        {"wbr", {}},
        {"hr", {}},
        {"pre", {}},
        // Quotes and edits.
        {"blockquote", {{"cite", Check::kURL}}},
        {"q", {{"cite", Check::kURL}}},
        {"del", {{"cite", Check::kURL}, {"datetime", Check::kAny}}},
        {"ins", {{"cite", Check::kURL}, {"datetime", Check::kAny}}},
        // Text formatting.
        {"abbr", {}},
        {"acronym", {}},
        {"b", {}},
        {"bdi", {}},
        {"bdo", {}},
        {"big", {}},
        {"cite", {}},
        {"code", {}},
        {"dfn", {}},
        {"em", {}},
        {"i", {}},
        {"kbd", {}},
        {"mark", {}},
        {"rp", {}},
        {"rt", {}},
        {"ruby", {}},
        {"s", {}},
        {"samp", {}},
        {"small", {}},
        {"strike", {}},
        {"strong", {}},
        {"sub", {}},
        {"sup", {}},
        {"time", {{"datetime", Check::kAny}}},
        {"tt", {}},
        {"u", {}},
        {"var", {}},
        // Lists.
        {"ul", {{"type", Check::kListType}}},
        {"ol", {{"type", Check::kListType}, {"start", Check::kNumber}}},
        {"li", {{"value", Check::kNumber}}},
        {"dl", {}},
        {"dt", {}},
        {"dd", {}},
        // Tables.
        {"table", {{"width", Check::kSize}, {"summary", Check::kAny}}},
        {"caption", {}},
        {"thead", {}},
        {"tbody", {}},
        {"tfoot", {}},
        {"tr", {{"align", Check::kAlign}, {"valign", Check::kVAlign}}},
        {"td", cellAttrs},
        {"th", cellAttrs},
        {"col", colAttrs},
        {"colgroup", colAttrs},
        // Links and images (rel="nofollow" is added to links).
        {"a", {{"href", Check::kURL}, {"target", Check::kTarget}}},
        {"img",
         {{"src", Check::kURL},
          {"alt", Check::kAny},
          {"align", Check::kAlign},
          {"width", Check::kAny},
          {"height", Check::kAny}}},
        // Additions of registration forms.
        {"iframe", {{"src", Check::kFrameSource}, {"width", Check::kAny}, {"height", Check::kAny}}},
        {"style", {}},
        {"font", {{"color", Check::kAny}, {"face", Check::kAny}, {"size", Check::kAny}}},
        {"center", {}},
    };
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return e;
  }();
  return elements;
}

const ElementRule* FindElement(std::string_view name) {
  const auto& e = Elements();
  auto it = std::lower_bound(e.begin(), e.end(), name,
                             [](const ElementRule& r, std::string_view n) { return r.name < n; });
  return it != e.end() && it->name == name ? &*it : nullptr;
}

// Elements that are dropped with everything in them when not allowed: their
// content is code, or fallback content that is not meant to be shown.
bool DropsContent(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "script", "noscript", "title",    "noembed", "noframes",  "object",   "applet",
      "frame",  "frameset", "template", "xmp",     "plaintext", "textarea", "select",
      "head",   "iframe",   "style",    "svg",     "math",      "embed"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

const RE2& TargetRegExp() {
  static const RE2 re("(?i)^(?:_blank|_self|_parent|_top)$");
  return re;
}

const RE2& IframeSrcRegExp() {
  static const RE2 re(R"((?i)^https?://[^\s/$.?#][^\s]*$)");
  return re;
}

bool AllOf(std::string_view v, bool (*ok)(char)) {
  return !v.empty() && std::all_of(v.begin(), v.end(), ok);
}

bool EqualsAnyFold(std::string_view v, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (v.size() != w.size()) continue;
    bool same = true;
    for (size_t i = 0; i < v.size() && same; ++i) {
      char c = v[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      same = c == w[i];
    }
    if (same) return true;
  }
  return false;
}

bool IsASCIIAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a URL may be kept: relative, or of the schemes http, https and
// mailto, or a data URL of an image. The scheme is read as browsers read
// it: after dropping leading and trailing control characters and spaces and
// every tab and line break, so that "java\tscript:" is seen as a script URL.
bool AllowedURL(std::string_view raw) {
  std::string url;
  url.reserve(raw.size());
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  size_t b = 0, e = url.size();
  while (b < e && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(url[e - 1]) <= 0x20) --e;
  const std::string_view u = std::string_view(url).substr(b, e - b);
  const size_t colon = u.find_first_of(":/?#");
  if (colon == std::string_view::npos || u[colon] != ':') return true;  // relative
  const std::string_view scheme = u.substr(0, colon);
  if (scheme.empty() || !IsASCIIAlpha(scheme[0])) return false;
  for (char c : scheme) {
    if (!IsASCIIAlpha(c) && !IsASCIIDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  if (EqualsAnyFold(scheme, {"http", "https", "mailto"})) return true;
  if (EqualsAnyFold(scheme, {"data"})) {
    const std::string_view rest = u.substr(colon + 1);
    return rest.size() >= 6 && EqualsAnyFold(rest.substr(0, 6), {"image/"});
  }
  return false;
}

bool Allowed(Check check, std::string_view v) {
  switch (check) {
    case Check::kAny:
      return true;
    case Check::kURL:
      return AllowedURL(v);
    case Check::kNumber:
      return AllOf(v, [](char c) { return IsASCIIDigit(c); });
    case Check::kSize:
      if (!v.empty() && v.back() == '%') v.remove_suffix(1);
      return AllOf(v, [](char c) { return IsASCIIDigit(c); });
    case Check::kDir:
      return EqualsAnyFold(v, {"ltr", "rtl", "auto"});
    case Check::kID:
      return AllOf(v, [](char c) {
        return IsASCIIAlpha(c) || IsASCIIDigit(c) || c == ':' || c == '-' || c == '_' || c == '.';
      });
    case Check::kLang:
      return v.size() <= 35 &&
             AllOf(v, [](char c) { return IsASCIIAlpha(c) || IsASCIIDigit(c) || c == '-'; });
    case Check::kAlign:
      return EqualsAnyFold(v, {"left", "right", "center", "justify"});
    case Check::kVAlign:
      return EqualsAnyFold(v, {"top", "middle", "bottom", "baseline"});
    case Check::kListType:
      return v == "1" || v == "a" || v == "A" || v == "i" || v == "I" ||
             EqualsAnyFold(v, {"disc", "circle", "square"});
    case Check::kOpen:
      return v.empty() || EqualsAnyFold(v, {"open"});
    case Check::kTarget:
      return RE2::FullMatch(v, TargetRegExp());
    case Check::kFrameSource:
      return RE2::FullMatch(v, IframeSrcRegExp()) && AllowedURL(v);
    case Check::kScope:
      return EqualsAnyFold(v, {"row", "col", "rowgroup", "colgroup"});
  }
  return false;
}

const AttrRule* FindAttr(const std::vector<AttrRule>& rules, std::string_view name) {
  for (const AttrRule& r : rules) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// The policy of one call: the fixed list plus the caller's elements.
struct Policy {
  const std::vector<std::string>* extra;  // further elements allowed without own attributes

  // The rule of an element; for the caller's elements an empty rule.
  const ElementRule* Find(std::string_view name) const {
    if (const ElementRule* r = FindElement(name)) return r;
    static const ElementRule kBare{"", {}};
    for (const std::string& x : *extra) {
      if (x == name) return &kBare;
    }
    return nullptr;
  }
};

// Writes the start tag of an allowed element with its allowed attributes;
// false when the element is to be left out (an image without a source).
bool WriteStartTag(std::string& out, const GumboNode* n, const std::string& name,
                   const ElementRule& rule) {
  const GumboVector& attrs = n->v.element.attributes;
  std::string tag = "<" + name;
  bool href = false, blank = false, src = false;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
    const std::string_view an = a->name;
    const AttrRule* r = FindAttr(rule.attrs, an);
    if (!r) r = FindAttr(GlobalAttrs(), an);
    if (!r || !Allowed(r->check, a->value)) continue;
    if (name == "a" && an == "href") href = true;
    if (name == "a" && an == "target" && EqualsAnyFold(a->value, {"_blank"})) blank = true;
    if (an == "src") src = true;
    tag += ' ';
    tag += an;
    tag += "=\"";
    AppendEscapedAttr(tag, a->value);
    tag += '"';
  }
  if (name == "img" && !src) return false;
  if (href) tag += blank ? " rel=\"nofollow noopener\"" : " rel=\"nofollow\"";
  tag += '>';
  out += tag;
  return true;
}

// Writes the allowed part of the children of root as HTML.
void SanitizeChildren(std::string& out, const GumboNode* root, const Policy& policy) {
  struct Frame {
    const GumboNode* node;  // an element whose children are being written
    std::string name;       // its name
    bool kept;              // whether its tags were written (else only its content)
    unsigned next;          // the next child
  };
  std::vector<Frame> stack;
  stack.push_back({root, "div", false, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector& kids = f.node->v.element.children;
    if (f.next >= kids.length) {
      if (f.kept) {
        out += "</";
        out += f.name;
        out += '>';
      }
      stack.pop_back();
      continue;
    }
    const auto* n = static_cast<const GumboNode*>(kids.data[f.next++]);
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
        if (f.kept && IsRawTextElement(f.name)) {
          AppendRawText(out, n->v.text.text, f.name);
        } else {
          AppendEscapedText(out, n->v.text.text);
        }
        break;
      case GUMBO_NODE_ELEMENT: {
        // Foreign content (SVG, MathML) is never kept: its parsing rules are
        // where HTML sanitisers are known to be fooled.
        if (n->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) break;
        std::string name = TagName(n);
        const ElementRule* rule = policy.Find(name);
        if (!rule) {
          if (!DropsContent(name)) stack.push_back({n, std::move(name), false, 0});
          break;
        }
        if (!WriteStartTag(out, n, name, *rule)) break;
        if (IsVoidElement(name)) break;
        if (name == "iframe") {
          out += "</iframe>";  // the fallback text of a frame is not shown
          break;
        }
        if (name == "pre" || name == "textarea" || name == "listing") {
          const GumboVector& c = n->v.element.children;
          if (c.length > 0) {
            const auto* first = static_cast<const GumboNode*>(c.data[0]);
            if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
                first->v.text.text[0] == '\n') {
              out += '\n';
            }
          }
        }
        stack.push_back({n, std::move(name), true, 0});
        break;
      }
      default:
        break;  // comments, CDATA, templates
    }
  }
}

}  // namespace

errors::Result<std::string> SanitizeUGC(std::string_view html,
                                        const std::vector<std::string>& extraElements,
                                        std::string_view cssPrefix) {
  if (html.empty()) return {};
  const Policy policy{&extraElements};
  std::string clean;
  {
    Fragment input(html);
    if (!input.Root()) return {{}, errors::New("parsing html: gumbo returned no tree")};
    clean.reserve(html.size());
    SanitizeChildren(clean, input.Root(), policy);
  }
  // The clean text is parsed once more, so that what is written is what a
  // browser builds from it, and style sheets are prefixed on that tree.
  Fragment output(clean);
  if (!output.Root()) return {{}, errors::New("parsing html: gumbo returned no tree")};
  std::string prefix(cssPrefix);
  const size_t b = prefix.find_first_not_of(" \t\n\r\f\v");
  prefix = b == std::string::npos
               ? ""
               : prefix.substr(b, prefix.find_last_not_of(" \t\n\r\f\v") - b + 1);
  std::string out;
  out.reserve(clean.size());
  if (prefix.empty()) {
    RenderChildren(out, output.Root(), nullptr);
  } else {
    RenderChildren(out, output.Root(),
                   [&prefix](std::string_view css) { return PrefixCSS(css, prefix); });
  }
  return {std::move(out), nullptr};
}

}  // namespace omnix::htmlsanitize
