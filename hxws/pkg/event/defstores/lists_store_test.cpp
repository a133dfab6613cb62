// The list store against the real event server, each test with a server and
// an event of its own.
#include "hxws/pkg/event/defstores/lists_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "hxws/pkg/event/defstores/store_testing.h"
#include "hxws/pkg/translator/translator.h"

namespace omnix::lists {
namespace {

using defstores::testing::StoreServerTest;

// What a new definition stores: the checked defaults in their written form
// (the record's own tests pin that text).
std::string NewListText(std::string_view name) {
  list::List l = list::NewList(name);
  list::Check(l);
  return list::Marshal(l).value;
}

class ListStoreTest : public StoreServerTest {
 protected:
  ListStore Store() { return ListStore(settings); }
};

TEST_F(ListStoreTest, NewStoresTheDefaults) {
  ListStore s = Store();
  auto [l, err] = Change([&] { return s.New("Results"); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(l.PageSize, 3);
  EXPECT_EQ(Stored("List_Results"), NewListText("Results"));

  auto [again, aerr] = s.New("results");
  ASSERT_NE(aerr, nullptr);
  EXPECT_EQ(errors::Text(aerr), "list already existing");
  EXPECT_EQ(errors::No(aerr), 400);
  EXPECT_EQ(errors::No(s.New("").err), 400);

  ASSERT_EQ(Change([&] { return settings->SaveValue("EventCountry", variant::RInt(840)); }),
            nullptr);
  auto [us, uerr] = Change([&] { return s.New("US"); });
  ASSERT_EQ(uerr, nullptr) << errors::Text(uerr);
  auto [read, rerr] = s.Get("US", nullptr);
  ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
  EXPECT_EQ(read.PageSize, 5);
  EXPECT_EQ(read.PageWidth, decimal::Decimal::FromInt(216));
  EXPECT_EQ(read.PageHeight, decimal::Decimal::FromInt(279));
}

TEST_F(ListStoreTest, UnreachableServer) {
  ListStore s = Store();
  conn_->Close();
  EXPECT_FALSE(s.Exists("Results"));
  // Not "list already existing": the failure is the write's.
  auto [l, err] = s.New("Results");
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err), "list already existing");
  EXPECT_NE(s.Names().err, nullptr);
}

TEST_F(ListStoreTest, GetFailures) {
  ListStore s = Store();
  ASSERT_EQ(Change([&] { return settings->SaveValue("List_Empty", variant::RString("")); }),
            nullptr);
  ASSERT_EQ(Change([&] { return settings->SaveValue("List_Bad", variant::RString("{x")); }),
            nullptr);
  struct Case {
    std::string name;     // asked for
    int64_t no;           // error number
    std::string message;  // start of the message
  };
  const Case cases[] = {{"", 400, "no name given"},
                        {"Empty", 404, "list Empty not found"},
                        {"Missing", 404, "list Missing not found"},
                        {"Bad", 422, "error parsing list settings"}};
  for (const Case& c : cases) {
    auto [l, err] = s.Get(c.name, nullptr);
    ASSERT_NE(err, nullptr) << c.name;
    EXPECT_EQ(errors::No(err), c.no) << c.name;
    EXPECT_EQ(errors::Text(err).rfind(c.message, 0), 0u) << errors::Text(err);
  }
}

TEST_F(ListStoreTest, NamesInTheUsersOrder) {
  ListStore s = Store();
  for (const char* n : {"A", "B", "C", "z|Y", "a|X"}) {
    ASSERT_EQ(Change([&] { return s.New(n).err; }), nullptr) << n;
  }
  ASSERT_EQ(Change([&] {
              return settings->SaveValue("OUT_ListOrder", variant::RString("B\nA\na|X\nz|Y"));
            }),
            nullptr);
  auto [names, err] = s.Names();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C", "a|X", "z|Y"}));
  EXPECT_TRUE(s.Exists("c"));
  EXPECT_FALSE(s.Exists("D"));
}

TEST_F(ListStoreTest, RenameAndCopy) {
  ListStore s = Store();
  ASSERT_EQ(Change([&] { return s.New("Results").err; }), nullptr);
  ASSERT_EQ(Change([&] { return s.New("Other").err; }), nullptr);

  errors::Error taken = s.Copy("Results", "RESULTS");
  EXPECT_EQ(errors::Text(taken), "newName already existing");
  EXPECT_EQ(errors::No(taken), 400);
  EXPECT_EQ(errors::Text(s.Rename("Results", "other")), "newName already existing");
  EXPECT_EQ(errors::Text(s.Rename("Results", "")), "no newname given");
  EXPECT_EQ(errors::Text(s.Copy("", "X")), "no name given");

  ASSERT_EQ(Change([&] { return s.Rename("Results", "RESULTS"); }), nullptr);
  EXPECT_EQ(Names("List_"), (std::vector<std::string>{"Other", "RESULTS"}));
  EXPECT_NE(Stored("List_RESULTS").find(R"("ListName":"RESULTS")"), std::string::npos);

  ASSERT_EQ(Change([&] { return s.Rename("RESULTS", "Final"); }), nullptr);
  EXPECT_EQ(Names("List_"), (std::vector<std::string>{"Final", "Other"}));

  ASSERT_EQ(Change([&] { return s.Copy("Final", "Copied"); }), nullptr);
  EXPECT_EQ(Names("List_"), (std::vector<std::string>{"Copied", "Final", "Other"}));
  auto [copied, err] = s.Get("Copied", nullptr);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(copied.Name, "Copied");
}

TEST_F(ListStoreTest, FieldNamesInTheUsersLanguage) {
  const translator::Translation german =
      translator::TranslationWithItems("de", {{"GEN_FIELDS_NAME", "Nachname"},
                                              {"GEN_FIELDS_FIRSTNAME", "Vorname"},
                                              {"GEN_FIELDS_CONTEST", "Wettbewerb"},
                                              {"GEN_FIELDS_CLUB", "Verein"},
                                              {"GEN_FIELDS_M", "Mann"}});
  ListStore s = Store();
  list::List l = list::NewList("German");
  l.Orders = {list::Order{.Expression = "Wettbewerb"}};
  l.Filters = {
      list::Filter{.Expression1 = "[Verein]", .Operator = "=", .Expression2 = "M"},
      list::Filter{.Expression1 = "Nachname", .Operator = "=", .Expression2 = "[Vorname]"}};
  l.Fields = {list::Field{.Expression = "[Nachname] & \" \" & [Vorname]", .Link = "[Verein]"}};
  l.MultiplierField = "[Verein]";
  const list::List german0 = l;
  ASSERT_EQ(Change([&] { return s.Save(l, &german); }), nullptr);
  // Stored in the server's own names (as the translator writes them back);
  // a plain value on a filter's right side is never taken for a field.
  const std::string stored = Stored("List_German");
  for (const char* part :
       {R"("Expression":"CONTEST")", R"("Expression1":"[CLUB]","Operator":"=","Expression2":"M")",
        R"("Expression1":"NAME","Operator":"=","Expression2":"[FIRSTNAME]")",
        R"("MultiplierField":"[CLUB]")", R"("Link":"[CLUB]")",
        R"("Expression":"[NAME] \u0026 \" \" \u0026 [FIRSTNAME]")"}) {
    EXPECT_NE(stored.find(part), std::string::npos) << part;
  }

  auto [back, err] = s.Get("German", &german);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(back.Orders.size(), 1u);
  EXPECT_EQ(back.Orders[0].Expression, "Wettbewerb");
  EXPECT_EQ(back.Filters, german0.Filters);
  EXPECT_EQ(back.Fields[0].Expression, german0.Fields[0].Expression);
  EXPECT_EQ(back.Fields[0].Link, "[Verein]");
  EXPECT_EQ(back.MultiplierField, "[Verein]");
}

}  // namespace
}  // namespace omnix::lists
