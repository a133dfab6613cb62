// The e-mail template store against the real event server.
#include "hxws/pkg/event/defstores/emailtemplates_store.h"

#include <gtest/gtest.h>

#include "hxws/pkg/event/defstores/store_testing.h"

namespace omnix::emailtemplates {
namespace {

using defstores::testing::StoreServerTest;

class TemplateStoreTest : public StoreServerTest {
 protected:
  TemplateStore Store() { return TemplateStore(settings); }
};

TEST_F(TemplateStoreTest, NewGetAndFailures) {
  TemplateStore s = Store();
  auto [t, err] = Change([&] { return s.New("Welcome"); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  const std::string stored = Stored("EmailTemplate_Welcome");
  EXPECT_NE(stored.find(R"("Attachments":[],"HTTPHeaders":null})"), std::string::npos) << stored;
  EXPECT_EQ(stored.rfind(R"({"Name":"Welcome","Type":0,)", 0), 0u) << stored;

  auto [again, aerr] = s.New("WELCOME");
  EXPECT_EQ(errors::Text(aerr), "email template WELCOME already existing");
  EXPECT_EQ(errors::No(aerr), 400);

  ASSERT_EQ(
      Change([&] { return settings->SaveValue("EmailTemplate_Empty", variant::RString("")); }),
      nullptr);
  ASSERT_EQ(Change([&] {
              return settings->SaveValue("EmailTemplate_Text", variant::RString("Dear [Name]"));
            }),
            nullptr);
  struct Case {
    std::string name;     // asked for
    int64_t no;           // error number
    std::string message;  // the message
  };
  const Case cases[] = {{"", 400, "no name given"},
                        {"Empty", 404, "email template Empty not found"},
                        {"Missing", 404, "email template Missing not found"},
                        {"Text", 400, "error parsing email template from json"}};
  for (const Case& c : cases) {
    auto [got, gerr] = s.Get(c.name, "de");
    EXPECT_EQ(errors::Text(gerr), c.message) << c.name;
    EXPECT_EQ(errors::No(gerr), c.no) << c.name;
  }
  auto [read, rerr] = s.Get("welcome", "de");
  ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
  EXPECT_EQ(read.Name, "Welcome");
  ASSERT_TRUE(read.Attachments.has_value());
  EXPECT_FALSE(read.HTTPHeaders.has_value());
}

TEST_F(TemplateStoreTest, RenameCopyAndOrder) {
  TemplateStore s = Store();
  ASSERT_EQ(Change([&] { return s.New("Welcome").err; }), nullptr);
  ASSERT_EQ(Change([&] { return s.New("Reminder").err; }), nullptr);
  EXPECT_EQ(errors::Text(s.Copy("Welcome", "WELCOME")), "email template WELCOME already existing");
  EXPECT_EQ(errors::Text(s.Rename("Welcome", "reminder")),
            "email template reminder already existing");
  ASSERT_EQ(Change([&] { return s.Rename("Welcome", "WELCOME"); }), nullptr);
  ASSERT_EQ(Change([&] { return s.Copy("WELCOME", "Hello"); }), nullptr);
  ASSERT_EQ(Change([&] { return s.Rename("Reminder", "Later"); }), nullptr);
  EXPECT_EQ(Names("EmailTemplate_"), (std::vector<std::string>{"Hello", "Later", "WELCOME"}));
  EXPECT_EQ(s.Get("Hello", "").value.Name, "Hello");
  EXPECT_EQ(s.Get("Later", "").value.Name, "Later");

  ASSERT_EQ(Change([&] {
              return settings->SaveValue("EmailTemplatesOrder", variant::RString("WELCOME\nLater"));
            }),
            nullptr);
  auto [names, err] = s.Names();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(names, (std::vector<std::string>{"WELCOME", "Later", "Hello"}));

  ASSERT_EQ(Change([&] { return s.Delete("Hello"); }), nullptr);
  EXPECT_FALSE(s.Exists("hello"));
  EXPECT_EQ(errors::Text(s.Delete("")), "no name given");
}

}  // namespace
}  // namespace omnix::emailtemplates
