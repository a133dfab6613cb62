#include "model/certificate/certificate.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "model/records/json_testing.h"

namespace omnix::certificate {
namespace {

using model::testing::Case;
using model::testing::MustMarshal;

Decimal D(std::string_view s) {
  auto [d, err] = Decimal::FromString(s);
  EXPECT_EQ(err, nullptr) << s;
  return d;
}

std::string HolesText(const std::vector<Hole>& holes) {
  std::string s;
  for (const Hole& h : holes) {
    if (!s.empty()) s += " ";
    s += "(" + h.X.ToString() + "," + h.Y.ToString() + ")";
  }
  return s;
}

Certificate Layout(PageSize size, PageFormat format, int64_t cut) {
  Certificate c;
  c.PageSize = size;
  c.PageFormat = format;
  c.CutLeft = c.CutTop = c.CutRight = c.CutBottom = cut;
  return c;
}

TEST(CertificateTest, PageMeasures) {
  struct CaseRow {
    PageSize size;       // page-size code
    PageFormat format;   // format code
    int64_t userW;       // PageWidth, mm
    int64_t userH;       // PageHeight, mm
    std::string width;   // expected GetWidth
    std::string height;  // expected GetHeight
  };
  const CaseRow rows[] = {
      {PSA4, PFPortrait, 0, 0, "210", "297"},
      {PSA4, PFLandscape, 0, 0, "297", "210"},
      {PSA1, PFPortrait, 0, 0, "594", "841"},
      {PSLetter, PFPortrait, 0, 0, "215.9", "279.4"},
      {PSLegal, PFLandscape, 0, 0, "355.6", "215.9"},
      {PSA6, PFPortrait, 0, 0, "105", "148"},
      {PSUserDefined, PFPortrait, 100, 50, "100", "50"},
      {PSUserDefined, PFLandscape, 100, 50, "50", "100"},
      // An unknown format is portrait; an unknown size has no measures and
      // does not take the user-defined ones.
      {PSA5, PageFormat{7}, 0, 0, "148", "210"},
      {PageSize{9}, PFPortrait, 100, 50, "0", "0"},
      {PageSize{-1}, PFLandscape, 100, 50, "0", "0"},
  };
  for (const CaseRow& r : rows) {
    Certificate c = Layout(r.size, r.format, 0);
    c.PageWidth = r.userW;
    c.PageHeight = r.userH;
    EXPECT_EQ(c.GetWidth().ToString(), r.width) << r.size.value << "/" << r.format.value;
    EXPECT_EQ(c.GetHeight().ToString(), r.height) << r.size.value << "/" << r.format.value;
  }
}

TEST(CertificateTest, PageCount) {
  const std::vector<std::pair<std::vector<int64_t>, int64_t>> rows = {
      {{}, 1}, {{0, 0}, 1}, {{1, 3, 2}, 3}, {{-4}, 1}, {{2}, 2}};
  for (const auto& [pages, want] : rows) {
    Certificate c;
    for (int64_t p : pages) {
      Element e;
      e.Page = p;
      c.Elements.push_back(e);
    }
    EXPECT_EQ(c.PageCount(), want) << pages.size();
  }
}

TEST(CertificateTest, Holes) {
  struct CaseRow {
    std::string name;    // what the row shows
    Certificate layout;  // the layout
    std::string holes;   // expected holes
  };
  auto with = [](Certificate c, int64_t holes, std::string special = "") {
    c.Holes = holes;
    c.SpecialHoles = std::move(special);
    return c;
  };
  Certificate uneven = Layout(PSA4, PFPortrait, 0);
  uneven.CutLeft = 1;
  uneven.CutRight = 0;
  uneven.PageWidth = 5;  // ignored: A4 is no user-defined size
  Certificate userOdd = Layout(PSUserDefined, PFPortrait, 0);
  userOdd.PageWidth = 101;
  userOdd.PageHeight = 200;
  userOdd.CutLeft = 1;
  Certificate shifted = Layout(PSA4, PFPortrait, 0);
  shifted.CutLeft = 3;
  shifted.CutTop = 7;
  const CaseRow rows[] = {
      {"pattern 1, cuts 2", with(Layout(PSA4, PFPortrait, 2), 1),
       "(11,11) (199,11) (11,286) (199,286)"},
      {"pattern 2, cuts 0", with(Layout(PSA4, PFPortrait, 0), 2),
       "(9,9) (201,9) (95,288) (115,288)"},
      // (101 - 1) / 2 = 50 exactly, then from the left cut.
      {"pattern 2, user-defined", with(userOdd, 2), "(10,9) (92,9) (41,191) (61,191)"},
      // (210 - 1) / 2 = 104.5 from the left cut.
      {"pattern 2, odd middle", with(uneven, 2), "(10,9) (201,9) (95.5,288) (115.5,288)"},
      {"pattern 3, A4 landscape cuts 2", with(Layout(PSA4, PFLandscape, 2), 3),
       "(32,198.5) (32,186) (265,198.5) (265,186) (32,166.5) (32,154) (265,166.5) (265,154) "
       "(11,94) (286,94) (11,226) (286,226)"},
      {"pattern 4, A4 portrait cuts 0", with(Layout(PSA4, PFPortrait, 0), 4),
       "(30,287.5) (30,275) (180,287.5) (180,275) (9,94) (201,94) (9,256) (201,256)"},
      {"pattern 0", with(Layout(PSA4, PFPortrait, 2), 0), ""},
      {"pattern 5", with(Layout(PSA4, PFPortrait, 2), 5), ""},
      {"special list", with(shifted, 99, "10:20;5;0:3;-1:4"), "(13,27)"},
      {"special, spaces and rounding", with(shifted, 99, " 0.03125 : 0.09375 ;x:1;1:y;1:0"),
       "(3.0312,7.0938)"},
      {"special, third part ignored", with(shifted, 99, "1:2:3;;"), "(4,9)"},
      {"special, infinite, NaN and huge skipped",
       with(shifted, 99, "inf:1;1:NaN;1e300:1;1e400:1;2:2"), "(5,9)"},
      {"special, empty", with(shifted, 99, ""), ""},
      {"special text without pattern 99", with(shifted, 1, "10:20"),
       "(12,16) (201,16) (12,288) (201,288)"},
  };
  for (const CaseRow& r : rows) {
    EXPECT_EQ(HolesText(r.layout.GetHoles()), r.holes) << r.name;
  }
}

TEST(CertificateTest, NamedNumbers) {
  // The numbers that stored layouts hold and the renderers read.
  EXPECT_EQ(ALeft, 0);
  EXPECT_EQ(ACenter, 1);
  EXPECT_EQ(ARight, 2);
  EXPECT_EQ(ATop, 0);
  EXPECT_EQ(AMiddle, 1);
  EXPECT_EQ(ABottom, 2);
  EXPECT_EQ(BQRCode, 100);
  EXPECT_EQ(BCode128, 3);
  EXPECT_EQ(CETChipBarcode, 11);
  EXPECT_EQ(CETBibPosition, 12);
  EXPECT_EQ(PSUserDefined.value, 8);
  EXPECT_EQ(PFLandscape.value, 1);
}

TEST(CertificateTest, PageSizeText) {
  struct CaseRow {
    std::string json;  // the stored JSON value
    int64_t code;      // expected code
    bool fails;        // reading fails
  };
  const CaseRow rows[] = {
      {R"("A4")", 3, false},
      {R"("a4")", 3, false},
      {R"("a1")", 0, false},
      {R"("A6")", 7, false},
      {R"("letter")", 5, false},
      {R"("LeGaL")", 6, false},
      {R"("B5")", 8, false},
      {R"("")", 8, false},
      {R"("A4 ")", 8, false},
      {R"("UserDefined")", 8, false},
      {"3", 2, true},
      {"true", 2, true},
  };
  for (const CaseRow& r : rows) {
    Certificate c;
    c.PageSize = PSA3;
    const errors::Error err = json::Unmarshal(R"({"PageSize":)" + r.json + "}", c);
    EXPECT_EQ(err != nullptr, r.fails) << r.json;
    EXPECT_EQ(c.PageSize.value, r.code) << r.json;
  }
  const std::vector<std::pair<int64_t, std::string>> written = {
      {0, "A1"},          {5, "Letter"},      {6, "Legal"},       {7, "A6"},
      {8, "UserDefined"}, {9, "UserDefined"}, {-3, "UserDefined"}};
  for (const auto& [code, text] : written) {
    EXPECT_EQ(PageSize{code}.MarshalText(), text) << code;
  }
}

TEST(CertificateTest, PageFormatText) {
  struct CaseRow {
    int64_t before;    // the value before reading
    std::string json;  // the stored JSON value
    int64_t after;     // expected code
  };
  const CaseRow rows[] = {
      {0, R"("LANDSCAPE")", 1}, {1, R"("portrait")", 0}, {1, R"("Portrait")", 0},
      {1, R"("sideways")", 1},  {0, R"("sideways")", 0}, {5, R"("")", 5},
  };
  for (const CaseRow& r : rows) {
    Certificate c;
    c.PageFormat = PageFormat{r.before};
    ASSERT_EQ(json::Unmarshal(R"({"PageFormat":)" + r.json + "}", c), nullptr) << r.json;
    EXPECT_EQ(c.PageFormat.value, r.after) << r.json;
  }
  EXPECT_EQ(PFPortrait.MarshalText(), "Portrait");
  EXPECT_EQ(PFLandscape.MarshalText(), "Landscape");
  EXPECT_EQ(PageFormat{2}.MarshalText(), "");
}

const std::string kElement =
    R"({"Type":4,"Data":"[Bib]","Left":10.5,"Top":20,"Width":30.25,"Height":8,)"
    R"("FontName":"Arial","FontSize":12,"FontBold":true,"FontItalic":true,"FontUnderlined":true,)"
    R"("FontColor":255,"FontColorCMYK":"0,0,0,100","Alignment":2,"vAlignment":1,"Page":2,)"
    R"("Rotation":90,"DF":"bold if [Rank]=1","Stretch":1,"Barcode":100,"Locked":true,)"
    R"("TextScaling":1.1,"TextCharSpacing":0.5,"OutlineWidth":0.2,"OutlineColor":"#000",)"
    R"("Transparency":0.3})";
const std::string kElementEmpty =
    R"({"Type":0,"Data":"","Left":0,"Top":0,"Width":0,"Height":0,"FontName":"","FontSize":0,)"
    R"("FontBold":false,"FontItalic":false,"FontUnderlined":false,"FontColor":0,)"
    R"("FontColorCMYK":"","Alignment":0,"vAlignment":0,"Page":0,"Rotation":0,"DF":"",)"
    R"("Stretch":0,"Barcode":0,"Locked":false,"TextScaling":0,"TextCharSpacing":0,)"
    R"("OutlineWidth":0,"OutlineColor":"","Transparency":0})";
const std::string kZone = R"({"Top":250.5,"Page":1,"Type":"PageFooter"})";
const std::string kLayout =
    R"({"CertificateName":"Finisher","PageSize":"Letter","PageFormat":"Landscape",)"
    R"("PageHeight":1,"PageWidth":2,"SheetHeight":3,"SheetWidth":4,"MarginTop":5,)"
    R"("MarginLeft":6,"MarginRight":7,"MarginBottom":8,"CutLeft":9,"CutTop":10,"CutBottom":11,)"
    R"("CutRight":12,"DistanceVertical":13,"DistanceHorizontal":14,"Holes":99,)"
    R"("SpecialHoles":"10:20","Substrate":"paper","RGBBlackToCMYK":true,)"
    R"("CMYKBlackValue":"0,0,0,100","PrintNotes":"n","Copies":2,"PrintMode":"duplex",)"
    R"("Reverse":true,"RoundedCorners":true,"PlotterMarks":true,"ChipType":3,"Machine":4,)"
    R"("BlockSize":5,"Version":6,"Fields":[)" +
    kElement + "," + kElementEmpty + R"(],"Zones":[)" + kZone + "]}";
const std::string kLayoutEmpty =
    R"({"CertificateName":"","PageSize":"A1","PageFormat":"Portrait","PageHeight":0,)"
    R"("PageWidth":0,"SheetHeight":0,"SheetWidth":0,"MarginTop":0,"MarginLeft":0,)"
    R"("MarginRight":0,"MarginBottom":0,"CutLeft":0,"CutTop":0,"CutBottom":0,"CutRight":0,)"
    R"("DistanceVertical":0,"DistanceHorizontal":0,"Holes":0,"SpecialHoles":"",)"
    R"("Substrate":"","RGBBlackToCMYK":false,"CMYKBlackValue":"","PrintNotes":"","Copies":0,)"
    R"("PrintMode":"","Reverse":false,"RoundedCorners":false,"PlotterMarks":false,)"
    R"("ChipType":0,"Machine":0,"BlockSize":0,"Version":0,"Fields":null,"Zones":null})";

TEST(CertificateTest, JsonForms) {
  model::testing::ExpectJsonForms({
      Case<Element>("Element", kElement, kElementEmpty),
      Case<Zone>("Zone", kZone, R"({"Top":0,"Page":0,"Type":""})"),
      Case<Certificate>("Certificate", kLayout, kLayoutEmpty),
  });
}

TEST(CertificateTest, JsonValues) {
  Certificate c;
  ASSERT_EQ(json::Unmarshal(kLayout, c), nullptr);
  EXPECT_EQ(c.Name, "Finisher");
  EXPECT_EQ(c.PageSize, PSLetter);
  EXPECT_EQ(c.PageFormat, PFLandscape);
  ASSERT_EQ(c.Elements.size(), 2u);
  EXPECT_EQ(c.Elements[0].VAlignment, AMiddle);
  EXPECT_EQ(c.Elements[0].Alignment, ARight);
  EXPECT_EQ(c.Elements[0].DynamicFormat, "bold if [Rank]=1");
  EXPECT_EQ(c.Elements[0].PictureStretch, PSNoStretch);
  EXPECT_EQ(c.Elements[0].BarcodeType, BQRCode);
  EXPECT_EQ(c.Elements[0].Left, D("10.5"));
  EXPECT_EQ(c.Elements[0].XMLName, "");
  ASSERT_EQ(c.Zones.size(), 1u);
  EXPECT_EQ(c.Zones[0].Type, "PageFooter");
  EXPECT_EQ(c.PageCount(), 2);
  // Numbers the program has no name for are carried unchanged.
  ASSERT_EQ(json::Unmarshal(R"({"Holes":7,"Fields":[{"Type":10,"Alignment":9}]})", c), nullptr);
  EXPECT_EQ(c.Holes, 7);
  EXPECT_EQ(c.Elements[0].Type, 10);
  EXPECT_EQ(MustMarshal(c.Elements[0]).substr(0, 9), R"({"Type":1)");
  EXPECT_NE(MustMarshal(c).find(R"("Alignment":9)"), std::string::npos);
}

TEST(CertificateTest, XmlLayout) {
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Certificate>
  <CertificateName>Urkunde &amp; Co</CertificateName>
  <PageSize>a5</PageSize>
  <PageFormat>LANDSCAPE</PageFormat>
  <CutLeft> 3 </CutLeft>
  <Holes>2</Holes>
  <RGBBlackToCMYK>True</RGBBlackToCMYK>
  <Reverse/>
  <Unknown><Nested>1</Nested></Unknown>
  <Element>
    <Type>1</Type>
    <Data> </Data>
    <Left>12.5</Left>
    <vAlignment>2</vAlignment>
    <DF><![CDATA[x<y]]></DF>
    <Barcode>100</Barcode>
    <Page>3</Page>
  </Element>
  <Element>
    <Type>0</Type>
    <Data>[Name]</Data>
    <FontBold>1</FontBold>
  </Element>
  <Zones><Top>10.25</Top><Page>1</Page><Type>PageHeader</Type></Zones>
</Certificate>)";
  Certificate c;
  c.Copies = 4;  // not in the text: kept
  ASSERT_EQ(UnmarshalXML(xml, c), nullptr);
  EXPECT_EQ(c.Name, "Urkunde & Co");
  EXPECT_EQ(c.PageSize, PSA5);
  EXPECT_EQ(c.PageFormat, PFLandscape);
  EXPECT_EQ(c.CutLeft, 3);
  EXPECT_EQ(c.Holes, 2);
  EXPECT_TRUE(c.RGBBlackToCMYK);
  EXPECT_FALSE(c.Reverse);
  EXPECT_EQ(c.Copies, 4);
  ASSERT_EQ(c.Elements.size(), 2u);
  EXPECT_EQ(c.Elements[0].XMLName, "Element");
  EXPECT_EQ(c.Elements[0].Type, CETText);
  EXPECT_EQ(c.Elements[0].Data, " ");
  EXPECT_EQ(c.Elements[0].Left, D("12.5"));
  EXPECT_EQ(c.Elements[0].VAlignment, ABottom);
  EXPECT_EQ(c.Elements[0].DynamicFormat, "x<y");
  EXPECT_EQ(c.Elements[0].BarcodeType, BQRCode);
  EXPECT_EQ(c.Elements[1].Data, "[Name]");
  EXPECT_TRUE(c.Elements[1].FontBold);
  ASSERT_EQ(c.Zones.size(), 1u);
  EXPECT_EQ(c.Zones[0].Top, D("10.25"));
  EXPECT_EQ(c.Zones[0].Type, "PageHeader");
  EXPECT_EQ(c.PageCount(), 3);
  EXPECT_EQ(c.GetWidth().ToString(), "210");
}

TEST(CertificateTest, XmlFaults) {
  struct CaseRow {
    std::string xml;  // the stored text
    bool fails;       // reading fails
  };
  const CaseRow rows[] = {
      {"<C><Copies>x</Copies></C>", true},
      {"<C><Copies> </Copies></C>", true},
      {"<C><Copies></Copies></C>", false},
      {"<C><Reverse>yes</Reverse></C>", true},
      {"<C><Element><Left>1,5</Left></Element></C>", true},
      {"<C><Zones><Page>9999999999999999999999</Page></Zones></C>", true},
      {"<C><CertificateName>x</C>", true},
      {"", true},
      {"<!DOCTYPE C [<!ENTITY e SYSTEM "
       "\"file:///etc/passwd\">]><C><PrintNotes>&e;</PrintNotes></C>",
       false},
  };
  for (const CaseRow& r : rows) {
    Certificate c;
    c.Name = "kept";
    c.Copies = 2;
    const errors::Error err = UnmarshalXML(r.xml, c);
    EXPECT_EQ(err != nullptr, r.fails) << r.xml;
    EXPECT_EQ(c.Name, "kept") << r.xml;
    if (r.fails) {
      EXPECT_EQ(c.Copies, 2) << "a failed read assigns nothing: " << r.xml;
    }
    EXPECT_EQ(c.PrintNotes.find("root"), std::string::npos) << "no outside entity is read";
  }
}

TEST(CertificateTest, XmlElementNode) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<Element><Type>2</Type><Stretch>1</Stretch></Element>"));
  Element e;
  ASSERT_EQ(ReadXML(doc.document_element(), e), nullptr);
  EXPECT_EQ(e.Type, CETPicture);
  EXPECT_EQ(e.PictureStretch, PSNoStretch);
  EXPECT_EQ(e.XMLName, "Element");
}

}  // namespace
}  // namespace omnix::certificate
