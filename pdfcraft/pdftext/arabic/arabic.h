// Arabic words set for a font that maps each character to one glyph: the
// letters replaced by their contextual presentation forms (where the font
// has them), diacritics kept in place, each word reversed and the order of
// the text's sections reversed, so that the result reads correctly when
// shown from left to right.
//
// The forms are chosen by a fixed letter table rather than by a shaping
// engine, so that every printed text keeps the letters it has always had.
#pragma once

#include <string>
#include <string_view>

#include "pdfcraft/pdf/font_handler.h"

namespace omnix::pdfcraft::pdftext::arabic {

// The four forms of a letter.
struct letterShape {
  char32_t Independent;  // isolated form
  char32_t Initial;      // form at the start of a word
  char32_t Medial;       // form between two joining letters
  char32_t Final;        // form at the end of a word
};

// A letter with its neighbours; 0 stands for none.
struct letterGroup {
  char32_t backLetter;   // the previous character
  char32_t letter;       // the character being shaped
  char32_t frontLetter;  // the next character
};

// The text with its Arabic sections shaped word by word and all sections in
// reverse order, joined by single blanks; a text without Arabic characters
// is returned unchanged. Invalid UTF-8 bytes become U+FFFD.
std::string Shape(std::string_view text, const pdf::FontHandler& font);

// The word with its letters in contextual form (when font has the form)
// and its characters reversed; a word that is not Arabic is unchanged.
std::string shapeWord(std::string_view word, const pdf::FontHandler& font);

// The form of g.letter between its neighbours; g.letter must be a key of
// the letter table (isLetter).
char32_t adjustLetter(const letterGroup& g);

// Whether the letter table has c.
bool isLetter(char32_t c);

// Whether every character is white space or in the Arabic block (U+0600 to
// U+06FF); true for the empty text.
bool IsArabic(std::string_view text);

// The text without tatweel and the short-vowel marks, alef wasla made plain
// alef.
std::string RemoveHarakat(std::string_view text);

// The text without tatweel and the short-vowel marks.
std::string normalizeTransform(std::string_view text);

}  // namespace omnix::pdfcraft::pdftext::arabic
