#include "model/emailtemplate/attachment.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::emailtemplate {
namespace {

using model::testing::Case;

TEST(AttachmentTest, TypeFromXML) {
  const std::pair<std::string, AttachmentType> rows[] = {
      {"URL", AttachmentTypeURL},          {"url", AttachmentTypeURL},
      {"File", AttachmentTypeFile},        {"FILE", AttachmentTypeFile},
      {"", AttachmentTypeCertificate},     {"invoice", AttachmentTypeCertificate},
      {" url", AttachmentTypeCertificate}, {"certificate", AttachmentTypeCertificate},
  };
  for (const auto& [text, want] : rows) {
    Attachment a;
    a.Type = AttachmentTypeUnsentInvoice;
    ASSERT_EQ(UnmarshalXML("<attachment><type>" + text + "</type></attachment>", a), nullptr);
    EXPECT_EQ(a.Type, want) << '"' << text << '"';
  }
  // An empty element is an empty text.
  Attachment a;
  ASSERT_EQ(UnmarshalXML("<attachment><type/></attachment>", a), nullptr);
  EXPECT_EQ(a.Type, AttachmentTypeCertificate);
}

TEST(AttachmentTest, XmlRecord) {
  Attachment a;
  ASSERT_EQ(UnmarshalXML(R"(<attachment>
    <type>File</type><name>terms.pdf</name><label>Terms &amp; conditions</label>
    <filter>[Contest]=1</filter><sendFor> 2 </sendFor><Name>ignored</Name>
  </attachment>)",
                         a),
            nullptr);
  EXPECT_EQ(a.Type, AttachmentTypeFile);
  EXPECT_EQ(a.Name, "terms.pdf");
  EXPECT_EQ(a.Label, "Terms & conditions");
  EXPECT_EQ(a.Filter, "[Contest]=1");
  EXPECT_EQ(a.SendFor, AttachmentSendForAll);
}

TEST(AttachmentTest, XmlFaults) {
  const std::string rows[] = {"<attachment><type>url</type>", "",
                              "<attachment><type>url</type><sendFor>all</sendFor></attachment>"};
  for (const std::string& xml : rows) {
    Attachment a;
    a.Name = "kept";
    EXPECT_NE(UnmarshalXML(xml, a), nullptr) << xml;
    EXPECT_EQ(a.Name, "kept") << xml;
    EXPECT_EQ(a.Type, AttachmentTypeFile) << xml;
  }
}

TEST(AttachmentTest, JsonForms) {
  model::testing::ExpectJsonForms({Case<Attachment>(
      "Attachment", R"({"Type":3,"Name":"inv","Label":"Invoice","Filter":"[Paid]=0","SendFor":1})",
      R"({"Type":0,"Name":"","Label":"","Filter":"","SendFor":0})")});
}

}  // namespace
}  // namespace omnix::emailtemplate
