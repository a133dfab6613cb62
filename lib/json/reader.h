// The token reader under the JSON codec (codec.h).
//
// Parse checks the whole text with Boost.JSON's SAX parser and lays it out as
// a flat list of tokens, so that nothing is assigned when the text is not
// JSON, and so that the typed decoding above can walk, look ahead and skip
// without recursion into a document tree. Each token keeps its text:
//   - strings and keys unescaped; bytes that are not valid UTF-8 become
//     U+FFFD, one per byte, as the clients' JSON library reads them;
//   - numbers as written, so that a Decimal or a 64-bit integer is read from
//     its digits and never passes through a double.
// Texts without escapes point into the input, which must outlive the reader.
//
// This header keeps Boost.JSON out of every record's includes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::json {

// The deepest nesting of arrays and objects a text may have. The parser
// under the reader recurses once per level, at about 1 KiB of native stack
// per level under AddressSanitizer (a few hundred bytes in a release build),
// so this many levels fit with room to spare in a thread stack of 256 KiB,
// smaller than any thread of the server has. No record of the system comes
// near it.
inline constexpr size_t kMaxNesting = 128;

enum class TokenKind : uint8_t {
  kNull,
  kTrue,
  kFalse,
  kNumber,
  kString,
  kKey,  // a member name of an object; its value follows
  kArrayBegin,
  kArrayEnd,
  kObjectBegin,
  kObjectEnd,
  kEnd,  // after the last token of the document
};

class Reader {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads data as one JSON value (white space around it allowed). Fails with
  // "json: " and the parser's message on a syntax error, with "json: nesting
  // deeper than 128 levels" past kMaxNesting, and for a text too long to
  // index; the reader is then at kEnd. data must outlive the reader.
  errors::Error Parse(std::string_view data);

  // ---- Walking the tokens ----
  TokenKind Kind() const { return tokens_[pos_].kind; }
  // The text of a string, key or number token (empty for the others).
  std::string_view Text() const {
    const Token& t = tokens_[pos_];
    return {(t.inArena ? arena_.data() : input_.data()) + t.a, t.b};
  }
  // Moves to the next token.
  void Next() { ++pos_; }
  // Moves past the current value: one token, or a whole array or object.
  void Skip() {
    const Token& t = tokens_[pos_];
    pos_ = (t.kind == TokenKind::kArrayBegin || t.kind == TokenKind::kObjectBegin) ? t.a + 1
                                                                                   : pos_ + 1;
  }
  // Appends the current value in the system's form (no white space, strings
  // escaped as AppendString writes them, numbers as written) and moves past it.
  void AppendRaw(std::string& out);

  // ---- Errors ----
  // Decoding goes on after a value that does not fit, so that the rest of a
  // record is still read; the first error is kept and reported at the end.
  void SetError(errors::Error err) {
    if (!err_) err_ = std::move(err);
  }
  // Records that the current value cannot go into a value of type `want` and
  // skips it: "json: cannot unmarshal string into field Passing.LoopID of
  // type uint8" (a number names itself: "number 300").
  void Mismatch(std::string_view want);
  const errors::Error& Error() const { return err_; }

  // ---- Where decoding stands, for error texts ----
  void PushKey(std::string_view key) {
    if (depth_ < kMaxPath) path_[depth_] = key;
    ++depth_;
  }
  void PopKey() { --depth_; }

 private:
  struct Token {
    TokenKind kind;
    bool inArena;  // text lies in arena_ rather than in the input
    uint32_t a;    // text: its offset; begin token: index of the matching end token
    uint32_t b;    // text: its length in bytes
  };
  friend struct TapeBuilder;

  // Keys kept for error texts; deeper levels are left out of the path.
  static constexpr int kMaxPath = 8;

  std::vector<Token> tokens_{Token{TokenKind::kEnd, false, 0, 0}};
  std::string arena_;                            // texts that differ from their bytes in the input
  std::string_view input_;                       // the parsed text
  size_t pos_ = 0;                               // the current token
  errors::Error err_;                            // the first decoding error
  std::array<std::string_view, kMaxPath> path_;  // keys leading to the current value
  int depth_ = 0;                                // number of keys in the path
};

}  // namespace omnix::json
