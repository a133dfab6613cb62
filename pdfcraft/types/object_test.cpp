#include "pdfcraft/types/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace omnix::pdfcraft::types {
namespace {

using namespace std::chrono;

// A resolver over a fixed table of objects.
class TableResolver : public Resolver {
 public:
  std::map<int64_t, ObjectPtr> objects;  // object number to object
  errors::Result<ObjectPtr> ResolveReference(const ObjectPtr& obj) override {
    const auto* r = As<Reference>(obj);
    if (r == nullptr) return {obj, nullptr};
    auto it = objects.find(r->Number);
    if (it == objects.end()) return {nullptr, errors::Foreign("not found")};
    return {it->second, nullptr};
  }
};

ArrayPtr Arr(std::vector<ObjectPtr> v) { return std::make_shared<Array>(std::move(v)); }

TEST(SyntaxTest, Numbers) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {0.5, "0.5"},
      {100, "100"},
      {1.0 / 3, "0.333333"},
      {2.0000004, "2"},
      {595.2755905, "595.275591"},
      {-0.0000001, "-0"},
      {-12.25, "-12.25"},
      {1e20, "100000000000000000000"},
      {std::nan(""), "0"},
      {HUGE_VAL, "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(Number(v).ToRawBytes(), want) << v;
}

TEST(SyntaxTest, Names) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "/"},
      {"A B", "/A#20B"},
      {"a/b", "/a#2Fb"},
      {"#", "/#23"},
      {std::string("\x05", 1), "/#05"},
      {"[x]", "/#5Bx#5D"},
      {"<{}>", "/#3C#7B#7D#3E"},
      {"Type", "/Type"},
      {"\xC3\xA9t\xC3\xA9", "/\xC3\xA9t\xC3\xA9"},  // valid UTF-8 passes
      {"a\xE9z", "/a#E9z"},                         // an invalid byte keeps its own value
      {"\x7F", "/\x7F"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(Name(v).ToRawBytes(), want) << v;
  EXPECT_EQ(ColorSpaceFamily("Device RGB").ToRawBytes(), "/Device#20RGB");
  EXPECT_EQ(ProcedureSet("PDF").ToRawBytes(), "/PDF");
}

TEST(SyntaxTest, Strings) {
  const std::pair<std::string, const char*> cases[] = {
      {"(a)", "(\\(a\\))"},
      {"x\r\ny", "(x\\r\\ny)"},
      {"\t\b\f\\", "(\\t\\b\\f\\\\)"},
      {"caf\xE9", "(caf\xE9)"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(String(v).ToRawBytes(), want) << v;
}

TEST(SyntaxTest, Dates) {
  const auto noon = sys_days{year{2024} / January / 31} + hours{12};
  EXPECT_EQ(Date(noon - hours{1}, hours{1}).ToRawBytes(), "(D:20240131120000+01'00')");
  EXPECT_EQ(Date(noon, seconds{0}).ToRawBytes(), "(D:20240131120000+00'00')");
  EXPECT_EQ(Date(noon + hours{5} + minutes{30}, -(hours{5} + minutes{30})).ToRawBytes(),
            "(D:20240131120000-05'30')");
  EXPECT_TRUE(Date().IsZero());
  EXPECT_FALSE(Date(noon, seconds{0}).IsZero());
}

TEST(SyntaxTest, ContainersAndOthers) {
  EXPECT_EQ(Dictionary().ToRawBytes(), "<<\n>>\n");
  Dictionary d;
  d.Set("Type", MakeName("Page"));
  d.Set("Count", MakeInt(-3));
  d.Set("Kids", Arr({MakeRef({4, 0}), MakeRef({5, 1})}));
  // Keys in ascending byte order, the same on every write.
  EXPECT_EQ(d.ToRawBytes(), "<<\n/Count -3\n/Kids [4 0 R 5 1 R]\n/Type /Page\n>>\n");
  EXPECT_EQ(d.ToRawBytes(), d.ToRawBytes());
  EXPECT_EQ(Array().ToRawBytes(), "[]");
  EXPECT_EQ(Boolean(true).ToRawBytes(), "true");
  EXPECT_EQ(Null().ToRawBytes(), "null");
  EXPECT_EQ(Rectangle(0, 0, 595.2755905, 841.8897637).ToRawBytes(), "[0 0 595.275591 841.889764]");
}

TEST(SyntaxTest, RawIndirectObject) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "3 0 obj\nendobj\n"},
      {"<<\n>>\n", "3 0 obj\n<<\n>>\nendobj\n"},
      {"<<>>", "3 0 obj\n<<>>\nendobj\n"},
      {"42 ", "3 0 obj\n42 endobj\n"},
  };
  for (const auto& [data, want] : cases) {
    EXPECT_EQ((RawIndirectObject{3, 0, data}.ToRawBytes()), want);
  }
}

TEST(TrailerTest, Write) {
  Trailer t;
  t.Size = 4;
  t.Root = {1, 0};
  EXPECT_EQ(t.ToRawBytes(), "trailer\n<<\n/Root 1 0 R\n/Size 4\n>>\n");
  t.Prev = 100;
  t.Info = {3, 0};
  t.ID = {"a", ""};
  t.Encrypt = MakeRef({9, 0});
  EXPECT_EQ(t.ToRawBytes(),
            "trailer\n<<\n/Encrypt 9 0 R\n/ID [(a) ()]\n/Info 3 0 R\n/Prev 100\n/Root 1 0 R\n"
            "/Size 4\n>>\n");
}

TEST(TrailerTest, ReadTable) {
  TableResolver file;
  file.objects[7] = MakeInt(12);
  struct Case {
    std::map<std::string, ObjectPtr> entries;
    const char* err;  // nullptr: success
  };
  const Case cases[] = {
      {{}, "trailer missing Size"},
      {{{"Size", MakeName("x")}}, "trailer field Size invalid"},
      {{{"Size", MakeInt(3)}, {"Prev", MakeString("x")}}, "trailer field Prev invalid"},
      {{{"Size", MakeInt(3)}}, "trailer missing Root"},
      {{{"Size", MakeInt(3)}, {"Root", MakeInt(1)}}, "trailer field Root invalid"},
      {{{"Size", MakeRef({7, 0})}, {"Root", MakeRef({1, 0})}, {"ID", Arr({MakeString("a")})}},
       "trailer field ID invalid"},
      {{{"Size", MakeInt(3)},
        {"Root", MakeRef({1, 0})},
        {"ID", Arr({MakeString("a"), MakeName("b")})}},
       "trailer field ID invalid"},
  };
  for (const auto& c : cases) {
    Trailer t;
    Dictionary d(Dictionary::Map(c.entries.begin(), c.entries.end()));
    EXPECT_EQ(errors::Text(t.Read(d, &file)), c.err);
  }
}

TEST(TrailerTest, ReadStopsAtInfoAfterEarlierFields) {
  TableResolver file;
  Dictionary d;
  d.Set("Size", MakeInt(5));
  d.Set("Prev", MakeInt(77));
  d.Set("Root", MakeRef({1, 0}));
  d.Set("Encrypt", MakeName("E"));
  d.Set("Info", MakeInt(2));
  Trailer t;
  EXPECT_EQ(errors::Text(t.Read(d, &file)), "trailer field Info invalid");
  EXPECT_EQ(t.Size, 5);
  EXPECT_EQ(t.Prev, 77);
  EXPECT_EQ(t.Root, Reference(1, 0));
  ASSERT_TRUE(t.Encrypt);
  EXPECT_TRUE(t.Encrypt->Equal(MakeName("E")));

  d.Set("Info", MakeRef({2, 0}));
  d.Set("ID", Arr({MakeString("one"), MakeString("two")}));
  Trailer ok;
  EXPECT_FALSE(ok.Read(d, &file));
  EXPECT_EQ(ok.Info, Reference(2, 0));
  EXPECT_EQ(ok.ID[0], "one");
  EXPECT_EQ(ok.ID[1], "two");
}

TEST(EqualTest, Table) {
  const auto t = sys_days{year{2024} / March / 1};
  struct Case {
    ObjectPtr a, b;
    bool want;
  };
  auto dictAB = std::make_shared<Dictionary>();
  dictAB->Set("A", MakeInt(1));
  auto dictAB2 = std::make_shared<Dictionary>(dictAB->Value);
  dictAB2->Set("B", MakeInt(2));
  const Case cases[] = {
      {MakeInt(1), MakeNumber(1), false},
      {MakeInt(1), MakeInt(1), true},
      {MakeNumber(std::nan("")), MakeNumber(std::nan("")), false},
      {MakeName("X"), std::make_shared<ColorSpaceFamily>("X"), false},
      {MakeName("X"), nullptr, false},
      {std::make_shared<Null>(), std::make_shared<Null>(), true},
      {std::make_shared<Date>(t, hours{2}), std::make_shared<Date>(t, hours{-3}), true},
      {MakeRef({1, 0}), MakeRef({1, 1}), false},
      {Arr({MakeInt(1), nullptr}), Arr({MakeInt(1), nullptr}), true},
      {Arr({MakeInt(1)}), Arr({MakeInt(1), MakeInt(2)}), false},
      {dictAB, dictAB2, false},
      {dictAB2, dictAB, false},
      {dictAB, std::make_shared<Dictionary>(dictAB->Value), true},
      {std::make_shared<Rectangle>(0, 0, 1, 2), std::make_shared<Rectangle>(0, 0, 1, 2), true},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(c.a->Equal(c.b), c.want) << "case " << i++;
}

TEST(CopyTest, MapsReferences) {
  int calls = 0;
  CopyRefFunc copyRef = [&](const Reference& r) {
    ++calls;
    return Reference(r.Number + 100, r.Generation);
  };
  EXPECT_TRUE(Reference(0, 0).Copy(copyRef)->Equal(MakeRef({0, 0})));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Reference(3, 0).Copy(copyRef)->Equal(MakeRef({103, 0})));
  EXPECT_EQ(calls, 1);

  auto inner = std::make_shared<Dictionary>();
  inner->Set("P", MakeRef({5, 0}));
  auto arr = Arr({MakeRef({2, 0}), inner, MakeName("N")});
  auto copied = arr->Copy(copyRef);
  EXPECT_TRUE(copied->Equal(Arr(
      {MakeRef({102, 0}), std::make_shared<Dictionary>(Dictionary::Map{{"P", MakeRef({105, 0})}}),
       MakeName("N")})));
  // The copy is new: changing it leaves the source alone.
  As<Dictionary>(As<Array>(copied)->Value[1])->Set("Q", MakeInt(1));
  EXPECT_EQ(inner->Value.size(), 1u);

  EXPECT_TRUE(Array::CopyOf(nullptr, copyRef)->Equal(Arr({})));
  EXPECT_TRUE(Dictionary::CopyOf(nullptr, copyRef)->Equal(std::make_shared<Dictionary>()));
}

TEST(RectangleTest, Read) {
  Rectangle r;
  EXPECT_FALSE(r.Read(*Arr({MakeInt(0), MakeInt(0), MakeInt(612), MakeNumber(792.5)})));
  EXPECT_TRUE(r.SameValues(Rectangle(0, 0, 612, 792.5)));

  Rectangle three;
  EXPECT_EQ(errors::Text(three.Read(*Arr({MakeInt(0), MakeInt(0), MakeInt(1)}))),
            "rectangle requires array with 4 values");

  Rectangle bad(9, 9, 9, 9);
  EXPECT_EQ(errors::Text(bad.Read(*Arr({MakeInt(1), MakeInt(2), MakeName("x"), MakeInt(4)}))),
            "rectangle value invalid");
  EXPECT_EQ(bad.LLX, 1);
  EXPECT_EQ(bad.LLY, 2);
  EXPECT_EQ(bad.URX, 0);
  EXPECT_EQ(bad.URY, 9);

  Rectangle ref;
  EXPECT_EQ(errors::Text(ref.Read(*Arr({MakeRef({1, 0}), MakeInt(0), MakeInt(1), MakeInt(1)}))),
            "rectangle value invalid");
}

TEST(DictionaryTest, GetValueResolvesOneLevel) {
  TableResolver file;
  file.objects[1] = MakeRef({2, 0});
  file.objects[2] = MakeInt(5);
  Dictionary d;
  d.Set("A", MakeRef({2, 0}));
  d.Set("B", MakeRef({1, 0}));
  d.Set("C", MakeRef({9, 0}));
  d.Set("D", MakeName("n"));
  EXPECT_TRUE(d.GetValue("A", &file).first->Equal(MakeInt(5)));
  EXPECT_TRUE(d.GetValue("B", &file).first->Equal(MakeRef({2, 0})));
  EXPECT_EQ(d.GetValue("C", &file), std::make_pair(ObjectPtr{}, false));
  EXPECT_EQ(d.GetValue("Z", &file), std::make_pair(ObjectPtr{}, false));
  EXPECT_TRUE(d.GetValue("D", &file).second);
  EXPECT_TRUE(d.Get("A")->Equal(MakeRef({2, 0})));
}

}  // namespace
}  // namespace omnix::pdfcraft::types
