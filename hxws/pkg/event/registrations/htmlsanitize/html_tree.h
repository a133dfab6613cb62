// HTML fragments parsed with gumbo and written back as HTML. Internal to the
// sanitiser (and its tests).
//
// gumbo builds the tree; it has no serialiser, so Render is ours. Every walk
// over a tree here is iterative: a fragment may nest elements as deeply as
// its input allows, and no walk may grow the stack with it.
#pragma once

#include <gumbo.h>

#include <functional>
#include <string>
#include <string_view>

namespace omnix::htmlsanitize {

// One parsed fragment; owns gumbo's output.
class Fragment {
 public:
  // Parses html as the content of a div element. Null Root() when gumbo
  // gave no tree (it fails only when out of memory).
  explicit Fragment(std::string_view html);
  ~Fragment();
  Fragment(const Fragment&) = delete;
  Fragment& operator=(const Fragment&) = delete;

  // The element whose children are the fragment's top nodes.
  const GumboNode* Root() const { return root_; }

 private:
  GumboOutput* output_ = nullptr;    // gumbo's tree, destroyed with the fragment
  const GumboNode* root_ = nullptr;  // the context element within it
};

// The lower-case name of an element (also of elements gumbo does not know).
std::string TagName(const GumboNode* element);

// Appends the HTML of the children of root. styleFilter, when set, replaces
// the text of each style element before it is written.
void RenderChildren(std::string& out, const GumboNode* root,
                    const std::function<std::string(std::string_view)>& styleFilter);

// Helpers of the writer, shared with the sanitiser's own writer.
void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttr(std::string& out, std::string_view value);
// Appends the text of a raw-text element such that it cannot close the
// element early: "</" followed by its name (any case) is written "<\/".
void AppendRawText(std::string& out, std::string_view text, std::string_view elementName);
// Whether an element of that name has no content and no end tag.
bool IsVoidElement(std::string_view name);
// Whether an element's text content is written unescaped.
bool IsRawTextElement(std::string_view name);

}  // namespace omnix::htmlsanitize
