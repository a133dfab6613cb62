#include "pdfcraft/parser/syntax.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pdfcraft/parser/parser.h"

namespace omnix::pdfcraft::parser {
namespace {

using namespace types;

// A short text naming the kind and value of a parsed object, so that a table
// can state what each input must read as.
std::string Describe(const ObjectPtr& obj) {
  if (const auto* s = As<String>(obj)) return "String:" + s->Value;
  if (const auto* n = As<Name>(obj)) return "Name:" + n->Value;
  if (const auto* i = As<Int>(obj)) return "Int:" + std::to_string(i->Value);
  if (const auto* r = As<Reference>(obj)) {
    return "Ref:" + std::to_string(r->Number) + " " + std::to_string(r->Generation);
  }
  if (As<Number>(obj) != nullptr) return "Number:" + obj->ToRawBytes();
  if (const auto* b = As<Boolean>(obj)) return b->Value ? "Bool:true" : "Bool:false";
  if (As<Null>(obj) != nullptr) return "Null";
  if (const auto* d = As<Date>(obj)) {
    using namespace std::chrono;
    return "Date:" + std::to_string(floor<seconds>(d->Value).time_since_epoch().count()) + "@" +
           std::to_string(d->Offset.count());
  }
  if (obj) return "Raw:" + obj->ToRawBytes();
  return "absent";
}

struct Case {
  std::string input;  // what the reader is given
  std::string want;   // Describe of the result, or "error:<text>"
  std::string rest;   // the input left after a success
};

void RunTable(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto [value, rest, err] = readAny(c.input);
    if (err) {
      EXPECT_EQ("error:" + errors::Text(err), c.want) << c.input;
      continue;
    }
    EXPECT_EQ(Describe(value), c.want) << c.input;
    EXPECT_EQ(std::string(rest), c.rest) << c.input;
  }
}

TEST(SyntaxTest, LiteralStrings) {
  RunTable({
      {"(a(b)c) x", "String:a(b)c", " x"},
      {"(a\\)b)", "String:a)b", ""},
      {"(\\101)", "String:A", ""},
      {"(\\1011)", "String:A1", ""},
      {"(\\777)", "String:\xFF", ""},
      {"(\\12)", "error:invalid String escaping", ""},
      {"(\\q)", "error:invalid String escaping", ""},
      {"(ab\\", "error:invalid String escaping", ""},
      {"(abc", "error:unterminated String", ""},
      {"(a\\\r\nb)", "String:a\nb", ""},
      {"(a\rb)", "String:a\rb", ""},
      {"(\\b\\f\\n\\r\\t\\\\\\()", "String:\b\f\n\r\t\\(", ""},
      {"()", "String:", ""},
  });
}

TEST(SyntaxTest, HexStrings) {
  RunTable({
      {"<48656C6C6F>", "String:Hello", ""},
      {"<48656c6c6f>/N", "String:Hello", "/N"},
      {"<48 65>", "String:He", ""},
      {"<>", "String:", ""},
      {"<4 8>", "error:invalid Hex String", ""},
      {"<ABC>", "error:invalid Hex String", ""},
      {"<4865", "error:unterminated Hex String", ""},
  });
}

TEST(SyntaxTest, Names) {
  RunTable({
      {"/A#20B ", "Name:A B", " "},
      {"/A#2", "Name:A#2", ""},
      {"/Type/Page", "Name:Type", "/Page"},
      {"/ ", "error:invalid name", ""},
      {"/", "error:invalid name", ""},
      {"/A#zz", "error:name is invalid hex code", ""},
  });
}

TEST(SyntaxTest, SimpleValues) {
  RunTable({
      {"12 0 R", "Ref:12 0", ""},
      {"12 0 R]", "Ref:12 0", "]"},
      {"12 0 RG", "Int:12", " 0 RG"},
      {"-3 0 R", "Int:-3", " 0 R"},
      // A key after an array that ends in two integers is no reference.
      {"5 0] /R 1", "Int:5", " 0] /R 1"},
      {"-3", "Int:-3", ""},
      {"+7", "Int:7", ""},
      {"3.5", "Number:3.5", ""},
      {".5", "Number:0.5", ""},
      {"-.5", "Number:-0.5", ""},
      {"1e3", "Number:1000", ""},
      {"12345678901234567890", "Number:12345678901234567168", ""},
      {"true false", "Bool:true", " false"},
      {"null", "Null", ""},
      {"abc", "error:unknown value type", ""},
      {"nan", "error:unknown value type", ""},
      {"inf", "error:unknown value type", ""},
      {")", "error:unknown value type", ""},
      {"", "error:eof", ""},
      {"  % only a comment\n", "error:eof", ""},
  });
}

TEST(SyntaxTest, Dates) {
  // 2024-01-31 12:00:00 at +01:00 is 11:00 UTC.
  RunTable({
      {"(D:20240131120000+01'00')", "Date:1706698800@3600", ""},
      {"(D:20240131120000-05'30')", "Date:1706722200@-19800", ""},
      {"(D:20240131120000Z)", "Date:1706702400@0", ""},
      {"(D:2024)", "String:D:2024", ""},
      {"(D:20240131120000+01'00)", "String:D:20240131120000+01'00", ""},
      {"(D:20241331120000Z)", "String:D:20241331120000Z", ""},
      {"<443A32303234303133313132303030305A>", "String:D:20240131120000Z", ""},
  });
}

TEST(SyntaxTest, ArraysAndDictionaries) {
  RunTable({
      {"[1 2 0 R /N (s)]", "Raw:[1 2 0 R /N (s)]", ""},
      {"[]x", "Raw:[]", "x"},
      {"[1 2", "error:unterminated Array", ""},
      {"[1 abc]", "error:unknown value type", ""},
      {"<</A 1 % note\n>>", "Raw:<<\n/A 1\n>>\n", ""},
      {"<</A 1 /A 2>>", "Raw:<<\n/A 2\n>>\n", ""},
      {"<</A [<</B 3 0 R>>]>>", "Raw:<<\n/A [<<\n/B 3 0 R\n>>\n]\n>>\n", ""},
      {"<</A 1", "error:dictionary end not found", ""},
      {"<<1 2>>", "error:value is not a Name", ""},
      {"%c\n/N", "Name:N", ""},
  });
}

TEST(SyntaxTest, NestingHasALimit) {
  const std::string ok = std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']');
  auto [value, rest, err] = readAny(ok);
  EXPECT_FALSE(err) << errors::Text(err);
  const std::string deep(100000, '[');
  EXPECT_EQ(errors::Text(readAny(deep).err), "nesting too deep");
  std::string dicts;
  for (int i = 0; i <= kMaxNesting; ++i) dicts += "<</A ";
  EXPECT_EQ(errors::Text(readAny(dicts).err), "nesting too deep");
}

TEST(SyntaxTest, WordsAndComments) {
  auto w = readWord("  \r\nabc/def");
  EXPECT_EQ(w.value, "abc");
  EXPECT_EQ(w.rest, "/def");
  auto two = nextTwoWords(" 0 R>>");
  EXPECT_EQ(two.value.first, "0");
  EXPECT_EQ(two.value.second, "R");
  EXPECT_EQ(two.rest, ">>");
  EXPECT_EQ(trimLeftWhiteChars(std::string_view("\0\t\n\f\r x", 7)), "x");
  EXPECT_EQ(trimLeftWhiteChars(" \x0b"), "\x0b");  // vertical tab is no white space

  auto c = readComment("%abc\r\nnext");
  EXPECT_EQ(c.value, "abc");
  EXPECT_EQ(c.rest, "next");
  EXPECT_EQ(readComment("%abc\rnext").rest, "next");
  EXPECT_EQ(readComment("%abc").rest, "");
  EXPECT_EQ(errors::Text(readComment("abc").err), "value is not a comment");
  EXPECT_EQ(errors::Text(readName("abc").err), "value is not a Name");
  EXPECT_EQ(errors::Text(readString("abc").err), "value is not a String");
  EXPECT_EQ(errors::Text(readHexString("abc").err), "value is not a Hex String");
  EXPECT_EQ(errors::Text(readArray("abc").err), "value is not an Array");
  EXPECT_EQ(errors::Text(readDictionary("abc").err), "value is not a Dictionary");
}

// ---- Indirect objects ----

struct ObjectCase {
  std::string input;  // one indirect object
  std::string want;   // "N G" and Describe of the object, or "error:<text>"
};

TEST(SyntaxTest, IndirectObjects) {
  const ObjectCase cases[] = {
      {"1 0 obj\n<</A 1>>\nendobj\n", "1 0 Raw:<<\n/A 1\n>>\n"},
      {"7 2 obj 42 endobj", "7 2 Int:42"},
      {"0 0 obj 1 endobj", "error:object header invalid"},
      {"-1 0 obj 1 endobj", "error:object header invalid"},
      {"1 -1 obj 1 endobj", "error:object header invalid"},
      {"1 0 ob 1 endobj", "error:error parsing object header"},
      {"1 0 obj 1", "error:unterminated object"},
      {"1 0 obj [1 endobj", "error:unknown value type"},
      {"1 0 obj 1 stream\nabc\nendstream endobj", "error:stream does not have dictionary"},
      {"1 0 obj <<>> stream\nabc\nendstream endobj",
       "error:stream dictionary does not have length"},
      {"1 0 obj <</Length /X>> stream\nabc\nendstream endobj",
       "error:stream dictionary Length invalid"},
      {"1 0 obj <</Length 9>> stream\nabc\nendstream endobj", "error:unterminated stream"},
      {"1 0 obj <</Length 99>> stream\nabc\nendstream endobj", "error:stream length invalid"},
      {"1 0 obj <</Length -1>> stream\nabc\nendstream endobj", "error:stream length invalid"},
      {"1 0 obj <</Length 2>> stream\nabc\nendstream endobj", "error:unterminated stream"},
      {"1 0 obj <</Length 3>> stream\nabc\nendstream", "error:unterminated object"},
      {"1 0 obj <</Length 4 0 R>> stream\nabc\nendstream endobj", "error:object 4/0 not found"},
  };
  for (const auto& c : cases) {
    Parser p;
    auto [obj, rest, err] = p.readObject(c.input, nullptr, 0);
    if (err) {
      EXPECT_EQ("error:" + errors::Text(err), c.want) << c.input;
      continue;
    }
    EXPECT_EQ(std::to_string(obj.Number) + " " + std::to_string(obj.Generation) + " " +
                  Describe(obj.Data),
              c.want)
        << c.input;
  }
}

TEST(SyntaxTest, StreamDataStartsAfterTheLineAndStaysEncoded) {
  for (const std::string eol : {"\n", "\r\n", "\r"}) {
    Parser p;
    const std::string in =
        "3 0 obj <</Length 5 /Filter /X>> stream" + eol + "\r\nab\n" + "\nendstream\nendobj rest";
    auto [obj, rest, err] = p.readObject(in, nullptr, 0);
    ASSERT_FALSE(err) << errors::Text(err);
    const auto* s = As<StreamObject>(obj.Data);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Stream, "\r\nab\n");
    EXPECT_NE(As<Dictionary>(s->Dictionary), nullptr);
    EXPECT_EQ(rest, " rest");
  }
}

// The length object comes after the stream; the table at startxref finds it.
TEST(SyntaxTest, ForwardLengthReference) {
  std::string f = "%PDF-1.4\n";
  const size_t o1 = f.size();
  f += "1 0 obj <</Type /Catalog /Pages 3 0 R>> endobj\n";
  const size_t o2 = f.size();
  f += "2 0 obj <</Length 4 0 R>> stream\nHello\nendstream\nendobj\n";
  const size_t o3 = f.size();
  f += "3 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n";
  const size_t o4 = f.size();
  f += "4 0 obj 5 endobj\n";
  const size_t x = f.size();
  char buf[64];
  f += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t o : {o1, o2, o3, o4}) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    f += buf;
  }
  f += "trailer <</Size 5 /Root 1 0 R>>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
  auto [p, err] = Parser::New(f);
  ASSERT_FALSE(err) << errors::Text(err);
  auto [obj, getErr] = p->file.GetObject(Reference(2, 0));
  ASSERT_FALSE(getErr);
  ASSERT_NE(As<StreamObject>(obj), nullptr);
  EXPECT_EQ(As<StreamObject>(obj)->Stream, "Hello");
  // The length object is read again in its place: it is in the list once.
  int fours = 0;
  for (const auto& o : p->file.GetObjects()) fours += o.Number == 4;
  EXPECT_EQ(fours, 1);
}

}  // namespace
}  // namespace omnix::pdfcraft::parser
