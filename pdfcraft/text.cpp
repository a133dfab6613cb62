#include "pdfcraft/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "lib/helpers/utf8.h"
#include "pdfcraft/pdftext/string_modifications.h"
#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft {

namespace {

errors::Error noFont() { return errors::Foreign("no font set"); }

// One character of a text: its code point and bytes.
struct Char {
  char32_t rune;  // the code point, U+FFFD for an invalid byte
  size_t pos;     // first byte in the text
  size_t size;    // bytes
};

std::vector<Char> chars(std::string_view text) {
  std::vector<Char> out;
  for (size_t pos = 0; pos < text.size();) {
    const auto r = helpers::utf8::DecodeRune(text, pos);
    out.push_back({r.rune, pos, r.size});
    pos += r.size;
  }
  return out;
}

size_t charCount(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) pos += helpers::utf8::DecodeRune(text, pos).size;
  return n;
}

// A maximal run of characters that the font has, or that it lacks.
struct Run {
  std::string_view text;  // the run's bytes
  bool has;               // the font has these characters
};

std::vector<Run> glyphRuns(const pdf::FontHandler& font, std::string_view text) {
  const auto cs = chars(text);
  std::vector<char32_t> runes;
  runes.reserve(cs.size());
  for (const auto& c : cs) runes.push_back(c.rune);
  const auto has = font.HasGylph(runes);
  std::vector<Run> runs;
  for (size_t i = 0; i < cs.size();) {
    size_t j = i + 1;
    while (j < cs.size() && has[j] == has[i]) ++j;
    const size_t end = j < cs.size() ? cs[j].pos : text.size();
    runs.push_back({text.substr(cs[i].pos, end - cs[i].pos), static_cast<bool>(has[i])});
    i = j;
  }
  return runs;
}

// Spacing and scaling added to a measured width.
double spaced(const TextChunk& c, double width, std::string_view line) {
  const double cs = c.CharSpacing.Pt();
  if (cs != 0) width += cs * static_cast<double>(charCount(line) - 1);
  if (c.TextScaling != 0) width *= c.TextScaling / 100;
  return width;
}

// Saves the state and moves the origin to the anchor (x, top from the page
// top), rotated and made transparent as asked.
void openFrame(pdf::Page& page, double left, double top, double rotate, double transparency) {
  page.GraphicsState_q();
  const double x = left;
  const double y = page.Data.MediaBox.URY - top;
  if (rotate != 0) {
    const double a = rotate * std::numbers::pi / 180;
    page.GraphicsState_cm(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), x, y);
  } else {
    page.GraphicsState_cm(1, 0, 0, 1, x, y);
  }
  if (transparency > 0 && transparency <= 1) {
    auto alpha = types::MakeNumber(1 - transparency);
    auto dict =
        std::make_shared<types::Dictionary>(types::Dictionary::Map{{"ca", alpha}, {"CA", alpha}});
    page.GraphicsState_gs(page.AddExtGState(dict));
  }
}

double lineHeightOf(double boxLineHeight, const TextChunk& c) {
  if (boxLineHeight != 0) return boxLineHeight;
  return c.Font ? c.Font->GetHeight(c.FontSize) : 0;
}

}  // namespace

double TextChunk::getLineWidth(std::string_view line) const {
  if (line.empty() || !Font) return 0;
  double w = 0;
  if (const auto fallback = Font->FallbackFont()) {
    for (const auto& run : glyphRuns(*Font, line)) {
      w += run.has ? Font->GetWidth(run.text, FontSize) : fallback->GetWidth(run.text, FontSize);
    }
  } else {
    w = Font->GetWidth(line, FontSize);
  }
  return spaced(*this, w, line);
}

Length TextChunk::FontHeight() const { return Pt(Font ? Font->GetHeight(FontSize) : 0); }

errors::Result<std::string> TextChunk::setFontAndColor(pdf::Page& page) const {
  const pdfcraft::Color* color = Color.get();
  if (!Color && !OutlineColor) color = &ColorRGBBlack;
  const double outline = OutlineWidth.Pt();
  if (Bold && outline == 0 && color != nullptr && !OutlineColor) {
    color->Build(page, false);
    color->Build(page, true);
    page.GraphicsState_w(0.05 * FontSize);
    page.TextState_Tr(2);
  } else {
    page.GraphicsState_w(outline);
    if (color != nullptr && OutlineColor && outline != 0) {
      color->Build(page, false);
      OutlineColor->Build(page, true);
      page.TextState_Tr(2);
    } else if (color != nullptr) {
      color->Build(page, false);
      page.TextState_Tr(0);
    } else if (OutlineColor && outline != 0) {
      page.TextState_Tr(1);
      OutlineColor->Build(page, true);
    }
  }
  auto [warning, err] = DashPattern.Build(page);
  if (err) return {warning, err};
  page.TextState_Tc(CharSpacing.Pt());
  page.TextState_Tz(TextScaling != 0 ? TextScaling : 100);
  page.TextState_Tf(Font, FontSize);
  return {warning, nullptr};
}

errors::Result<std::string> TextChunk::draw(pdf::Page& page, double x, double y) const {
  if (!Font) return {{}, noFont()};
  auto [warning, err] = setFontAndColor(page);
  if (err) return {{}, err};
  const double c = Italic ? 0.333 : 0;
  const auto show = [&](double at, std::string_view text) {
    page.TextObjects_BT();
    page.TextPosition_Tm(1, 0, c, 1, at, y);
    page.TextShowing_Tj(text);
    page.TextObjects_ET();
  };
  if (const auto fallback = Font->FallbackFont()) {
    double at = x;
    bool first = true;
    for (const auto& run : glyphRuns(*Font, Text)) {
      const std::string shown = pdftext::StringModifications(run.text, *Font);
      double width;
      if (run.has) {
        if (!first) page.TextState_Tf(Font, FontSize);
        width = Font->GetWidth(shown, FontSize);
      } else {
        page.TextState_Tf(fallback, FontSize);
        width = fallback->GetWidth(shown, FontSize);
      }
      show(at, shown);
      at += width;
      first = false;
    }
  } else {
    show(x, pdftext::StringModifications(Text, *Font));
  }
  if (Underline) {
    const double t = Font->GetUnderlineThickness(FontSize);
    const double p = Font->GetUnderlinePosition(FontSize);
    page.Path_re(x, y + p - t, getLineWidth(Text), t);
    page.Path_f();
  }
  if (StrikeThrough) {
    page.Path_re(x, y + Font->GetTop(FontSize) / 3, getLineWidth(Text),
                 Font->GetUnderlineThickness(FontSize));
    page.Path_f();
  }
  return {warning, nullptr};
}

double TextElement::lineHeight() const { return lineHeightOf(LineHeight, *this); }

double TextElement::getLineWidth(std::string_view line) const {
  if (line.empty() || !Font) return 0;
  return spaced(*this, Font->GetWidth(line, FontSize), line);
}

Length TextElement::TextHeight() const {
  const auto breaks = std::count(Text.begin(), Text.end(), '\n');
  return Pt(lineHeight() * static_cast<double>(breaks + 1));
}

errors::Result<std::string> TextElement::Build(pdf::Page& page) const {
  if (Text.empty()) return {};
  if (!Font) return {{}, noFont()};
  auto [warning, err] = setFontAndColor(page);
  if (err) return {warning, err};
  openFrame(page, Left.Pt(), Top.Pt(), Rotate, Transparency);
  const double lh = lineHeight();
  TextChunk line = *this;
  size_t start = 0;
  for (int i = 0;; ++i) {
    const size_t end = std::min(Text.find('\n', start), Text.size());
    line.Text = Text.substr(start, end - start);
    const double w = getLineWidth(line.Text);
    double x = 0;
    if (TextAlign == 1) {
      x = -w / 2;
    } else if (TextAlign == 2) {
      x = -w;
    }
    auto [lineWarning, lineErr] = line.draw(page, x, -i * lh);
    if (lineErr) {
      page.GraphicsState_Q();
      return {{}, lineErr};
    }
    warning += lineWarning;
    if (end == Text.size()) break;
    start = end + 1;
  }
  page.GraphicsState_Q();
  return {warning, nullptr};
}

std::pair<std::vector<chunkLine>, std::string> TextChunkBoxElement::wrapLines() const {
  const double W = Width.Pt();
  std::vector<chunkLine> lines;
  const auto raise = [](chunkLine& line, double h, double top) {
    line.Height = std::max(line.Height, h);
    line.MaxTop = std::max(line.MaxTop, top);
  };
  const auto piece = [](const TextChunk& c, std::string text) {
    TextChunk p = c;
    p.Text = std::move(text);
    return p;
  };
  for (const auto& chunk : Chunks) {
    double cs = chunk.CharSpacing.Pt();
    if (chunk.TextScaling != 0) cs *= chunk.TextScaling / 100;
    const double s = chunk.getLineWidth(" ");
    std::string text;
    text.reserve(chunk.Text.size());
    for (size_t i = 0; i < chunk.Text.size(); ++i) {
      if (chunk.Text[i] == '\r' && i + 1 < chunk.Text.size() && chunk.Text[i + 1] == '\n') continue;
      text += chunk.Text[i];
    }
    const double h = lineHeightOf(LineHeight, chunk);
    const double top = chunk.Font ? chunk.Font->GetTop(chunk.FontSize) : 0;
    size_t segStart = 0;
    for (size_t j = 0;; ++j) {
      const size_t segEnd = std::min(text.find('\n', segStart), text.size());
      const std::string_view segment = std::string_view(text).substr(segStart, segEnd - segStart);
      if (lines.empty() || j > 0) lines.emplace_back();
      const double w = chunk.getLineWidth(segment);
      if (W == 0 || lines.back().Width + w <= W) {
        auto& line = lines.back();
        line.Width += w;
        raise(line, h, top);
        if (!segment.empty()) {
          line.Chunks.push_back(piece(chunk, std::string(segment)));
          line.ChunkWidths.push_back(w);
        }
      } else {
        size_t wordStart = 0;
        for (size_t k = 0;; ++k) {
          const size_t wordEnd = std::min(segment.find(' ', wordStart), segment.size());
          const std::string_view word = segment.substr(wordStart, wordEnd - wordStart);
          const double ww = chunk.getLineWidth(word);
          bool placed = false;
          if (!lines.back().Chunks.empty()) {
            auto& line = lines.back();
            if (k == 0) {
              // The segment continues the text of the line (a word may be
              // split over two runs), so its first word takes no blank.
              if (line.Width + ww + cs <= W) {
                raise(line, h, top);
                if (!word.empty()) {
                  line.Chunks.push_back(piece(chunk, std::string(word)));
                  line.ChunkWidths.push_back(ww + cs);
                  line.Width += ww + cs;
                }
                placed = true;
              }
            } else if (line.Width + ww + (s + cs) + cs <= W) {
              const double pw = ww + s + 2 * cs;
              line.Chunks.push_back(piece(chunk, " " + std::string(word)));
              line.ChunkWidths.push_back(pw);
              line.Width += pw;
              raise(line, h, top);
              placed = true;
            }
            if (!placed) lines.emplace_back();
          }
          if (!placed) {
            if (ww <= W) {
              if (!word.empty()) {
                auto& line = lines.back();
                line.Chunks.push_back(piece(chunk, std::string(word)));
                line.ChunkWidths.push_back(ww);
                line.Width += ww;
                raise(line, h, top);
              }
            } else {
              // A word wider than the box is broken between characters.
              {
                auto& line = lines.back();
                line.Height = h;
                line.MaxTop = top;
                line.Chunks.push_back(piece(chunk, ""));
                line.ChunkWidths.push_back(0);
              }
              for (const auto& c : chars(word)) {
                const std::string_view ch = word.substr(c.pos, c.size);
                const double cw = chunk.getLineWidth(ch);
                if (lines.back().Width + cw + cs > W - 0.1) {
                  chunkLine fresh;
                  fresh.Height = h;
                  fresh.MaxTop = top;
                  fresh.Chunks.push_back(piece(chunk, ""));
                  fresh.ChunkWidths.push_back(0);
                  lines.push_back(std::move(fresh));
                }
                auto& line = lines.back();
                line.Chunks.back().Text += ch;
                line.Width += cw + cs;
                line.ChunkWidths.back() += cw;
              }
            }
          }
          if (wordEnd == segment.size()) break;
          wordStart = wordEnd + 1;
        }
      }
      if (segEnd == text.size()) break;
      segStart = segEnd + 1;
    }
  }

  std::string warning;
  const double limit = (1 + HeightBufferRel) * Height.Pt();
  if (limit > 0) {
    double rest = limit;
    for (size_t i = 0; i < lines.size(); ++i) {
      rest -= lines[i].Height;
      if (rest < 0) {
        lines.resize(i);
        warning = "Text \"";
        for (const auto& c : Chunks) warning += c.Text;
        warning += "\" truncated";
        break;
      }
    }
  }
  return {std::move(lines), std::move(warning)};
}

Length TextChunkBoxElement::TextHeight() const {
  double total = 0;
  for (const auto& line : wrapLines().first) total += line.Height;
  return Pt(total);
}

errors::Result<std::string> TextChunkBoxElement::Build(pdf::Page& page) const {
  if (Chunks.empty()) return {};
  for (const auto& c : Chunks) {
    if (!c.Font) return {{}, noFont()};
  }
  auto [lines, warning] = wrapLines();
  if (lines.empty()) return {warning, nullptr};
  if (!lines[0].Chunks.empty()) {
    auto [w, err] = lines[0].Chunks[0].setFontAndColor(page);
    if (err) return {warning, err};
    warning += w;
  }
  openFrame(page, Left.Pt(), Top.Pt(), Rotate, Transparency);
  double total = 0;
  for (const auto& line : lines) total += line.Height;
  double y = lines[0].Height - lines[0].MaxTop;
  const double boxHeight = Height.Pt();
  if (boxHeight > 0) {
    if (VerticalAlign == 1) {
      y -= (boxHeight - total) / 2;
    } else if (VerticalAlign == 2) {
      y -= boxHeight - total;
    }
  }
  const double W = Width.Pt();
  for (const auto& line : lines) {
    y -= line.Height;
    if (line.Chunks.empty()) continue;
    double x = 0;
    if (TextAlign == 1) {
      x = (W - line.Width) / 2;
    } else if (TextAlign == 2) {
      x = W - line.Width;
    }
    for (size_t k = 0; k < line.Chunks.size(); ++k) {
      auto [w, err] = line.Chunks[k].draw(page, x, y);
      if (err) {
        page.GraphicsState_Q();
        return {{}, err};
      }
      warning += w;
      x += line.ChunkWidths[k];
    }
  }
  page.GraphicsState_Q();
  return {warning, nullptr};
}

void TextChunkBoxElement::ShrinkToFit() {
  // Wrapped without a box, only explicit line breaks end lines.
  TextChunkBoxElement unbounded = *this;
  unbounded.Width = Pt(0);
  unbounded.Height = Pt(0);
  const auto lines = unbounded.wrapLines().first;
  double f = 1;
  const double H = Height.Pt();
  double total = 0;
  for (const auto& line : lines) total += line.Height;
  if (H > 0 && total > H) f = H / total * 0.999;
  const double W = Width.Pt();
  if (W > 0) {
    double maxWidth = 0;
    double maxSpacing = 0;
    for (const auto& line : lines) {
      maxWidth = std::max(maxWidth, line.Width);
      double spacing = 0;
      for (const auto& c : line.Chunks) {
        const double cs = c.CharSpacing.Pt();
        if (cs != 0) spacing += static_cast<double>(charCount(c.Text)) * cs;
      }
      maxSpacing = std::max(maxSpacing, spacing);
    }
    if (maxWidth > W) f = std::min(f, (W - maxSpacing) / maxWidth * 0.999);
  }
  if (f != 1) {
    for (auto& c : Chunks) c.FontSize *= f;
  }
}

TextChunkBoxElement TextBoxElement::toChunkBox() const {
  TextChunkBoxElement box;
  box.Chunks.push_back(static_cast<const TextChunk&>(*this));
  box.Transparency = Transparency;
  box.LineHeight = LineHeight;
  box.Left = Left;
  box.Top = Top;
  box.Width = Width;
  box.Height = Height;
  box.Rotate = Rotate;
  box.TextAlign = TextAlign;
  box.VerticalAlign = VerticalAlign;
  box.HeightBufferRel = HeightBufferRel;
  return box;
}

errors::Result<std::string> TextBoxElement::Build(pdf::Page& page) const {
  return toChunkBox().Build(page);
}

Length TextBoxElement::TextHeight() const { return toChunkBox().TextHeight(); }

void TextBoxElement::ShrinkToFit() {
  auto box = toChunkBox();
  box.ShrinkToFit();
  FontSize = box.Chunks[0].FontSize;
}

}  // namespace omnix::pdfcraft
