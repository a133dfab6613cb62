#include "model/emailtemplate/emailtemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace omnix::emailtemplate {
namespace {

TEST(EmailTemplateTest, StoredWithEveryKeyInOrder) {
  EmailTemplate t;
  t.Name = "Welcome";
  t.Text = "<b>Hi</b> & bye";
  t.Attachments.emplace();
  auto [json, err] = json::Marshal(t);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json, R"({"Name":"Welcome","Type":0,"Sender":"","SenderName":"","ReplyTo":"","CC":"",)"
                  R"("BCC":"","ReceiverField":"","HTML":false,"Method":"","Subject":"",)"
                  R"("Text":"\u003cb\u003eHi\u003c/b\u003e \u0026 bye","Header":"","Footer":"",)"
                  R"("DefaultFilter":"","SetCustomFieldAfterSending":"","SaveResultIn":"",)"
                  R"("Attachments":[],"HTTPHeaders":null})");
}

TEST(EmailTemplateTest, ReadsKeysWithoutCase) {
  auto [t, err] =
      Unmarshal(R"({"name":"A","TYPE":3,"html":true,"text":"<i>x</i>","Unknown":{"a":1},)"
                R"("httpheaders":[{"name":"X-Key","value":"[Bib]"}],"Attachments":null})");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(t.Name, "A");
  EXPECT_EQ(t.Type, TypeWebService);
  EXPECT_TRUE(t.HTML);
  EXPECT_EQ(t.Text, "<i>x</i>");
  EXPECT_FALSE(t.Attachments.has_value());
  ASSERT_TRUE(t.HTTPHeaders.has_value());
  EXPECT_EQ(*t.HTTPHeaders, (std::vector<HTTPHeader>{{"X-Key", "[Bib]"}}));
}

TEST(EmailTemplateTest, UnreadableTextsFail) {
  for (const char* text : {"not json", R"({"Type":"1"})", R"({"HTML":1})", "", "{"}) {
    auto [t, err] = Unmarshal(text);
    ASSERT_NE(err, nullptr) << text;
    EXPECT_EQ(errors::Text(err), "error parsing email template from json") << text;
    EXPECT_EQ(errors::No(err), 400);
  }
}

TEST(EmailTemplateTest, PreviewLeavesOutWhatIsEmpty) {
  Preview p;
  p.Type = TypeSMS;
  p.Bibs = {7};
  p.PIDs = {3};
  p.CellPhone = "+49 1";
  p.Text = "Go";
  p.Attachments = {PreviewAttachment{AttachmentTypeCertificate, "Cert", "Cert.pdf", 7, 3}};
  auto [json, err] = json::Marshal(p);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json,
            R"({"Type":2,"Bibs":[7],"PIDs":[3],"CellPhone":"+49 1","Text":"Go",)"
            R"("Attachments":[{"Type":1,"Name":"Cert","Label":"Cert.pdf","Bib":7,"PID":3}]})");
}

}  // namespace
}  // namespace omnix::emailtemplate
