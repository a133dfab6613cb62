#include "model/list/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace omnix::list {
namespace {

using decimal::Decimal;

Decimal D(std::string_view s) { return Decimal::FromString(s).value; }

List Read(std::string_view data, std::string_view name = "Asked") {
  auto [l, err] = Unmarshal(data, name);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  return l;
}

TEST(ListTest, NewListIsStoredInTableOrder) {
  List l = NewList("Results");
  Check(l);
  auto [json, err] = Marshal(l);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json,
            R"({"ListName":"Results","BottomPicture":"","BottomPictureShow":0,)"
            R"("ColumnHeadsFontName":"","ColumnHeadsFontSize":12,"ColumnHeadsFontBold":true,)"
            R"("ColumnHeadsFontItalic":false,"ColumnHeadsFontUnderlined":false,)"
            R"("ColumnHeadsColor":"","ColumnHeadsShow":2,"Columns":1,"ColumnSpacing":5,)"
            R"("CoverSheet":"","BackSheet":"","Design":"","DesignShow":2,)"
            R"("EveryOtherLineGray":false,"FontName":"Arial","FontSize":10,)"
            R"("FooterFontName":"","FooterFontSize":10,"FooterFontBold":false,)"
            R"("FooterFontItalic":false,"FooterFontUnderlined":false,"FooterColor":"",)"
            R"("GrayLine":true,"HeadLine1":"[Event.Name]","HeadLine1FontName":"",)"
            R"("HeadLine1FontSize":16,"HeadLine1FontBold":false,"HeadLine1FontItalic":false,)"
            R"("HeadLine1FontUnderlined":true,"HeadLine2":"[Contestname]","HeadLine1Color":"",)"
            R"("HeadLine1Show":2,"HeadLine2FontName":"","HeadLine2FontSize":16,)"
            R"("HeadLine2FontBold":true,"HeadLine2FontItalic":false,)"
            R"("HeadLine2FontUnderlined":false,"HeadLine2Color":"","HeadLine2Show":2,)"
            R"("HeightBottomPicture":40,"LineColor":"","LineBackColor":"",)"
            R"("LineDynamicFormat":"","LineSpacing":1,"MaxRecords":0,"MultiplierField":"",)"
            R"("PageFormat":0,"PageMarginBottom":10,"PageMarginLeft":10,"PageMarginRight":10,)"
            R"("PageMarginTop":10,"PageSize":3,"PageHeight":297,"PageWidth":210,"SepLine":true,)"
            R"("TopRightPicture":"","TopRightPictureShow":0,"ListHeaderText":"",)"
            R"("ListFooterText":"","ListHeaderFooterFontName":"","ListHeaderFooterFontSize":10,)"
            R"("ListHeaderFooterFontBold":false,"ListHeaderFooterFontItalic":false,)"
            R"("ListHeaderFooterFontUnderlined":false,"ListHeaderFooterAlignment":0,)"
            R"("Remarks":"","LastChange":"","FooterText1":"","FooterText2":"",)"
            R"("FooterText3":"[Page]","Orders":[],"Filters":[],"Fields":[],)"
            R"("SelectorResults":[]})");
  // What is written reads back as it was.
  List again = Read(json);
  auto [json2, err2] = Marshal(again);
  EXPECT_EQ(json2, json);
}

TEST(ListTest, JsonKeepsItsNameAndReadsKeysWithoutCase) {
  List l = Read(R"({"listname":"Stored","FONTSIZE":9,"Unknown":[1,2],"LineSpacing":"1.5",)"
                R"("Orders":[{"expression":"[Contest]","grouping":2,"Ignore":true}],)"
                R"("Fields":[{"Expression":"[Bib]","Position":0.5,"Line":2,"Alignment":3}]})",
                "Asked");
  EXPECT_EQ(l.Name, "Stored");
  EXPECT_EQ(l.FontSize, 9);
  EXPECT_EQ(l.LineSpacing, D("1.5"));
  ASSERT_EQ(l.Orders.size(), 1u);
  EXPECT_EQ(l.Orders[0].Grouping2, 2);
  EXPECT_FALSE(l.Orders[0].Ignore);
  ASSERT_EQ(l.Fields.size(), 1u);
  EXPECT_EQ(l.Fields[0].Position, D("0.5"));
  // Missing keys stay zero, not at the defaults of a new list.
  EXPECT_FALSE(l.SepLine);
  EXPECT_EQ(l.HeadLine1, "");
  EXPECT_EQ(l.MaxRecords, 0);
  auto [json, err] = Marshal(l);
  ASSERT_EQ(err, nullptr);
  EXPECT_NE(json.find(R"("Position":0.5,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("Grouping":2,)"), std::string::npos) << json;
  EXPECT_EQ(json.find("Ignore"), std::string::npos) << json;
  EXPECT_EQ(json.find("null"), std::string::npos) << json;
}

TEST(ListTest, UnreadableValuesFail) {
  const std::vector<std::string> cases = {
      R"({"SepLine":1})",           // a number for a flag
      R"({"FontSize":1.5})",        // a fraction in a whole number
      R"({"LineSpacing":"1,x"})",   // a decimal that does not parse
      R"({"FontSize":)",            // no JSON
      R"({"Orders":{}})",           // an object for a list
      "<SepLine>yes</SepLine>",     // a word for a flag
      "<FontSize>1.5</FontSize>",   // a fraction in a whole number
      "<Field1><P>x</P></Field1>",  // a decimal that does not parse
      "a & b",                      // a bare ampersand
      " {\"ListName\":\"A&B\"}",    // JSON with a blank before it is read as XML
      "a < b",                      // a stray tag opener
      "<FontSize>9</Fontsize>",     // mismatched tags
      // An outside entity is never fetched.
      "<!DOCTYPE l [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><HeadLine1>&e;</HeadLine1>",
  };
  for (const std::string& c : cases) {
    auto [l, err] = Unmarshal(c, "X");
    ASSERT_NE(err, nullptr) << c;
    EXPECT_EQ(errors::No(err), 422) << c;
    EXPECT_EQ(errors::Text(err).rfind("error parsing list settings", 0), 0u) << errors::Text(err);
  }
}

TEST(ListTest, LegacyItemsRunWithoutGaps) {
  struct Case {
    std::string data;                 // stored text
    std::vector<std::string> fields;  // expressions of the fields read
  };
  const std::vector<Case> cases = {
      {"<Field1><Exp>a</Exp></Field1><Field2><Exp>b</Exp></Field2>"
       "<Field4><Exp>d</Exp></Field4>",
       {"a", "b"}},
      {"<Field1><Exp>a</Exp></Field1><Field10><Exp>j</Exp></Field10>", {"a"}},
      {"<Field2><Exp>b</Exp></Field2>", {}},
      {"<Field01><Exp>a</Exp></Field01>", {}},
      {"<Field1 ><Exp>a</Exp></Field1 >", {}},
      {"<Field><Exp>p</Exp></Field><Field1><Exp>a</Exp></Field1>", {"p", "a"}},
  };
  for (const Case& c : cases) {
    List l = Read(c.data);
    std::vector<std::string> got;
    for (const Field& f : l.Fields) got.push_back(f.Expression);
    EXPECT_EQ(got, c.fields) << c.data;
  }
}

TEST(ListTest, LegacyFormReadsEveryKindOfValue) {
  List l = Read(
      "<ListName>Old</ListName><FontSize> 9 </FontSize><SepLine>1</SepLine>"
      "<GrayLine>true</GrayLine><EveryOtherLineGray></EveryOtherLineGray>"
      "<ColumnSpacing>2.5</ColumnSpacing><HeadLine1>[Event.Name] &amp; more</HeadLine1>"
      "<LastChange>not a date</LastChange><MaxRecords>-3</MaxRecords>"
      "<Remarks><![CDATA[a & b]]><!-- & --></Remarks>"
      "<Order1><Exp>[Contest]</Exp><D>1</D><G>3</G><P>4</P><S>14</S><SP>5</SP>"
      "<Ignore>1</Ignore></Order1>"
      "<Filter1><Or>1</Or><Exp1> [Sex] </Exp1><Op>IN</Op><Exp2>M;W</Exp2></Filter1>"
      "<Field1><Exp>[Bib]</Exp><La>Bib</La><A>3</A><Li>2</Li><CO>1</CO><P>12.5</P>"
      "<PO>1</PO><RH>2</RH></Field1>"
      "<SelectorResults><ResultID>1</ResultID><ShowAs>Finish</ShowAs></SelectorResults>"
      "<SelectorResults><ResultID>2</ResultID><ResultID2>3</ResultID2></SelectorResults>",
      "Requested");
  EXPECT_EQ(l.Name, "Requested");
  EXPECT_EQ(l.FontSize, 9);
  EXPECT_TRUE(l.SepLine);
  EXPECT_TRUE(l.GrayLine);
  EXPECT_FALSE(l.EveryOtherLineGray);
  EXPECT_EQ(l.ColumnSpacing, D("2.5"));
  EXPECT_EQ(l.HeadLine1, "[Event.Name] & more");
  EXPECT_TRUE(l.LastChange.IsZero());
  EXPECT_EQ(l.MaxRecords, -3);
  EXPECT_EQ(l.Remarks, "a & b");
  ASSERT_EQ(l.Orders.size(), 1u);
  EXPECT_EQ(l.Orders[0],
            (Order{"[Contest]", true, 3, 0, "", 4, "", 14, false, false, false, "", "", 5, true}));
  ASSERT_EQ(l.Filters.size(), 1u);
  EXPECT_EQ(l.Filters[0], (Filter{true, "[Sex]", "IN", "M;W"}));
  ASSERT_EQ(l.Fields.size(), 1u);
  EXPECT_EQ(l.Fields[0].Label, "Bib");
  EXPECT_EQ(l.Fields[0].Alignment, 3);
  EXPECT_EQ(l.Fields[0].Line, 2);
  EXPECT_EQ(l.Fields[0].ColOffset, 1);
  EXPECT_EQ(l.Fields[0].Position, D("12.5"));
  EXPECT_TRUE(l.Fields[0].PreviewOnly);
  EXPECT_EQ(l.Fields[0].ResponsiveHide, 2);
  ASSERT_EQ(l.SelectorResults.size(), 2u);
  EXPECT_EQ(l.SelectorResults[1], (SelectorResult{2, 3, ""}));
}

TEST(ListTest, LegacyTextWithoutElementsIsAnEmptyNormalisedList) {
  List l = Read(R"( {"ListName":"Json","FontSize":9})", "Asked");
  EXPECT_EQ(l.Name, "Asked");
  EXPECT_EQ(l.FontName, "Arial");
  EXPECT_EQ(l.FontSize, 1);
  EXPECT_EQ(l.HeadLine1FontSize, 1);
  EXPECT_EQ(l.Columns, 1);
  EXPECT_EQ(l.LineSpacing, D("0.5"));
  EXPECT_EQ(l.PageMarginTop, Decimal());
  EXPECT_EQ(l.PageSize, 0);
  EXPECT_EQ(l.PageWidth, Decimal::FromInt(594));
  EXPECT_EQ(l.PageHeight, Decimal::FromInt(840));
  EXPECT_EQ(l.HeadLine1Show, 0);
  auto [json, err] = Marshal(l);
  ASSERT_EQ(err, nullptr);
  EXPECT_NE(json.find(R"("Orders":[],"Filters":[],"Fields":[],"SelectorResults":[]})"),
            std::string::npos)
      << json;
}

TEST(ListTest, CheckClampsAndCleans) {
  List l;
  l.LineSpacing = Decimal::FromInt(3);
  l.ColumnSpacing = Decimal::FromInt(150);
  l.PageMarginLeft = Decimal::FromInt(-1);
  l.PageMarginTop = Decimal::FromInt(7);
  l.BottomPictureShow = 2;
  l.TopRightPictureShow = 1;
  l.HeadLine2 = "x";
  l.HeadLine2Show = 2;
  l.Fields = {Field{.Alignment = 0, .Line = 0}, Field{.Alignment = 7, .Line = 101},
              Field{.Alignment = 2, .Line = 50}};
  l.Filters = {Filter{.Expression1 = "   "}, Filter{.Expression1 = " [Sex] ", .Expression2 = " M"}};
  l.Orders = {Order{.Expression = "[A]", .PageBreak = 2},
              Order{.Expression = " \t", .PageBreak = 1},
              Order{.Expression = "[B]", .PageBreak = 2},
              Order{.Expression = "[C]", .PageBreak = 1, .FontSize = 9},
              Order{.Expression = " [D] ", .PageBreak = 2, .FontSize = 0}};
  Check(l);
  EXPECT_EQ(l.LineSpacing, Decimal::FromInt(2));
  EXPECT_EQ(l.ColumnSpacing, Decimal::FromInt(100));
  EXPECT_EQ(l.PageMarginLeft, Decimal());
  EXPECT_EQ(l.PageMarginTop, Decimal::FromInt(7));
  EXPECT_EQ(l.BottomPictureShow, 0);
  EXPECT_EQ(l.TopRightPictureShow, 0);
  EXPECT_EQ(l.HeadLine2Show, 2);
  ASSERT_EQ(l.Fields.size(), 3u);
  EXPECT_EQ(l.Fields[0].Alignment, 1);
  EXPECT_EQ(l.Fields[0].Line, 1);
  EXPECT_EQ(l.Fields[1].Alignment, 3);
  EXPECT_EQ(l.Fields[1].Line, 100);
  EXPECT_EQ(l.Fields[2].Alignment, 2);
  EXPECT_EQ(l.Fields[2].Line, 50);
  ASSERT_EQ(l.Filters.size(), 1u);
  EXPECT_EQ(l.Filters[0].Expression1, "[Sex]");
  EXPECT_EQ(l.Filters[0].Expression2, " M");
  std::vector<std::string> exps;
  std::vector<int64_t> breaks;
  for (const Order& o : l.Orders) {
    exps.push_back(o.Expression);
    breaks.push_back(o.PageBreak);
  }
  EXPECT_EQ(exps, (std::vector<std::string>{"[A]", "[B]", "[C]", "[D]"}));
  EXPECT_EQ(breaks, (std::vector<int64_t>{0, 0, 1, 2}));
  EXPECT_EQ(l.Orders[2].FontSize, 9);
  EXPECT_EQ(l.Orders[2].Spacing, 0);
  EXPECT_EQ(l.Orders[3].FontSize, 12);
  EXPECT_EQ(l.Orders[3].Spacing, 2);

  List low;
  low.LineSpacing = Decimal();
  low.ColumnSpacing = Decimal::FromInt(-1);
  Check(low);
  EXPECT_EQ(low.LineSpacing, D("0.5"));
  EXPECT_EQ(low.ColumnSpacing, Decimal());
}

TEST(ListTest, CheckSetsPageMeasuresUnlessCustom) {
  struct Case {
    int64_t size;    // page size code
    int64_t format;  // page format
    int64_t width;   // expected width, mm
    int64_t height;  // expected height, mm
  };
  const Case cases[] = {{3, 0, 210, 297}, {3, 1, 210, 297}, {0, 0, 594, 840},
                        {5, 1, 216, 279}, {8, 0, 100, 123}, {9, 0, 0, 0}};
  for (const Case& c : cases) {
    List l;
    l.PageSize = c.size;
    l.PageFormat = c.format;
    l.PageWidth = Decimal::FromInt(100);
    l.PageHeight = Decimal::FromInt(123);
    Check(l);
    EXPECT_EQ(l.PageWidth, Decimal::FromInt(c.width)) << c.size;
    EXPECT_EQ(l.PageHeight, Decimal::FromInt(c.height)) << c.size;
  }
}

TEST(ListTest, HasFieldLooksAtFieldsAndFilters) {
  struct Case {
    std::string field;   // the field's expression
    std::string filter;  // the filter's left side
    std::string order;   // an order's expression
    std::string asked;   // field asked for
    bool want;           // expected answer
  };
  const Case cases[] = {
      {"[ComputerTime]+1", "", "", "ComputerTime", true},
      {"computertime", "", "", "ComputerTime", true},
      {"[Bib]", "", "[ComputerTime]", "ComputerTime", false},
      {"[Bib]", "[COMPUTERTIME]>0", "", "ComputerTime", true},
      {"[Bib]", "", "", "[bib]", true},
      {"[Bibx]", "", "", "Bib", false},
      {"", "", "", "Bib", false},
  };
  for (const Case& c : cases) {
    List l;
    l.Fields = {Field{.Expression = c.field}};
    l.Filters = {Filter{.Expression1 = c.filter}};
    l.Orders = {Order{.Expression = c.order}};
    EXPECT_EQ(HasField(l, c.asked), c.want) << c.field << " " << c.filter << " " << c.asked;
  }
}

}  // namespace
}  // namespace omnix::list
