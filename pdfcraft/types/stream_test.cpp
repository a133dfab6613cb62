#include "pdfcraft/types/stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdfcraft/types/codecs.h"
#include "pdfcraft/types/runlength/runlength.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::types {
namespace {

ArrayPtr Arr(std::vector<ObjectPtr> v) { return std::make_shared<Array>(std::move(v)); }

DictionaryPtr Dict(std::initializer_list<std::pair<const std::string, ObjectPtr>> entries) {
  return std::make_shared<Dictionary>(Dictionary::Map(entries));
}

// A parsed stream: a plain dictionary with the given entries and bytes.
StreamObject Parsed(DictionaryPtr dict, std::string bytes) {
  StreamObject s;
  s.Dictionary = std::move(dict);
  s.Stream = std::move(bytes);
  return s;
}

std::string Sample() {
  std::string s;
  for (int i = 0; i < 3000; ++i) s.push_back(static_cast<char>((i * 7) % 256 ^ (i / 50)));
  return s + std::string(500, 'A') + "q 1 0 0 RG 10 10 50 50 re f Q\n";
}

TEST(NewStreamTest, EveryFilterRoundTrips) {
  const std::string data = Sample();
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"FlateDecode"},
      {"ASCIIHexDecode"},
      {"ASCII85Decode"},
      {"RunLengthDecode"},
      {"FlateDecode", "ASCII85Decode"},
      {"ASCIIHexDecode", "FlateDecode"},
  };
  for (const auto& list : lists) {
    auto [s, err] = NewStream(data, list);
    ASSERT_FALSE(err) << errors::Text(err);
    const auto* sd = As<StreamDictionary>(s->Dictionary);
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->Length, static_cast<int64_t>(s->Stream.size()));
    EXPECT_EQ(sd->Filter.size(), list.size());
    auto [out, derr] = s->Decode(nullptr);
    ASSERT_FALSE(derr) << errors::Text(derr);
    EXPECT_EQ(out, data) << list.size();
  }
}

TEST(NewStreamTest, Encodings) {
  auto [plain, e0] = NewStream("abc", std::vector<std::string>{});
  ASSERT_FALSE(e0);
  EXPECT_EQ(plain->Stream, "abc");
  EXPECT_EQ(plain->ToRawBytes(), "<<\n/Length 3\n>>\nstream\nabc\nendstream\n");

  auto [flate, e1] = NewStream("hello", std::vector<std::string>{"FlateDecode"});
  ASSERT_FALSE(e1);
  EXPECT_EQ(flate->Stream.substr(0, 2), "\x78\x9c");  // zlib header, default level

  auto [hex, e2] =
      NewStream(std::string("\x00\xAB\xFF", 3), std::vector<std::string>{"ASCIIHexDecode"});
  ASSERT_FALSE(e2);
  EXPECT_EQ(hex->Stream, "00abff");

  EXPECT_EQ(Ascii85Encode(std::string("\0\0\0\0", 4) + "Man sure."), "z9jqo^F*2M7/c");

  // Filter first, then base-85 when reading: the bytes are zlib of base-85 text.
  auto [two, e3] = NewStream("some text", std::vector<std::string>{"FlateDecode", "ASCII85Decode"});
  ASSERT_FALSE(e3);
  auto [inflated, e4] = FlateDecode(two->Stream, 1 << 20);
  ASSERT_FALSE(e4);
  EXPECT_EQ(inflated, Ascii85Encode("some text"));
  EXPECT_EQ(two->ToRawBytes().substr(0, 43), "<<\n/Filter [/FlateDecode /ASCII85Decode]\n/L");
}

TEST(NewStreamTest, RefusedFilters) {
  auto [s, err] = NewStream("x", std::vector<std::string>{"FlateDecode", "DCTDecode"});
  EXPECT_FALSE(s);
  EXPECT_EQ(errors::Text(err), "filter DCTDecode not implemented");
  auto [u, err2] = NewStream("x", std::vector<std::string>{"Crypt"});
  EXPECT_FALSE(u);
  EXPECT_EQ(errors::Text(err2), "unknown filter Crypt");
}

TEST(FlateWriterTest, PiecesMakeOneStreamAtTheDefaultLevel) {
  const std::string data = Sample() + std::string(100000, 'x') + Sample();
  FlateWriter w;
  for (size_t at = 0; at < data.size(); at += 37) {
    ASSERT_FALSE(w.Write(std::string_view(data).substr(at, 37)));
  }
  auto [z, err] = w.Close();
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(z, FlateEncode(data));
  auto [back, err2] = FlateDecode(z, data.size());
  ASSERT_FALSE(err2);
  EXPECT_EQ(back, data);
  EXPECT_TRUE(w.Write("more"));
  EXPECT_TRUE(w.Close().err);

  FlateWriter empty;
  auto [ez, eerr] = empty.Close();
  ASSERT_FALSE(eerr);
  EXPECT_EQ(ez, FlateEncode(""));
}

TEST(DecodeTest, FlateWithoutChecksum) {
  const std::string data = Sample();
  std::string z = FlateEncode(data);
  for (size_t cut : {4u, 2u}) {
    auto s = Parsed(Dict({{"Length", MakeInt(1)}, {"Filter", MakeName("FlateDecode")}}),
                    z.substr(0, z.size() - cut));
    auto [out, err] = s.Decode(nullptr);
    ASSERT_FALSE(err) << errors::Text(err);
    EXPECT_EQ(out, data);
  }
  // Cut inside the compressed data: an error, no bytes.
  auto s = Parsed(Dict({{"Length", MakeInt(1)}, {"Filter", MakeName("FlateDecode")}}),
                  z.substr(0, z.size() / 2));
  auto [out, err] = s.Decode(nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(out, "");
  auto [bad, err2] = FlateDecode("not zlib at all", 1 << 20);
  EXPECT_TRUE(err2);
}

TEST(DecodeTest, Ascii85CleanUp) {
  const std::string data = "The quick brown fox jumps over the lazy dog.";
  const std::string enc = Ascii85Encode(data);
  const std::string broken =
      enc.substr(0, 10) + "\r\n" + enc.substr(10, 10) + "\n" + enc.substr(20) + "~>";
  auto [a, e1] = Ascii85Decode(broken);
  auto [b, e2] = Ascii85Decode(enc);
  ASSERT_FALSE(e1);
  ASSERT_FALSE(e2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, data);
  EXPECT_EQ(Ascii85Decode("87cUR D]i,").value, "Hello W");  // blanks are skipped
  for (const char* bad : {"87cURv", "8", "ab~>cd", "s8W-\""}) {
    EXPECT_EQ(errors::Text(Ascii85Decode(bad).err), "illegal ascii85 data") << bad;
  }
}

TEST(DecodeTest, HexIsStrict) {
  EXPECT_EQ(HexDecode("00abFF").value, std::string("\x00\xAB\xFF", 3));
  EXPECT_EQ(errors::Text(HexDecode("00 ab").err), "invalid hex byte");
  EXPECT_EQ(errors::Text(HexDecode("00ab>").err), "invalid hex byte");
  EXPECT_EQ(errors::Text(HexDecode("00a").err), "odd length hex string");
}

TEST(DecodeTest, FilterAndParameterErrors) {
  struct Case {
    DictionaryPtr dict;
    const char* err;
  };
  const Case cases[] = {
      {Dict({{"Filter", MakeRef({3, 0})}, {"Length", MakeInt(1)}}),
       "stream dictionary field Filter invalid"},
      {Dict({{"Filter", MakeName("FlateDecode")}}), "stream dictionary missing Length"},
      {Dict({{"Length", MakeName("x")}}), "stream dictionary field Length invalid"},
      {Dict({{"Length", MakeInt(1)}, {"DecodeParms", Arr({std::make_shared<Null>()})}}),
       "unexpected value in DecodeParms array"},
      {Dict({{"Length", MakeInt(1)}, {"DecodeParms", MakeInt(3)}}),
       "unexpected value in DecodeParms of stream"},
      {Dict({{"Length", MakeInt(1)}, {"DecodeParms", Dict({{"Predictor", MakeName("x")}})}}),
       "DecodeParms value Predictor invalid"},
      {Dict({{"Length", MakeInt(1)}, {"DecodeParms", Dict({{"Columns", MakeNumber(2)}})}}),
       "DecodeParms value Columns invalid"},
      {Dict({{"Length", MakeInt(1)}, {"Filter", MakeName("LZWDecode")}}),
       "filter LZWDecode not implemented"},
  };
  for (const auto& c : cases) {
    auto [out, err] = Parsed(c.dict, "x").Decode(nullptr);
    EXPECT_EQ(errors::Text(err), c.err);
  }
  StreamObject none;
  EXPECT_EQ(errors::Text(none.Decode(nullptr).err), "could not get DecodeParms of stream");

  // A filter this library does not know passes the bytes on.
  auto [out, err] =
      Parsed(Dict({{"Length", MakeInt(3)}, {"Filter", MakeName("Crypt")}}), "abc").Decode(nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(out, "abc");
}

TEST(DecodeTest, RunLengthEndsTheFilters) {
  auto s =
      Parsed(Dict({{"Length", MakeInt(3)},
                   {"Filter", Arr({MakeName("RunLengthDecode"), MakeName("ASCIIHexDecode")})}}),
             runlength::Encode("xyz"));
  auto [out, err] = s.Decode(nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(out, "xyz");
}

// The PNG filter of one row, as an encoder applies it.
std::string PngFilter(int type, const std::string& row, const std::string& prev, size_t bpp) {
  std::string out(1, static_cast<char>(type));
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
    const int b = static_cast<unsigned char>(prev[i]);
    const int c = i >= bpp ? static_cast<unsigned char>(prev[i - bpp]) : 0;
    int pred = 0;
    switch (type) {
      case 1:
        pred = a;
        break;
      case 2:
        pred = b;
        break;
      case 3:
        pred = (a + b) / 2;
        break;
      case 4: {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        break;
      }
    }
    out.push_back(static_cast<char>(static_cast<unsigned char>(row[i]) - pred));
  }
  return out;
}

TEST(PredictorTest, PngTypes) {
  // Three colours of eight bits, four columns: 12 bytes a row, 3 a pixel.
  std::vector<std::string> rows;
  for (int r = 0; r < 6; ++r) {
    std::string row;
    for (int i = 0; i < 12; ++i) row.push_back(static_cast<char>(r * 40 + i * i * 9 + 200));
    rows.push_back(row);
  }
  std::string encoded, want, prev(12, '\0');
  for (int r = 0; r < 6; ++r) {
    encoded += PngFilter(r % 5, rows[r], prev, 3);
    want += rows[r];
    prev = rows[r];
  }
  auto s = Parsed(
      Dict({{"Length", MakeInt(1)},
            {"Filter", MakeName("FlateDecode")},
            {"DecodeParms",
             Dict({{"Predictor", MakeInt(15)}, {"Colors", MakeInt(3)}, {"Columns", MakeInt(4)}})}}),
      FlateEncode(encoded));
  auto [out, err] = s.Decode(nullptr);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(out, want);
}

TEST(PredictorTest, RowSizes) {
  FilterParameters xref;
  xref.Predictor = 12;
  xref.Columns = 5;
  const std::string rows =
      std::string("\x02\x01\x02\x03\x04\x05", 6) + std::string("\x02\x01\x01\x01\x01\x01", 6);
  auto [out, err] = DecodePredictor(rows, xref);
  ASSERT_FALSE(err);
  EXPECT_EQ(out, std::string("\x01\x02\x03\x04\x05\x02\x03\x04\x05\x06", 10));
  auto [cut, err2] = DecodePredictor(rows + "\x02\x01\x01", xref);
  EXPECT_EQ(err2, runlength::ErrEOF());
  EXPECT_EQ(cut, "");

  FilterParameters bits;
  bits.Predictor = 10;
  bits.BitsPerComponent = 1;
  bits.Columns = 10;
  auto [b, err3] = DecodePredictor(std::string("\x00\xAB\xC0\x00\x11\x40", 6), bits);
  ASSERT_FALSE(err3);
  EXPECT_EQ(b, std::string("\xAB\xC0\x11\x40", 4));

  FilterParameters odd;
  odd.Predictor = 10;
  odd.Columns = 3;
  auto [seven, err4] = DecodePredictor(std::string("\x07\x05\x06\x07", 4), odd);
  ASSERT_FALSE(err4);
  EXPECT_EQ(seven, std::string("\x05\x06\x07", 3));

  FilterParameters none;
  none.Predictor = 1;
  EXPECT_EQ(DecodePredictor("abc", none).value, "abc");

  FilterParameters tiff;
  tiff.Predictor = 2;
  tiff.Colors = 2;
  tiff.Columns = 3;
  auto [t, err5] = DecodePredictor(std::string("\x01\x10\x01\x01\x01\x01", 6), tiff);
  ASSERT_FALSE(err5);
  EXPECT_EQ(t, std::string("\x01\x10\x02\x11\x03\x12", 6));
}

TEST(PredictorTest, InvalidParameters) {
  struct Case {
    int64_t predictor, colors, bpc, columns;
  };
  const Case cases[] = {
      {12, 1, 8, 0}, {12, 1, 8, -5}, {2, 0, 8, 4},           {10, -1, 8, 4},
      {10, 1, 3, 4}, {10, 1, 0, 4},  {10, 1, 16, INT64_MAX}, {11, INT64_MAX, 16, 2},
  };
  for (const auto& c : cases) {
    FilterParameters p;
    p.Predictor = c.predictor;
    p.Colors = c.colors;
    p.BitsPerComponent = c.bpc;
    p.Columns = c.columns;
    EXPECT_EQ(errors::Text(DecodePredictor("\x00\x01\x02\x03", p).err), "invalid DecodeParms")
        << c.predictor << " " << c.colors << " " << c.bpc << " " << c.columns;
  }
}

TEST(DecodeTest, InflationStopsAtTheLimit) {
  const size_t old = MaxDecodedSize();
  SetMaxDecodedSize(1 << 20);
  auto exact = Parsed(Dict({{"Length", MakeInt(1)}, {"Filter", MakeName("FlateDecode")}}),
                      FlateEncode(std::string(1 << 20, '\0')));
  auto [ok, err] = exact.Decode(nullptr);
  EXPECT_FALSE(err);
  EXPECT_EQ(ok.size(), size_t{1} << 20);
  auto bomb = Parsed(Dict({{"Length", MakeInt(1)}, {"Filter", MakeName("FlateDecode")}}),
                     FlateEncode(std::string((1 << 20) + 1, '\0')));
  auto [out, err2] = bomb.Decode(nullptr);
  EXPECT_EQ(errors::Text(err2), "stream too large");
  EXPECT_EQ(out, "");
  SetMaxDecodedSize(old);
}

TEST(DecodeTest, HighlyCompressedStreamWithinTheLimitComesWhole) {
  // Thousands of times smaller than its output, as a bomb is, yet within
  // the limit: its bytes come back exactly, up to the limit itself.
  std::string data(6 << 20, 'a');
  for (size_t i = 0; i < data.size(); i += 100003) data[i] = static_cast<char>('b' + i % 7);
  data += "end";
  const std::string packed = FlateEncode(data);
  ASSERT_LT(packed.size() * 300, data.size());
  for (size_t limit : {data.size(), size_t{8} << 20}) {
    auto [out, err] = FlateDecode(packed, limit);
    EXPECT_FALSE(err) << limit;
    EXPECT_TRUE(out == data) << limit;
  }
  auto [out, err] = FlateDecode(packed, data.size() - 1);
  EXPECT_EQ(errors::Text(err), "stream too large");
  EXPECT_EQ(out, "");
}

TEST(StreamDictionaryTest, WriteEqualCopy) {
  StreamDictionary a;
  a.Length = 4;
  a.FFilter = {Filter("FlateDecode")};
  EXPECT_EQ(a.ToRawBytes(), "<<\n/FFilter /FlateDecode\n/Length 4\n>>\n");

  StreamDictionary b = a;
  b.Filter = {Filter("FlateDecode"), Filter("ASCII85Decode")};
  StreamDictionary c = b;
  c.Filter[1] = Filter("ASCIIHexDecode");
  EXPECT_FALSE(b.Equal(&c));
  EXPECT_TRUE(b.Equal(&b));
  EXPECT_FALSE(Filter("X").Equal(MakeName("X")));
  EXPECT_FALSE(MakeName("X")->Equal(std::make_shared<Filter>("X")));

  b.DecodeParms = Arr({MakeRef({4, 0})});
  auto copied = b.Copy([](const Reference& r) { return Reference(r.Number * 10, 0); });
  const auto* cd = As<StreamDictionary>(copied);
  ASSERT_NE(cd, nullptr);
  EXPECT_TRUE(cd->DecodeParms->Equal(Arr({MakeRef({40, 0})})));
  EXPECT_EQ(cd->Filter.size(), 2u);
}

TEST(StreamDictionaryTest, ReadResolvesValues) {
  class OneObject : public Resolver {
   public:
    errors::Result<ObjectPtr> ResolveReference(const ObjectPtr& obj) override {
      if (As<Reference>(obj)) return {MakeInt(77), nullptr};
      return {obj, nullptr};
    }
  } file;
  StreamDictionary sd;
  auto d = Dict({{"Length", MakeRef({5, 0})}, {"Filter", Arr({MakeName("A"), MakeName("B")})}});
  ASSERT_FALSE(sd.Read(*d, &file));
  EXPECT_EQ(sd.Length, 77);
  ASSERT_EQ(sd.Filter.size(), 2u);
  EXPECT_EQ(sd.Filter[1].Value, "B");
  auto bad = Dict({{"Length", MakeInt(1)}, {"FFilter", MakeInt(3)}});
  EXPECT_EQ(errors::Text(sd.Read(*bad, &file)), "stream dictionary field FFilter invalid");
}

TEST(StreamObjectTest, LengthIsTheBytesWritten) {
  StreamObject s;
  auto sd = std::make_shared<StreamDictionary>();
  sd->Length = 10;
  s.Dictionary = sd;
  s.Stream = "twelve bytes";
  EXPECT_EQ(s.ToRawBytes(), "<<\n/Length 12\n>>\nstream\ntwelve bytes\nendstream\n");
  EXPECT_EQ(sd->Length, 10);

  auto parsed = Dict({{"Length", MakeInt(3)}, {"Type", MakeName("XObject")}});
  auto p = Parsed(parsed, "four");
  EXPECT_EQ(p.ToRawBytes(), "<<\n/Length 4\n/Type /XObject\n>>\nstream\nfour\nendstream\n");
  EXPECT_TRUE(parsed->Get("Length")->Equal(MakeInt(3)));

  StreamObject empty;
  EXPECT_EQ(empty.ToRawBytes(), "<<\n/Length 0\n>>\nstream\n\nendstream\n");
  EXPECT_TRUE(p.Equal(p.Copy([](const Reference& r) { return r; })));
  EXPECT_FALSE(p.Equal(&s));
}

// A one-page file around streams encoded here, read by the real tools.
TEST(StreamToolsTest, QpdfAndPopplerReadTheStreams) {
  if (!testing::HaveTool("qpdf") || !testing::HaveTool("pdftoppm")) {
    GTEST_SKIP() << "qpdf or pdftoppm not installed";
  }
  const std::string content = "1 0 0 rg 10 10 50 50 re f 0 0 1 rg 100 20 40 30 re f\n";
  const std::string data = Sample();
  const std::vector<std::vector<std::string>> lists = {{"FlateDecode"},
                                                       {"ASCIIHexDecode"},
                                                       {"ASCII85Decode"},
                                                       {"RunLengthDecode"},
                                                       {"FlateDecode", "ASCII85Decode"}};

  std::vector<std::string> bodies;
  bodies.push_back("<<\n/Pages 2 0 R\n/Type /Catalog\n>>\n");
  bodies.push_back("<<\n/Count 1\n/Kids [3 0 R]\n/Type /Pages\n>>\n");
  bodies.push_back(
      "<<\n/Contents 4 0 R\n/MediaBox [0 0 200 100]\n/Parent 2 0 R\n/Resources <<\n>>\n"
      "/Type /Page\n>>\n");
  auto [page, perr] = NewStream(content, std::vector<std::string>{"FlateDecode"});
  ASSERT_FALSE(perr);
  bodies.push_back(page->ToRawBytes());
  for (const auto& list : lists) {
    auto [s, err] = NewStream(data, list);
    ASSERT_FALSE(err);
    bodies.push_back(s->ToRawBytes());
  }
  std::string file = "%PDF-1.4\n%\xFA\xFB\xFC\xFD\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(file.size());
    RawIndirectObject{static_cast<int64_t>(i + 1), 0, bodies[i]}.AppendRawBytes(file);
  }
  const size_t xref = file.size();
  file += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    file += line;
  }
  Trailer t;
  t.Size = static_cast<int64_t>(bodies.size() + 1);
  t.Root = {1, 0};
  t.AppendRawBytes(file);
  file += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";

  testing::TempDir dir;
  const auto path = dir.path() / "streams.pdf";
  testing::WriteFile(path, file);
  auto check = testing::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  for (size_t i = 0; i < lists.size(); ++i) {
    const auto out = dir.path() / ("s" + std::to_string(i));
    auto show = testing::RunTool({"qpdf", "--show-object=" + std::to_string(i + 5),
                                  "--filtered-stream-data", path.string()});
    EXPECT_EQ(show.status, 0);
    EXPECT_TRUE(show.output == data) << "filter list " << i;
  }

  auto render = testing::RunTool(
      {"pdftoppm", "-r", "72", "-singlefile", path.string(), (dir.path() / "page").string()});
  ASSERT_EQ(render.status, 0) << render.output;
  auto pic = testing::ReadPPM(dir.path() / "page.ppm");
  ASSERT_EQ(pic.width, 200);
  ASSERT_EQ(pic.height, 100);
  EXPECT_EQ(pic.At(30, 60), 0xFF0000u);   // inside the red square
  EXPECT_EQ(pic.At(120, 65), 0x0000FFu);  // inside the blue rectangle
  EXPECT_EQ(pic.At(180, 10), 0xFFFFFFu);  // the white page
}

}  // namespace
}  // namespace omnix::pdfcraft::types
