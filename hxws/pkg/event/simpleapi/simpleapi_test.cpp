#include "hxws/pkg/event/simpleapi/simpleapi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/variant/variant.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::simpleapi {
namespace {

using model::SimpleAPIItem;

// One item as text, for comparing lists in one line.
std::string show(const std::vector<SimpleAPIItem>& items) {
  std::string out;
  for (const auto& it : items) {
    out += (it.Disabled ? "-" : "+") + it.Key + "|" + it.URL + "|" + it.Label + ";";
  }
  return out;
}

TEST(CreateURL, AppendsTheQueryAndTheSession) {
  EXPECT_EQ(CreateURL({false, "k", "a/b", ""}, "4711", "0", ""), "/_4711/api/a/b?pw=0_0");
  EXPECT_EQ(CreateURL({false, "k", "a/b?d=2", ""}, "4711", "", "c=1"),
            "/_4711/api/a/b?d=2&c=1&pw=0");
  EXPECT_EQ(CreateURL({false, "k", "a/b", ""}, "4711", "7", "c=1"), "/_4711/api/a/b?c=1&pw=0_7");
}

TEST(ParseSimpleAPISettings, TextThatNoFormTakesIsAnError) {
  for (const char* text : {"{", "5", R"({"a":["u","l",true]})", R"([{"Disabled":"x"}])"}) {
    EXPECT_NE(parseSimpleAPISettings(text).err, nullptr) << text;
  }
}

// The real event server with a client bound to a fresh event.
class SimpleAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<omnixclient::testing::EventServer>();
    ASSERT_EQ(server_->Failure(), "");
    client_ = omnixclient::OmnixClient::New();
    ASSERT_EQ(client_->Connect("127.0.0.1", server_->Port(), 0), nullptr);
    auto [id, err] = client_->FileNew("simple.omnix", true);
    if (err) {
      FAIL() << errors::Text(err);
    }
    cmd_ = std::make_unique<Command>(client_);
  }
  void TearDown() override {
    if (client_) client_->Close();
    if (server_) {
      EXPECT_TRUE(server_->Stop());
    }
  }

  // Stores the setting as it is, past the command.
  void store(const std::string& text) {
    ASSERT_EQ(client_->Settings()->SaveValue("ApiTable", variant::RString(text)), nullptr);
  }
  // The stored setting text, read without any cache.
  std::string stored() {
    auto [m, err] = client_->SettingsGetSettings({"ApiTable"});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return variant::ToString(m["ApiTable"]);
  }

  std::unique_ptr<omnixclient::testing::EventServer> server_;  // the real program
  std::shared_ptr<omnixclient::OmnixClient> client_;           // bound to the event
  std::unique_ptr<Command> cmd_;                               // under test
};

TEST_F(SimpleAPITest, ASettingNeverWrittenIsAnEmptyList) {
  auto [items, err] = cmd_->Get();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_TRUE(items.empty());
}

TEST_F(SimpleAPITest, ReadsEveryStoredForm) {
  struct Case {
    std::string text;  // the stored setting
    std::string want;  // the items, as show() writes them
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"[]", ""},
      {"null", ""},
      {R"({"b":["u1","l1"],"a":["u2","l2","1"]})", "+b|u1|l1;-a|u2|l2;"},
      {R"({"a":["u","l","true"],"b":["v","m","1","x"]})", "+a|u|l;-b|v|m;"},
      {R"({"z":["u1","l1"],"c":["only"],"a":["u2","l2"]})", "+z|u1|l1;+a|u2|l2;"},
      {R"({"k2":"u2","k1":"u1"})", "+k2|u2|;+k1|u1|;"},
      {R"([{"Disabled":true,"Key":"y","URL":"p?a=1\u0026b=\u003c","Label":"L"},)"
       R"({"Disabled":false,"Key":"x","URL":"q","Label":""}])",
       "-y|p?a=1&b=<|L;+x|q|;"},
  };
  for (const Case& c : cases) {
    store(c.text);
    auto [items, err] = cmd_->Get();
    ASSERT_EQ(err, nullptr) << c.text << ": " << errors::Text(err);
    EXPECT_EQ(show(items), c.want) << c.text;
  }
  store("{not json");
  EXPECT_NE(cmd_->Get().err, nullptr);
  EXPECT_NE(cmd_->Save({{false, "k", "u", ""}}), nullptr);
  EXPECT_EQ(stored(), "{not json");
}

TEST_F(SimpleAPITest, SaveMovesAReplacedItemToTheEnd) {
  ASSERT_EQ(cmd_->SaveAll({{false, "a", "x", "A"}, {false, "b", "y&z", "B"}, {true, "c", "w", ""}}),
            nullptr);
  ASSERT_EQ(cmd_->Save({{false, "b", "<new>", "B2"}}), nullptr);
  EXPECT_EQ(stored(), R"([{"Disabled":false,"Key":"a","URL":"x","Label":"A"},)"
                      R"({"Disabled":true,"Key":"c","URL":"w","Label":""},)"
                      R"({"Disabled":false,"Key":"b","URL":"\u003cnew\u003e","Label":"B2"}])");
  auto [items, err] = cmd_->Get();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(show(items), "+a|x|A;-c|w|;+b|<new>|B2;");
}

TEST_F(SimpleAPITest, DeleteOfAnUnknownKeyRewritesTheCurrentForm) {
  store(R"({"b":["u1","l1"],"a":["u2","l2","1"]})");
  ASSERT_EQ(cmd_->Delete("nobody"), nullptr);
  EXPECT_EQ(stored(), R"([{"Disabled":false,"Key":"b","URL":"u1","Label":"l1"},)"
                      R"({"Disabled":true,"Key":"a","URL":"u2","Label":"l2"}])");
  ASSERT_EQ(cmd_->Delete("b"), nullptr);
  EXPECT_EQ(stored(), R"([{"Disabled":true,"Key":"a","URL":"u2","Label":"l2"}])");
}

TEST_F(SimpleAPITest, GetOneComparesKeysExactly) {
  ASSERT_EQ(cmd_->SaveAll({{false, "Key1", "x", ""}, {false, "key1", "y", ""}}), nullptr);
  struct Case {
    std::string key;                 // asked for
    std::optional<std::string> url;  // the URL found; none when not found
  };
  for (const Case& c : std::vector<Case>{{"key1", "y"}, {"Key1", "x"}, {"KEY1", std::nullopt}}) {
    auto [got, err] = cmd_->GetOne(c.key);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(got.found, c.url.has_value()) << c.key;
    if (c.url) {
      EXPECT_EQ(got.item.URL, *c.url);
    }
  }
}

}  // namespace
}  // namespace omnix::simpleapi
