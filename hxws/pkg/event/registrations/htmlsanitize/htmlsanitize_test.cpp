#include "hxws/pkg/event/registrations/htmlsanitize/htmlsanitize.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hxws/pkg/event/registrations/htmlsanitize/css_tokenizer.h"
#include "hxws/pkg/event/registrations/htmlsanitize/html_tree.h"

namespace omnix::htmlsanitize {
namespace {

std::string Clean(std::string_view html, std::string_view prefix = "",
                  const std::vector<std::string>& extra = {}) {
  auto [out, err] = SanitizeUGC(html, extra, prefix);
  EXPECT_FALSE(err) << errors::Text(err);
  return out;
}

struct Case {
  std::string in;    // organiser's HTML
  std::string want;  // what participants get
};

TEST(SanitizeUGCTest, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"plain & simple", "plain &amp; simple"},
      {"<p>Hi <b>there</b></p>", "<p>Hi <b>there</b></p>"},
      // Link targets: the four names in any case, nothing else.
      {R"h(<a href="https://x.org/" target="_BLANK">x</a>)h",
       R"h(<a href="https://x.org/" target="_BLANK" rel="nofollow noopener">x</a>)h"},
      {R"h(<a href="/reg" target="main">x</a>)h", R"h(<a href="/reg" rel="nofollow">x</a>)h"},
      {R"h(<a href="mailto:a@b.c" rel="author">m</a>)h",
       R"h(<a href="mailto:a@b.c" rel="nofollow">m</a>)h"},
      // Script URLs, however written.
      {R"h(<a href="javascript:alert(1)">x</a>)h", "<a>x</a>"},
      {"<a href=\"java\tscript:alert(1)\">x</a>", "<a>x</a>"},
      {R"h(<a href=" &#106;avascript:alert(1)">x</a>)h", "<a>x</a>"},
      {R"h(<a href="vbscript:x">x</a>)h", "<a>x</a>"},
      // Frames: http and https with a host, no white space.
      {R"h(<iframe src="https://maps.example.com/x" width="300" height="200"></iframe>)h",
       R"h(<iframe src="https://maps.example.com/x" width="300" height="200"></iframe>)h"},
      {R"h(<iframe src="javascript:alert(1)"></iframe>)h", "<iframe></iframe>"},
      {R"h(<iframe src="http://example.com/a b"></iframe>)h", "<iframe></iframe>"},
      {R"h(<iframe src="http:///x"></iframe>)h", "<iframe></iframe>"},
      {R"h(<iframe src="https://x.org/">fallback<script>alert(1)</script></iframe>)h",
       R"h(<iframe src="https://x.org/"></iframe>)h"},
      // Images: http, https, relative and data images.
      {R"h(<img src="data:image/png;base64,iVBORw0KGgo=" width="10" height="12">)h",
       R"h(<img src="data:image/png;base64,iVBORw0KGgo=" width="10" height="12">)h"},
      {R"h(<img src="data:text/html;base64,PHNjcmlwdD4=">)h", ""},
      {R"h(<img src="x.png" onerror="alert(1)">)h", R"h(<img src="x.png">)h"},
      // Scripts and handlers.
      {"<script>alert(1)</script>ok", "ok"},
      {R"h(<div onclick="alert(1)" class="c" style="color:red">x</div>)h",
       R"h(<div class="c" style="color:red">x</div>)h"},
      {"<svg><script>alert(1)</script></svg>after", "after"},
      {"<math><mi>x</mi></math>", ""},
      {"<!-- note --><p>x</p>", "<p>x</p>"},
      {"<form action=\"/x\"><input name=a>text</form>", "text"},
      {"<template><img src=x></template>t", "t"},
      // Additions of registration forms.
      {R"h(<font color="red" face="Arial" size="3" onmouseover="x">f</font><center>c</center>)h",
       R"h(<font color="red" face="Arial" size="3">f</font><center>c</center>)h"},
      // Markup the parser mends.
      {"<b>bold<i>both</b>italic</i>", "<b>bold<i>both</i></b><i>italic</i>"},
      {"<table><tr><td>1</td></tr></table>", "<table><tbody><tr><td>1</td></tr></tbody></table>"},
      {"<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
      {"a\xC2\xA0"
       "b",
       "a&nbsp;b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST(SanitizeUGCTest, ExtraElementsCarryOnlyGlobalAttributes) {
  EXPECT_EQ(
      Clean(R"h(<input name="a" class="c"><label for="x">L</label>)h", "", {"input", "label"}),
      R"h(<input class="c"><label>L</label>)h");
  EXPECT_EQ(Clean(R"h(<label for="x">L</label>)h"), "L");
}

TEST(SanitizeUGCTest, StyleElementsArePrefixed) {
  EXPECT_EQ(Clean("<style>a, b:hover { color: red }</style><p>x</p>", " .HXReg "),
            "<style>.HXReg a, .HXReg b:hover{color:red;}</style><p>x</p>");
  // A blank prefix leaves the sheet as it was written.
  EXPECT_EQ(Clean("<style>a { color: red }</style>", "  "), "<style>a { color: red }</style>");
  // CSS tokens that would end the element early are written so that they cannot.
  EXPECT_EQ(Clean("<style>a{content:'<\\/style>'}</style>", ".X"),
            "<style>.X a{content:'<\\/style>';}</style>");
  EXPECT_EQ(Clean("<style>a{b:c}&lt;/style&gt;</style>", ""),
            "<style>a{b:c}&lt;/style&gt;</style>");
}

TEST(SanitizeUGCTest, StyleTextFromForeignContentCannotCloseTheElement) {
  // Inside SVG, "&lt;" is decoded; the whole subtree is dropped anyway.
  EXPECT_EQ(Clean("<svg><style>&lt;/style&gt;&lt;img src=x onerror=alert(1)&gt;</style></svg>"),
            "");
  std::string out;
  AppendRawText(out, "x</STYLE><img></style", "style");
  EXPECT_EQ(out, "x<\\/STYLE><img><\\/style");
}

// Dumps a parsed tree in a form that shows every node, for comparing trees.
std::string Dump(const GumboNode* root) {
  std::string out;
  struct Frame {
    const GumboNode* node;  // an element being dumped
    unsigned next;          // its next child
  };
  std::vector<Frame> stack{{root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector& kids = f.node->v.element.children;
    if (f.next >= kids.length) {
      out += ")";
      stack.pop_back();
      continue;
    }
    const auto* n = static_cast<const GumboNode*>(kids.data[f.next++]);
    if (n->type == GUMBO_NODE_ELEMENT) {
      out += "(" + TagName(n);
      const GumboVector& attrs = n->v.element.attributes;
      for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        out += std::string(" ") + a->name + "=[" + a->value + "]";
      }
      out += ":";
      stack.push_back({n, 0});
    } else if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) {
      out += "'" + std::string(n->v.text.text) + "'";
    } else {
      out += "?";
    }
  }
  return out;
}

// What in a parsed tree could run code: elements that run or embed it,
// event handlers, script URLs.
std::string Unsafe(const GumboNode* root) {
  std::string found;
  std::vector<const GumboNode*> todo{root};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    const std::string name = TagName(n);
    for (const char* bad : {"script", "svg", "math", "object", "embed", "form", "button",
                            "template", "noscript", "xmp", "textarea", "select"}) {
      if (name == bad) found += " element " + name;
    }
    const GumboVector& attrs = n->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
      std::string an = a->name, v;
      for (char c : std::string(a->value)) {
        if (c > ' ') v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      if (an.starts_with("on") || an == "srcdoc" || an == "formaction") found += " attr " + an;
      if (v.starts_with("javascript:") || v.starts_with("data:text")) found += " url " + v;
    }
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* c = static_cast<const GumboNode*>(kids.data[i]);
      if (c->type == GUMBO_NODE_ELEMENT) todo.push_back(c);
    }
  }
  return found;
}

// Script-injection payloads; none may survive, and the output must read back
// as the same tree, so that a browser builds what the sanitiser checked.
const std::vector<std::string>& Payloads() {
  static const std::vector<std::string> p = {
      "<script>document.title='x'</script>",
      "<img src=x onerror=\"document.title='x'\">",
      "<svg onload=\"document.title='x'\">",
      "<body onload=\"document.title='x'\">",
      "<a href=\"javascript:document.title='x'\">a</a>",
      "<a href=\"JaVaScRiPt:document.title='x'\">a</a>",
      "<a href=\"&#x6A;avascript:document.title='x'\">a</a>",
      "<a href=\"\x01javascript:document.title='x'\">a</a>",
      "<iframe src=\"javascript:document.title='x'\"></iframe>",
      "<iframe srcdoc=\"<script>parent.document.title='x'</script>\"></iframe>",
      "<math><mtext><table><mglyph><style><img src=x onerror=\"document.title='x'\">",
      "<noscript><p title=\"</noscript><img src=x onerror=document.title='x'>\">",
      "<style><img src=x onerror=\"document.title='x'\"></style>",
      "<style>*{}</style><style></style ><img src=x onerror=\"document.title='x'\">",
      "<xmp><img src=x onerror=\"document.title='x'\"></xmp>",
      "<object data=\"javascript:document.title='x'\"></object>",
      "<embed src=\"javascript:document.title='x'\">",
      "<form><button formaction=\"javascript:document.title='x'\">b</button></form>",
      "<details open ontoggle=\"document.title='x'\">d</details>",
      "<img src=\"data:text/html,<script>document.title='x'</script>\">",
      "<a href=\"data:text/html,<script>document.title='x'</script>\">a</a>",
      "<div style=\"background:url(javascript:document.title='x')\">s</div>",
      "<!--<img src=x onerror=\"document.title='x'\">-->",
      "<![CDATA[<img src=x onerror=\"document.title='x'\">]]>",
      "<table><td><style></td><img src=x onerror=\"document.title='x'\"></style>",
      "<select><template><style><img src=x onerror=\"document.title='x'\"></style></template>",
      "<svg><style>&lt;/style&gt;&lt;img src=x onerror=\"document.title='x'\"&gt;</style></svg>",
      "<p id=\"</p><img src=x onerror=document.title='x'>\">p</p>",
      "<textarea></textarea><img src=x onerror=\"document.title='x'\">",
      "<pre>\n<img src=x onerror=\"document.title='x'\"></pre>",
  };
  return p;
}

TEST(SanitizeUGCTest, PayloadsLoseTheirCodeAndReadBackUnchanged) {
  for (const std::string& in : Payloads()) {
    for (std::string_view prefix : {"", ".HXReg"}) {
      const std::string out = Clean(in, prefix);
      Fragment once(out);
      EXPECT_EQ(Unsafe(once.Root()), "") << in << " -> " << out;
      std::string again;
      RenderChildren(again, once.Root(), nullptr);
      Fragment twice(again);
      EXPECT_EQ(Dump(once.Root()), Dump(twice.Root())) << in;
      EXPECT_EQ(again, out) << in;
    }
  }
}

// ---- In a browser -----------------------------------------------------------

// The path of the headless browser, or empty when it is not installed.
std::string Chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return {};
}

// The DOM of the page after loading it (and letting its timers run) in the
// headless browser, which reaches no network: every host name is unknown.
std::string DumpDOM(const std::string& browser, const std::string& dir, const std::string& page) {
  const std::string file = dir + "/page.html";
  {
    std::ofstream out(file, std::ios::binary);
    out << page;
  }
  std::vector<std::string> args = {browser,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--user-data-dir=" + dir + "/profile",
                                   "--host-resolver-rules=MAP * ~NOTFOUND",
                                   "--virtual-time-budget=2000",
                                   "--dump-dom",
                                   "file://" + file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return {};
  }
  // The browser gets a minute; then it is stopped.
  std::string dom;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    dom.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return dom;
}

TEST(SanitizeUGCTest, PayloadsDoNotRunInABrowser) {
  const std::string browser = Chromium();
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed";
  char tmpl[] = "/tmp/htmlsanitize-browser-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string head =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>safe</title></head><body>";
  std::string raw = head, clean = head;
  for (const std::string& p : Payloads()) {
    raw += "<div>" + p + "</div>";
    clean += "<div>" + Clean(p) + "</div><div>" + Clean(p, ".HXReg") + "</div>";
  }
  raw += "</body></html>";
  clean += "</body></html>";
  // The payloads themselves change the title, so the check can see it.
  const std::string rawDOM = DumpDOM(browser, dir, raw);
  EXPECT_NE(rawDOM.find("<title>x</title>"), std::string::npos) << rawDOM.substr(0, 300);
  const std::string cleanDOM = DumpDOM(browser, dir, clean);
  EXPECT_NE(cleanDOM.find("<title>safe</title>"), std::string::npos) << cleanDOM.substr(0, 300);
  std::filesystem::remove_all(dir);
}

TEST(SanitizeUGCTest, DeepNestingNeitherRecursesNorFails) {
  std::string in;
  // Deeper than the depth at which the parsed tree is flattened before it is freed.
  for (int i = 0; i < 3000; ++i) in += "<div>";
  in += "x";
  const std::string out = Clean(in);
  EXPECT_NE(out.find("x"), std::string::npos);
  EXPECT_EQ(out.substr(0, 10), "<div><div>");
}

// ---- PrefixCSS ------------------------------------------------------------

TEST(PrefixCSSTest, Table) {
  const std::vector<Case> cases = {
      {"a, b:hover { color: red }", ".HXReg a, .HXReg b:hover{color:red;}"},
      {":root { --main: #123 }", ".HXReg {--main:#123;}"},
      {":root .x { a: b }", ".HXReg  .x{a:b;}"},
      {":is(a, b) > p { x: y }", ".HXReg :is(a, b) > p{x:y;}"},
      {".HXRegForm input { x: y }", ".HXRegForm input{x:y;}"},
      {".HXReg p, .HXReg2 q {}", ".HXReg p, .HXReg2 q{}"},
      {"@keyframes spin { from { transform: rotate(0) } to { transform: rotate(1turn) } }",
       "@keyframes spin{from{transform:rotate(0);}to{transform:rotate(1turn);}}"},
      {"@-WEBKIT-keyframes s { 50% { a: b } }", "@-WEBKIT-keyframes s{50%{a:b;}}"},
      {"@font-face { font-family: X; src: url(x.woff) }",
       "@font-face{font-family:X;src:url(x.woff);}"},
      {"@media print { p { color: black } }", "@media print{.HXReg p{color:black;}}"},
      {"@media (min-width: 10px) { @supports (display: grid) { p { a: b } } }",
       "@media (min-width: 10px){@supports (display: grid){.HXReg p{a:b;}}}"},
      {"@import url(x.css) screen;  p{a:b}", "@import url(x.css) screen;.HXReg p{a:b;}"},
      {"/* head */ a { /* in */ color: red; /* tail */ } /* end */ b { x: y }",
       ".HXReg a{color:red;}.HXReg b{x:y;}"},
      {"a { color: red !important; margin : 0 auto }",
       ".HXReg a{color:red !important;margin:0 auto;}"},
      {"a[title=\"x,y\"], b { c: d }", ".HXReg a[title=\"x,y\"], .HXReg b{c:d;}"},
      {"a { ; junk junk; color: red }", ".HXReg a{color:red;}"},
      {"} a { b: c }", ".HXReg a{b:c;}"},
      {"{ lost } a { b: c }", ".HXReg a{b:c;}"},
      {"a { b: c", ".HXReg a{b:c;"},
      {"<!-- a { b: c } -->", ".HXReg a{b:c;}"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrefixCSS(c.in, ".HXReg"), c.want) << c.in;
}

TEST(CssTokenizerTest, TokensKeepTheirBytes) {
  const std::string sheet =
      "a#b.c:hover>d[e~='f\\'g']{--x:1.5e3px 10% u+00-ff url( a.png ) url(\"b\") calc(1 + 2) "
      "\\31 23 @media <!-- --> \"bad\n}";
  CssTokenizer tz(sheet);
  std::string back;
  std::vector<CssTokenType> types;
  for (CssToken t = tz.Next(); t.type != CssTokenType::kEOF; t = tz.Next()) {
    back += t.text;
    types.push_back(t.type);
  }
  EXPECT_EQ(back, sheet);
  using T = CssTokenType;
  const std::vector<T> want = {
      T::kIdent,      T::kHash,         T::kDelim,      T::kIdent,       T::kColon,
      T::kIdent,      T::kDelim,        T::kIdent,      T::kLeftSquare,  T::kIdent,
      T::kDelim,      T::kDelim,        T::kString,     T::kRightSquare, T::kLeftCurly,
      T::kIdent,      T::kColon,        T::kDimension,  T::kWhitespace,  T::kPercentage,
      T::kWhitespace, T::kUnicodeRange, T::kWhitespace, T::kURL,         T::kWhitespace,
      T::kFunction,   T::kString,       T::kRightParen, T::kWhitespace,  T::kFunction,
      T::kNumber,     T::kWhitespace,   T::kDelim,      T::kWhitespace,  T::kNumber,
      T::kRightParen, T::kWhitespace,   T::kIdent,      T::kWhitespace,  T::kAtKeyword,
      T::kWhitespace, T::kCDO,          T::kWhitespace, T::kCDC,         T::kWhitespace,
      T::kBadString,  T::kWhitespace,   T::kRightCurly,
  };
  EXPECT_EQ(types, want);
}

}  // namespace
}  // namespace omnix::htmlsanitize
