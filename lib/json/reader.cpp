#include "lib/json/reader.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <limits>

#include "lib/helpers/format/format.h"
#include "lib/helpers/utf8.h"
#include "lib/json/json.h"

namespace omnix::json {

namespace {

// Token offsets are 32-bit so that a token stays 12 bytes.
constexpr size_t kMaxInput = std::numeric_limits<uint32_t>::max();

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < helpers::utf8::kRuneSelf) {
      ++i;
      continue;
    }
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

// s with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ReplaceInvalid(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(s.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

std::string_view KindName(TokenKind k) {
  switch (k) {
    case TokenKind::kNull:
      return "null";
    case TokenKind::kTrue:
    case TokenKind::kFalse:
      return "bool";
    case TokenKind::kNumber:
      return "number";
    case TokenKind::kString:
    case TokenKind::kKey:
      return "string";
    case TokenKind::kArrayBegin:
    case TokenKind::kArrayEnd:
      return "array";
    default:
      return "object";
  }
}

}  // namespace

// Receives the parser's events and lays the tokens out in the reader.
struct TapeBuilder {
  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;

  static constexpr size_t max_array_size = static_cast<size_t>(-1);
  static constexpr size_t max_object_size = static_cast<size_t>(-1);
  static constexpr size_t max_string_size = static_cast<size_t>(-1);
  static constexpr size_t max_key_size = static_cast<size_t>(-1);

  explicit TapeBuilder(Reader& r) : reader(r) {}

  Reader& reader;
  std::vector<uint32_t> open;  // indices of the begin tokens not yet closed
  bool inParts = false;        // a text arrives in pieces, gathered in the arena
  uint32_t partsStart = 0;     // arena offset of the first piece

  void Push(TokenKind kind, bool inArena = false, uint32_t a = 0, uint32_t b = 0) {
    reader.tokens_.push_back(Reader::Token{kind, inArena, a, b});
  }

  void Part(string_view s) {
    if (!inParts) {
      inParts = true;
      partsStart = static_cast<uint32_t>(reader.arena_.size());
    }
    reader.arena_.append(s.data(), s.size());
  }

  // The last piece of a text. Texts that lie unchanged in the input are
  // referenced there; the others are gathered in the arena.
  void Finish(TokenKind kind, string_view s, bool isText) {
    const std::string_view in = reader.input_;
    if (!inParts && s.data() >= in.data() && s.data() + s.size() <= in.data() + in.size() &&
        (!isText || ValidUTF8({s.data(), s.size()}))) {
      Push(kind, false, static_cast<uint32_t>(s.data() - in.data()),
           static_cast<uint32_t>(s.size()));
      return;
    }
    Part(s);
    inParts = false;
    std::string& arena = reader.arena_;
    if (isText) {
      const std::string_view text(arena.data() + partsStart, arena.size() - partsStart);
      if (!ValidUTF8(text)) {
        std::string fixed = ReplaceInvalid(text);
        arena.resize(partsStart);
        arena.append(fixed);
      }
    }
    Push(kind, true, partsStart, static_cast<uint32_t>(arena.size() - partsStart));
  }

  void Open(TokenKind kind) {
    open.push_back(static_cast<uint32_t>(reader.tokens_.size()));
    Push(kind);
  }
  void Close(TokenKind kind) {
    reader.tokens_[open.back()].a = static_cast<uint32_t>(reader.tokens_.size());
    open.pop_back();
    Push(kind);
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code&) {
    Open(TokenKind::kArrayBegin);
    return true;
  }
  bool on_array_end(size_t, error_code&) {
    Close(TokenKind::kArrayEnd);
    return true;
  }
  bool on_object_begin(error_code&) {
    Open(TokenKind::kObjectBegin);
    return true;
  }
  bool on_object_end(size_t, error_code&) {
    Close(TokenKind::kObjectEnd);
    return true;
  }
  bool on_string_part(string_view s, size_t, error_code&) {
    Part(s);
    return true;
  }
  bool on_string(string_view s, size_t, error_code&) {
    Finish(TokenKind::kString, s, true);
    return true;
  }
  bool on_key_part(string_view s, size_t, error_code&) {
    Part(s);
    return true;
  }
  bool on_key(string_view s, size_t, error_code&) {
    Finish(TokenKind::kKey, s, true);
    return true;
  }
  bool on_number_part(string_view s, error_code&) {
    Part(s);
    return true;
  }
  bool on_int64(int64_t, string_view s, error_code&) {
    Finish(TokenKind::kNumber, s, false);
    return true;
  }
  bool on_uint64(uint64_t, string_view s, error_code&) {
    Finish(TokenKind::kNumber, s, false);
    return true;
  }
  bool on_double(double, string_view s, error_code&) {
    Finish(TokenKind::kNumber, s, false);
    return true;
  }
  bool on_bool(bool b, error_code&) {
    Push(b ? TokenKind::kTrue : TokenKind::kFalse);
    return true;
  }
  bool on_null(error_code&) {
    Push(TokenKind::kNull);
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
};

errors::Error Reader::Parse(std::string_view data) {
  tokens_.clear();
  arena_.clear();
  pos_ = 0;
  err_ = nullptr;
  depth_ = 0;
  input_ = data;
  auto fail = [this](std::string text) {
    tokens_.assign(1, Token{TokenKind::kEnd, false, 0, 0});
    arena_.clear();
    return errors::New(std::move(text));
  };
  if (data.size() > kMaxInput) return fail("json: text too long");
  // About one token per eight bytes in records; the vector grows past that.
  tokens_.reserve(data.size() / 8 + 8);

  boost::json::parse_options opt;
  opt.max_depth = kMaxNesting;
  opt.allow_invalid_utf8 = true;  // such bytes become U+FFFD (see TapeBuilder)
  boost::json::basic_parser<TapeBuilder> parser(opt, *this);
  boost::json::error_code ec;
  const size_t n = parser.write_some(false, data.data(), data.size(), ec);
  if (ec == boost::json::error::too_deep) {
    return fail(helpers::Sprintf("json: nesting deeper than %d levels", kMaxNesting));
  }
  if (ec) return fail("json: " + ec.message());
  if (n != data.size()) return fail("json: invalid character after top-level value");
  tokens_.push_back(Token{TokenKind::kEnd, false, 0, 0});
  return nullptr;
}

void Reader::AppendRaw(std::string& out) {
  const Token& first = tokens_[pos_];
  const size_t end = (first.kind == TokenKind::kArrayBegin || first.kind == TokenKind::kObjectBegin)
                         ? first.a + 1
                         : pos_ + 1;
  bool afterValue = false;  // a value was written last, so the next one needs a comma
  for (; pos_ < end; ++pos_) {
    const TokenKind kind = tokens_[pos_].kind;
    if (kind == TokenKind::kArrayEnd || kind == TokenKind::kObjectEnd) {
      out.push_back(kind == TokenKind::kArrayEnd ? ']' : '}');
      afterValue = true;
      continue;
    }
    if (afterValue) out.push_back(',');
    afterValue = true;
    switch (kind) {
      case TokenKind::kNull:
        out.append("null");
        break;
      case TokenKind::kTrue:
        out.append("true");
        break;
      case TokenKind::kFalse:
        out.append("false");
        break;
      case TokenKind::kNumber:
        out.append(Text());
        break;
      case TokenKind::kString:
        AppendString(out, Text());
        break;
      case TokenKind::kKey:
        AppendString(out, Text());
        out.push_back(':');
        afterValue = false;
        break;
      case TokenKind::kArrayBegin:
        out.push_back('[');
        afterValue = false;
        break;
      default:  // kObjectBegin
        out.push_back('{');
        afterValue = false;
        break;
    }
  }
}

void Reader::Mismatch(std::string_view want) {
  if (!err_) {
    std::string text = "json: cannot unmarshal ";
    text.append(KindName(Kind()));
    if (Kind() == TokenKind::kNumber) {
      text.push_back(' ');
      text.append(Text());
    }
    text.append(" into ");
    if (depth_ > 0) {
      text.append("field ");
      const int shown = depth_ < kMaxPath ? depth_ : kMaxPath;
      for (int i = 0; i < shown; ++i) {
        if (i > 0) text.push_back('.');
        text.append(path_[i]);
      }
      text.append(" of type ");
    } else {
      text.append("value of type ");
    }
    text.append(want);
    err_ = errors::New(std::move(text));
  }
  Skip();
}

}  // namespace omnix::json
