#include "hxws/pkg/event/registrations/htmlsanitize/html_tree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace omnix::htmlsanitize {

namespace {

void* Allocate(void*, size_t size) { return std::malloc(size); }
void Deallocate(void*, void* p) { std::free(p); }

// gumbo frees its tree recursively, one stack frame per level. Above this
// depth the tree is flattened first (every node becomes a child of the
// document), which gumbo then frees one level deep.
constexpr size_t kFlattenDepth = 512;

const GumboVector* Children(const GumboNode* n) {
  switch (n->type) {
    case GUMBO_NODE_DOCUMENT:
      return &n->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &n->v.element.children;
    default:
      return nullptr;
  }
}

GumboVector* MutableChildren(GumboNode* n) { return const_cast<GumboVector*>(Children(n)); }

size_t Depth(const GumboNode* root) {
  struct Frame {
    const GumboNode* node;  // a node whose children are being visited
    unsigned next;          // the next child
  };
  std::vector<Frame> stack{{root, 0}};
  size_t maxDepth = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector* kids = Children(f.node);
    if (!kids || f.next >= kids->length) {
      stack.pop_back();
      continue;
    }
    stack.push_back({static_cast<const GumboNode*>(kids->data[f.next++]), 0});
    if (stack.size() > maxDepth) maxDepth = stack.size();
  }
  return maxDepth;
}

// Makes every node below the document a direct child of it.
void Flatten(GumboNode* document) {
  std::vector<GumboNode*> all;
  std::vector<GumboNode*> todo{document};
  while (!todo.empty()) {
    GumboNode* n = todo.back();
    todo.pop_back();
    GumboVector* kids = MutableChildren(n);
    if (!kids) continue;
    for (unsigned i = 0; i < kids->length; ++i) {
      auto* c = static_cast<GumboNode*>(kids->data[i]);
      all.push_back(c);
      todo.push_back(c);
    }
  }
  for (GumboNode* n : all) {
    if (GumboVector* kids = MutableChildren(n)) kids->length = 0;
  }
  GumboVector* top = MutableChildren(document);
  auto* data = static_cast<void**>(std::malloc(sizeof(void*) * (all.size() + 1)));
  if (!data) std::abort();
  for (size_t i = 0; i < all.size(); ++i) data[i] = all[i];
  std::free(top->data);
  top->data = data;
  top->length = static_cast<unsigned>(all.size());
  top->capacity = static_cast<unsigned>(all.size() + 1);
}

const GumboOptions& Options() {
  static const GumboOptions opts = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.allocator = Allocate;
    o.deallocator = Deallocate;
    o.max_errors = 0;  // the errors are not used; recording them costs time
    o.fragment_context = GUMBO_TAG_DIV;
    o.fragment_namespace = GUMBO_NAMESPACE_HTML;
    return o;
  }();
  return opts;
}

}  // namespace

Fragment::Fragment(std::string_view html) {
  output_ = gumbo_parse_with_options(&Options(), html.data(), html.size());
  if (output_) root_ = output_->root;
}

Fragment::~Fragment() {
  if (!output_) return;
  if (Depth(output_->document) > kFlattenDepth) Flatten(output_->document);
  gumbo_destroy_output(&Options(), output_);
}

std::string TagName(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  std::string name;
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(e.tag);
  } else {
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    name.assign(piece.data ? piece.data : "", piece.length);
  }
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return name;
}

void AppendEscapedText(std::string& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* rep = nullptr;
    size_t skip = 1;
    switch (text[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '\xC2':
        if (i + 1 < text.size() && text[i + 1] == '\xA0') rep = "&nbsp;", skip = 2;
        break;
      default:
        break;
    }
    if (!rep) continue;
    out.append(text, from, i - from);
    out += rep;
    i += skip - 1;
    from = i + 1;
  }
  out.append(text, from, text.size() - from);
}

void AppendEscapedAttr(std::string& out, std::string_view value) {
  size_t from = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char* rep = nullptr;
    size_t skip = 1;
    switch (value[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '"':
        rep = "&quot;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '\xC2':
        if (i + 1 < value.size() && value[i + 1] == '\xA0') rep = "&nbsp;", skip = 2;
        break;
      default:
        break;
    }
    if (!rep) continue;
    out.append(value, from, i - from);
    out += rep;
    i += skip - 1;
    from = i + 1;
  }
  out.append(value, from, value.size() - from);
}

void AppendRawText(std::string& out, std::string_view text, std::string_view elementName) {
  size_t from = 0;
  for (size_t i = 0; i + 2 + elementName.size() <= text.size(); ++i) {
    if (text[i] != '<' || text[i + 1] != '/') continue;
    bool match = true;
    for (size_t k = 0; k < elementName.size() && match; ++k) {
      char c = text[i + 2 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      match = c == elementName[k];
    }
    if (!match) continue;
    out.append(text, from, i + 1 - from);
    out += '\\';
    from = i + 1;
  }
  out.append(text, from, text.size() - from);
}

bool IsVoidElement(std::string_view n) {
  static constexpr std::string_view kVoid[] = {
      "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",
      "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
  for (std::string_view v : kVoid) {
    if (n == v) return true;
  }
  return false;
}

bool IsRawTextElement(std::string_view n) {
  return n == "style" || n == "script" || n == "xmp" || n == "iframe" || n == "noembed" ||
         n == "noframes" || n == "plaintext";
}

void RenderChildren(std::string& out, const GumboNode* root,
                    const std::function<std::string(std::string_view)>& styleFilter) {
  struct Frame {
    const GumboNode* node;  // an element whose children are being written
    std::string name;       // its name
    unsigned next;          // the next child to write
  };
  std::vector<Frame> stack;
  stack.push_back({root, "", 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector* kids = Children(f.node);
    if (!kids || f.next >= kids->length) {
      if (stack.size() > 1) {
        out += "</";
        out += f.name;
        out += '>';
      }
      stack.pop_back();
      continue;
    }
    const auto* n = static_cast<const GumboNode*>(kids->data[f.next++]);
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        const std::string_view text = n->v.text.text;
        if (stack.size() > 1 && IsRawTextElement(f.name)) {
          if (f.name == "style" && styleFilter) {
            AppendRawText(out, styleFilter(text), f.name);
          } else {
            AppendRawText(out, text, f.name);
          }
        } else {
          AppendEscapedText(out, text);
        }
        break;
      }
      case GUMBO_NODE_COMMENT:
        out += "<!--";
        out += n->v.text.text;
        out += "-->";
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        std::string name = TagName(n);
        out += '<';
        out += name;
        const GumboVector& attrs = n->v.element.attributes;
        for (unsigned i = 0; i < attrs.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
          out += ' ';
          out += a->name;
          out += "=\"";
          AppendEscapedAttr(out, a->value);
          out += '"';
        }
        out += '>';
        if (IsVoidElement(name)) break;
        // The parser drops one newline right after these start tags.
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
        stack.push_back({n, std::move(name), 0});
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace omnix::htmlsanitize
