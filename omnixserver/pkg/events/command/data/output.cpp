#include "omnixserver/pkg/events/command/data/output.h"

#include <algorithm>
#include <cctype>

#include "lib/helpers/general/json_text.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "omnixbase/job/result.h"

namespace omnix::data {

namespace {

// Bytes reserved per cell in advance, so that lists of ordinary size are
// written without the buffer growing; markup formats carry more per cell.
constexpr size_t kBytesPerCell = 30;
constexpr size_t kBytesPerMarkupCell = 50;

// The cell texts of every column; each column's values are released once
// converted, so a long list holds its values and its texts only one column
// at a time.
std::vector<variant::StringList> cellTexts(std::span<const variant::RList> columns,
                                           std::string_view dateFormat) {
  std::vector<variant::StringList> texts;
  texts.reserve(columns.size());
  for (const variant::RList& c : columns) {
    if (c.IsAbsent()) {
      texts.emplace_back();
      continue;
    }
    texts.push_back(c.ToStringWithDateFormat(dateFormat));
  }
  return texts;
}

// The number of rows: the length of the first column.
size_t rowCount(const std::vector<variant::StringList>& texts) {
  return texts.empty() ? 0 : texts[0].size();
}

// Cell i of a column; a column shorter than the list reads as empty texts.
std::string_view cell(const variant::StringList& col, size_t i) {
  return i < col.size() ? std::string_view(col[i]) : std::string_view();
}

// s with every CR LF pair replaced by one blank.
void appendNoCRLF(std::string& out, std::string_view s) {
  size_t pos = 0;
  for (;;) {
    size_t cr = s.find("\r\n", pos);
    if (cr == std::string_view::npos) break;
    out.append(s.substr(pos, cr - pos));
    out.push_back(' ');
    pos = cr + 2;
  }
  out.append(s.substr(pos));
}

std::string noCRLF(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendNoCRLF(out, s);
  return out;
}

// The number of Unicode code points of s; every byte that is not valid UTF-8
// counts as one.
size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < helpers::utf8::kRuneSelf) {
      ++i;
    } else {
      i += helpers::utf8::DecodeRune(s, i).size;
    }
    ++n;
  }
  return n;
}

// HTML text: & ' < > and " as entities, nothing else changed.
void appendHTMLEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '\'':
        out.append("&#39;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&#34;");
        break;
      default:
        out.push_back(c);
    }
  }
}

// Whether r may stand in an XML document (XML 1.0 Char).
bool isXMLChar(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
}

// XML character data: markup characters and the white space that attribute
// normalisation would change as references; characters outside the XML
// range and invalid bytes as U+FFFD.
void appendXMLEscaped(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < helpers::utf8::kRuneSelf) {
      ++i;
      switch (b) {
        case '"':
          out.append("&#34;");
          continue;
        case '\'':
          out.append("&#39;");
          continue;
        case '&':
          out.append("&amp;");
          continue;
        case '<':
          out.append("&lt;");
          continue;
        case '>':
          out.append("&gt;");
          continue;
        case '\t':
          out.append("&#x9;");
          continue;
        case '\n':
          out.append("&#xA;");
          continue;
        case '\r':
          out.append("&#xD;");
          continue;
        default:
          break;
      }
      if (b < 0x20) {
        helpers::utf8::AppendRune(out, helpers::utf8::kRuneError);
      } else {
        out.push_back(static_cast<char>(b));
      }
      continue;
    }
    helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) {
      helpers::utf8::AppendRune(out, helpers::utf8::kRuneError);
    } else if (!isXMLChar(r.rune)) {
      helpers::utf8::AppendRune(out, helpers::utf8::kRuneError);
    } else {
      out.append(s.substr(i, r.size));
    }
    i += r.size;
  }
}

// XML 1.0 (fifth edition) NameStartChar, without ":" so that names stay
// valid for namespace-aware readers too.
bool isNameStart(char32_t r) {
  return (r >= 'A' && r <= 'Z') || r == '_' || (r >= 'a' && r <= 'z') || (r >= 0xC0 && r <= 0xD6) ||
         (r >= 0xD8 && r <= 0xF6) || (r >= 0xF8 && r <= 0x2FF) || (r >= 0x370 && r <= 0x37D) ||
         (r >= 0x37F && r <= 0x1FFF) || (r >= 0x200C && r <= 0x200D) ||
         (r >= 0x2070 && r <= 0x218F) || (r >= 0x2C00 && r <= 0x2FEF) ||
         (r >= 0x3001 && r <= 0xD7FF) || (r >= 0xF900 && r <= 0xFDCF) ||
         (r >= 0xFDF0 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0xEFFFF);
}

// XML 1.0 NameChar, without ":".
bool isNameChar(char32_t r) {
  return isNameStart(r) || r == '-' || r == '.' || (r >= '0' && r <= '9') || r == 0xB7 ||
         (r >= 0x300 && r <= 0x36F) || (r >= 0x203F && r <= 0x2040);
}

}  // namespace

std::string XMLElementName(std::string_view field) {
  std::string out;
  out.reserve(field.size() + 1);
  for (size_t i = 0; i < field.size();) {
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(field, i);
    const bool valid = !(r.rune == helpers::utf8::kRuneError && r.size == 1);
    if (out.empty() && valid && !isNameStart(r.rune) && isNameChar(r.rune)) {
      out.push_back('_');  // "1st" -> "_1st"
      out.append(field.substr(i, r.size));
    } else if (valid && (out.empty() ? isNameStart(r.rune) : isNameChar(r.rune))) {
      out.append(field.substr(i, r.size));
    } else {
      out.push_back('_');
    }
    i += r.size;
  }
  if (out.empty()) out = "_";
  return out;
}

std::string FormatOutputCSV(std::span<const variant::RList> columns, std::string_view dateFormat) {
  if (columns.empty()) return {};
  std::vector<variant::StringList> texts = cellTexts(columns, dateFormat);
  const size_t rows = rowCount(texts);
  std::string out;
  out.reserve(rows * texts.size() * kBytesPerCell);
  for (size_t i = 0; i < rows; ++i) {
    for (size_t j = 0; j < texts.size(); ++j) {
      if (j > 0) out.push_back(';');
      out.push_back('"');
      std::string_view s = cell(texts[j], i);
      if (s.find_first_of("\"\r") == std::string_view::npos) {
        out.append(s);
      } else {
        // CR LF pairs first, then the quotes of what remains.
        for (size_t k = 0; k < s.size(); ++k) {
          if (s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') {
            out.push_back(' ');
            ++k;
          } else if (s[k] == '"') {
            out.append("\"\"");
          } else {
            out.push_back(s[k]);
          }
        }
      }
      out.push_back('"');
    }
    out.append(kLineEnd);
  }
  return out;
}

std::string FormatOutputCSVSimple(std::span<const variant::RList> columns,
                                  std::string_view dateFormat) {
  if (columns.empty()) return {};
  std::vector<variant::StringList> texts = cellTexts(columns, dateFormat);
  const size_t rows = rowCount(texts);
  std::string out;
  out.reserve(rows * texts.size() * kBytesPerCell);
  for (size_t i = 0; i < rows; ++i) {
    if (i > 0) out.append(kLineEnd);
    for (size_t j = 0; j < texts.size(); ++j) {
      if (j > 0) out.push_back(';');
      out.append(cell(texts[j], i));
    }
  }
  return out;
}

std::string FormatOutputFixed(std::span<const variant::RList> columns, bool secondMode,
                              std::string_view dateFormat) {
  if (columns.empty()) return {};
  std::vector<variant::StringList> texts = cellTexts(columns, dateFormat);
  const size_t rows = rowCount(texts);
  if (secondMode) {
    for (variant::StringList& col : texts) {
      variant::StringList replaced = variant::NewStringList(col.size());
      for (size_t i = 0; i < col.size(); ++i) replaced[i] = noCRLF(col[i]);
      col = replaced;
    }
  }
  // The widths in code points, and every cell's own length beside it. In the
  // first mode both are measured on the text before its CR LF pairs become
  // blanks, so such a cell ends one position short per pair; readers of that
  // mode expect exactly this.
  std::vector<size_t> widths(texts.size(), 0);
  std::vector<std::vector<size_t>> lengths(texts.size());
  for (size_t j = 0; j < texts.size(); ++j) {
    lengths[j].resize(rows);
    for (size_t i = 0; i < rows; ++i) {
      lengths[j][i] = runeCount(cell(texts[j], i));
      widths[j] = std::max(widths[j], lengths[j][i]);
    }
  }
  std::string out;
  out.reserve(rows * texts.size() * kBytesPerCell);
  for (size_t i = 0; i < rows; ++i) {
    for (size_t j = 0; j < texts.size(); ++j) {
      std::string_view s = cell(texts[j], i);
      if (secondMode) {
        out.append(s);
      } else {
        appendNoCRLF(out, s);
      }
      out.append(widths[j] - lengths[j][i] + 1, ' ');
    }
    out.append(kLineEnd);
  }
  return out;
}

std::string FormatOutputHTML(std::span<const variant::RList> columns, std::string_view dateFormat) {
  if (columns.empty()) return "<table></table>";
  std::vector<variant::StringList> texts = cellTexts(columns, dateFormat);
  const size_t rows = rowCount(texts);
  std::string out;
  out.reserve(rows * texts.size() * kBytesPerMarkupCell + 32);
  out.append("<table>").append(kLineEnd);
  for (size_t i = 0; i < rows; ++i) {
    out.append("<tr>").append(kLineEnd);
    for (const variant::StringList& col : texts) {
      out.append("<td>");
      appendHTMLEscaped(out, cell(col, i));
      out.append("</td>").append(kLineEnd);
    }
    out.append("</tr>").append(kLineEnd);
  }
  out.append("</table>");
  return out;
}

std::string FormatOutputXML(std::span<const variant::RList> columns,
                            std::span<const std::string> fieldList, std::string_view dateFormat) {
  if (columns.empty()) return "<list></list>";
  std::vector<variant::StringList> texts = cellTexts(columns, dateFormat);
  const size_t rows = rowCount(texts);
  std::vector<std::string> names(texts.size());
  for (size_t j = 0; j < texts.size(); ++j) {
    names[j] = XMLElementName(j < fieldList.size() ? std::string_view(fieldList[j]) : "");
  }
  std::string out;
  out.reserve(rows * texts.size() * kBytesPerMarkupCell + 32);
  out.append("<list>").append(kLineEnd);
  for (size_t i = 0; i < rows; ++i) {
    out.append("<record>").append(kLineEnd);
    for (size_t j = 0; j < texts.size(); ++j) {
      out.push_back('<');
      out.append(names[j]);
      out.push_back('>');
      appendXMLEscaped(out, cell(texts[j], i));
      out.append("</");
      out.append(names[j]);
      out.push_back('>');
      out.append(kLineEnd);
    }
    out.append("</record>").append(kLineEnd);
  }
  out.append("</list>");
  return out;
}

std::string FormatOutputStringJSONObject(std::span<const variant::RList> columns, int64_t groups,
                                         std::string_view dateFormat) {
  const size_t n = groups > 0 ? static_cast<size_t>(groups) : 0;
  if (columns.empty() || columns.size() < n || columns[0].size() == 0) return "[]";
  std::vector<variant::StringList> texts = cellTexts(columns, dateFormat);
  const size_t rows = rowCount(texts);
  std::string out;
  out.reserve(rows * texts.size() * kBytesPerCell);
  auto writeRow = [&](size_t i) {
    out.push_back('[');
    for (size_t j = n; j < texts.size(); ++j) {
      if (j > n) out.push_back(',');
      helpers::AddJSONStringToBuilder(out, cell(texts[j], i));
    }
    out.push_back(']');
  };
  if (n == 0) {
    out.push_back('[');
    for (size_t i = 0; i < rows; ++i) {
      if (i > 0) out.push_back(',');
      writeRow(i);
    }
    out.push_back(']');
    return out;
  }

  // Each level keeps its open group's text and a running number that counts
  // every group opened at that level over the whole list.
  std::vector<bool> open(n, false);
  std::vector<std::string_view> openText(n);
  std::vector<int64_t> counter(n, 0);
  out.push_back('{');
  for (size_t i = 0; i < rows; ++i) {
    size_t level = 0;
    while (level < n && open[level] && helpers::EqualFold(cell(texts[level], i), openText[level])) {
      ++level;
    }
    bool afterKey = false;
    if (level < n) {
      if (open[level]) {
        out.push_back(']');
        for (size_t d = n - 1; d > level; --d) {
          out.push_back('}');
          open[d] = false;
        }
        out.push_back(',');
      }
      for (size_t k = level; k < n; ++k) {
        ++counter[k];
        std::string key = "#" + std::to_string(counter[k]) + "_";
        key.append(cell(texts[k], i));
        helpers::AddJSONStringToBuilder(out, key);
        out.append(k == n - 1 ? ":[" : ":{");
        open[k] = true;
        openText[k] = cell(texts[k], i);
      }
      afterKey = true;
    }
    if (!afterKey) out.push_back(',');
    writeRow(i);
  }
  out.push_back(']');
  for (size_t k = 0; k + 1 < n; ++k) out.push_back('}');
  out.push_back('}');
  return out;
}

namespace {

// The JSON writer takes every column as long as the first; a column that
// could not be computed at all reads as missing values.
std::string rowsToJSON(std::span<const variant::RList> columns, bool hashDates) {
  const size_t rows = columns.empty() ? 0 : columns[0].size();
  bool complete = true;
  for (const variant::RList& c : columns) complete = complete && c.size() >= rows;
  if (complete) return variant::RListArrayToJSON(columns, hashDates);
  std::vector<variant::RList> padded(columns.begin(), columns.end());
  for (variant::RList& c : padded) {
    if (c.size() < rows) c = variant::NewVariantList(rows);
  }
  return variant::RListArrayToJSON(padded, hashDates);
}

}  // namespace

Output FormatOutput(std::span<const variant::RList> columns, std::string_view format,
                    std::span<const std::string> fieldList, int64_t groups,
                    std::string_view dateFormat) {
  std::string name(format);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "CSV") return {job::ResponseText, FormatOutputCSV(columns, dateFormat)};
  if (name == "HTML") return {job::ResponseText, FormatOutputHTML(columns, dateFormat)};
  if (name == "JSON") return {job::ResponseJSON, rowsToJSON(columns, false)};
  if (name == "FIXED") return {job::ResponseText, FormatOutputFixed(columns, false, dateFormat)};
  if (name == "JSON#") return {job::ResponseJSON, rowsToJSON(columns, true)};
  if (name == "FIXED2") return {job::ResponseText, FormatOutputFixed(columns, true, dateFormat)};
  if (name == "SIMPLE") return {job::ResponseText, FormatOutputCSVSimple(columns, dateFormat)};
  if (name == "JSONOBJECT") {
    return {job::ResponseJSON, FormatOutputStringJSONObject(columns, groups, dateFormat)};
  }
  return {job::ResponseXML, FormatOutputXML(columns, fieldList, dateFormat)};
}

}  // namespace omnix::data
