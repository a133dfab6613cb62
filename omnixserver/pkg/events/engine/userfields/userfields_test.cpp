// User-defined fields and functions of an event: both stored forms, how
// names are filed, evaluation with their nesting limits, dependencies, and
// starting over when the definitions change.
#include "omnixserver/pkg/events/engine/userfields/userfields.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::userfields {
namespace {

using expressions::testing::Columns;

// A field that reads a calculated entity and, if asked, other participants.
class EntityField final : public fields::LeafField {
 public:
  EntityField(int64_t id, bool interRecord) : id_(id), interRecord_(interRecord) {}
  void AddDependency(dependency::Dependency& d) const override {
    d.AddEntity(id_);
    if (interRecord_) d.InterRecordDependency = true;
  }
  fields::FieldPtr Copy() const override {
    return std::make_shared<EntityField>(id_, interRecord_);
  }
  // The participant's own number: temporary copies read their negative one.
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    variant::IntList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) out[i] = pids[i];
    return out;
  }
  std::string ToString(bool, int) const override { return "PID"; }

 private:
  int64_t id_;
  bool interRecord_;
};

std::string Text(const variant::RList& l) {
  std::string s;
  for (int64_t i = 0; i < l.Len(); ++i) s += (i > 0 ? " " : "") + l.Item(i).toString();
  return s;
}

class UserFieldsTest : public ::testing::Test {
 protected:
  UserFieldsTest() : registry(nullptr, &formulaSettings, nullptr), ev(&registry) {
    settings = engine::NewSettings(ev.db->Settings(), ev.deps);
    user = NewUserFields(&registry, ev.la, &ev.deps, settings);
    columns = std::make_shared<Columns>();
    columns->Set("Distance", variant::IntList{0, 100, 300, 500});
    columns->Set("Time", variant::IntList{0, 10, 20, 50});
    columns->Set("Bib", variant::IntList{0, 7, 8, 9});
    columns->Add("PID", std::make_shared<EntityField>(77, false));
    columns->Add("OTHERS", std::make_shared<EntityField>(78, true));
    functions::Services services;
    services.Fields = &registry;
    services.Settings = &formulaSettings;
    registry.AddHandler(columns, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(user, fields::kModeAll, true);
    registry.AddHandler(expressions::NewExpressions(services, user.get()), fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
  }

  void Store(const std::string& text) {
    ASSERT_EQ(settings->SaveValue(kSettingUserFields, variant::RString(text), 0, 0).err, nullptr);
  }
  // The formula's values for participants 1 to 3.
  std::string Eval(const std::string& formula, gen::GetValueEnv* env = nullptr) {
    fields::FieldPtr f = registry.GetField(formula, nullptr);
    if (!f) return "(none)";
    return Text(f->GetValueMulti({1, 2, 3}, env));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& d : user->Get()) out.push_back(d.Name);
    return out;
  }

  expressions::testing::TestSettings formulaSettings;
  fields::Fields registry;
  engine::testing::Event ev;
  std::shared_ptr<engine::Settings> settings;
  std::shared_ptr<UserFields> user;
  std::shared_ptr<Columns> columns;
};

TEST_F(UserFieldsTest, SettingsWithoutDefinitions) {
  for (const char* text : {"", " [{\"Name\":\"A\",\"Expression\":\"1\"}]", "null", "[]", "x"}) {
    Store(text);
    EXPECT_TRUE(user->Get().empty()) << text;
    EXPECT_FALSE(user->GetField("A", fields::kModeAll, nullptr).accepted);
  }
}

TEST_F(UserFieldsTest, JSONFieldAndFunction) {
  Store(R"j([{"Name":"Speed","Expression":"[Distance]/[Time]","Note":"m/s","Group":"G"},)j"
        R"j({"Name":"Pct(a;b)","Expression":"a/b*100"}])j");
  auto [field, ok] = user->GetField("speed", fields::kModeAll, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(field->ToString(false, 0), "Speed");
  EXPECT_EQ(Eval("[SPEED]"), "10 15 10");
  auto pct = user->GetFunction("PCT");
  ASSERT_NE(pct, nullptr);
  EXPECT_EQ(pct->GetName(), "Pct");
  EXPECT_EQ(pct->Params(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Eval("pct([Time];[Distance])"), "10 6.66666667 10");
  EXPECT_EQ(Eval("Pct(1;4)"), "25 25 25");
  const auto defs = user->Get();
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].Note, "m/s");
  EXPECT_EQ(defs[0].Group, "G");
  const auto* uf = dynamic_cast<const UserField*>(field.get());
  ASSERT_NE(uf, nullptr);
  EXPECT_EQ(uf->MarshalJSON(), R"j("[Distance]/[Time]")j");
  EXPECT_EQ(uf->ForwardField(nullptr)->ToString(false, 0), "[Distance]/[Time]");
}

TEST_F(UserFieldsTest, HowNamesAreFiled) {
  Store(R"j([{"Name":"Foo (x)","Expression":"x"},{"Name":"F()","Expression":"1"},)j"
        R"j({"Name":")x(","Expression":"2"},{"Name":"(x)","Expression":"3"},)j"
        R"j({"Name":"Total","Expression":"4"},{"Name":"TOTAL","Expression":"5"},)j"
        R"j({"Name":"f(a)","Expression":"6"},{"Name":"G( a ; b ;c)","Expression":"7"}])j");
  EXPECT_EQ(user->GetFunction("Foo"), nullptr);
  ASSERT_NE(user->GetFunction("FOO "), nullptr);
  EXPECT_EQ(user->GetFunction("foo ")->GetName(), "Foo ");
  // F() and f(a): the later one is used; F() had one parameter without name.
  ASSERT_NE(user->GetFunction("F"), nullptr);
  EXPECT_EQ(user->GetFunction("F")->Params(), std::vector<std::string>{"a"});
  EXPECT_EQ(user->GetFunction("G")->Params(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(user->GetField(")x(", 0, nullptr).accepted);
  EXPECT_TRUE(user->GetField("(X)", 0, nullptr).accepted);
  EXPECT_EQ(Eval("[TOTAL]"), "4 4 4");  // the first of the two stays
  EXPECT_EQ(Names(), (std::vector<std::string>{"Foo (x)", "F()", ")x(", "(x)", "Total", "TOTAL",
                                               "f(a)", "G( a ; b ;c)"}));
}

TEST_F(UserFieldsTest, EmptyParenthesesGiveOneUnnamedParameter) {
  Store(R"j([{"Name":"One()","Expression":"1"}])j");
  EXPECT_EQ(user->GetFunction("one")->Params(), std::vector<std::string>{""});
}

TEST_F(UserFieldsTest, OlderXMLForm) {
  Store(R"j(<Field Name="Speed" Note="n">[Distance]/[Time]</Field>)j"
        R"j(<Field Name="Pct(a;b)">a/b*100</Field><Field Name="Lt">[Bib] &lt; 8</Field>)j");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Speed", "Pct(a;b)", "Lt"}));
  EXPECT_EQ(user->Get()[0].Note, "n");
  EXPECT_EQ(user->Get()[0].Group, "");
  EXPECT_EQ(Eval("[Speed]"), "10 15 10");
  EXPECT_EQ(Eval("[Lt]"), "1 0 0");
  EXPECT_EQ(Eval("Pct(1;2)"), "50 50 50");
}

TEST_F(UserFieldsTest, BrokenXMLKeepsWhatWasDecodedBeforeTheFault) {
  Store(R"j(<Field Name="A">1</Field><Field Name="B"/><Field Name="C">2<oops</Field>)j");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ev.logs.Count("Warning, parsing UserFields from XML failed."), 1);
}

TEST_F(UserFieldsTest, BrokenJSONGivesNoDefinitions) {
  Store(R"j([{"Name":"A","Expression":"1"},{"Name":)j");
  EXPECT_TRUE(user->Get().empty());
  EXPECT_EQ(ev.logs.Count("Warning, parsing UserFields from JSON failed."), 1);
  Store(R"j([{"Name":"A","Expression":1}])j");  // a value of the wrong kind
  EXPECT_TRUE(user->Get().empty());
}

TEST_F(UserFieldsTest, SetStoresJSONAndStartsOver) {
  auto reader = ev.Reader(user->EntityID(), "reader");
  EXPECT_EQ(Eval("[Speed]"), "0 0 0");  // an unknown name so far
  const int64_t version = registry.ParsingVersion();
  ASSERT_EQ(user->Set({{"Speed", "[Distance]/[Time]", "a < b & c", ""}}), nullptr);
  const std::string stored = settings->GetValueNoError(kSettingUserFields).toString();
  EXPECT_EQ(stored,
            R"j([{"Name":"Speed","Expression":"[Distance]/[Time]","Note":"a \u003c b \u0026 c",)j"
            R"j("Group":""}])j");
  EXPECT_GT(registry.ParsingVersion(), version);
  EXPECT_EQ(ev.Pending(*reader), "[0]");
  EXPECT_EQ(Eval("[Speed]"), "10 15 10");
  // An empty list is stored as null and loads as none.
  ASSERT_EQ(user->Set({}), nullptr);
  EXPECT_EQ(settings->GetValueNoError(kSettingUserFields).toString(), "null");
  EXPECT_TRUE(user->Get().empty());
  EXPECT_EQ(Eval("[Speed]"), "0 0 0");
}

TEST_F(UserFieldsTest, OnlyTheEventWideSettingStartsOver) {
  Store(R"j([{"Name":"A","Expression":"1"}])j");
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});
  ASSERT_EQ(
      settings->SaveValue(kSettingUserFields, variant::RString(R"j([{"Name":"B"}])j"), 0, 4).err,
      nullptr);
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});
  Store(R"j([{"Name":"B","Expression":"2"}])j");
  EXPECT_EQ(Names(), std::vector<std::string>{"B"});
}

TEST_F(UserFieldsTest, AUserFieldThatLoopsStopsAtItsDepth) {
  Store(R"j([{"Name":"Loop","Expression":"[Loop]+1"},{"Name":"One","Expression":"1"},)j"
        R"j({"Name":"Self","Expression":"[Self] AND [Bib]>0"}])j");
  auto env = gen::NewGetValueEnv();
  // 16 levels evaluate, the 17th gives zeros.
  EXPECT_EQ(Eval("[Loop]", env.get()), "16 16 16");
  EXPECT_TRUE(env->UDFLoopDetected->load());
  EXPECT_EQ(env->UDFRecursionCount, 0);
  // The flag is shared by the copies of the context: every user field gives
  // zeros from now on.
  auto copy = env->Copy();
  EXPECT_EQ(Eval("[One]", copy.get()), "0 0 0");
  EXPECT_EQ(Eval("[One]", gen::NewGetValueEnv().get()), "1 1 1");
  // A filter over a field that names itself in an AND chain ends as well.
  auto filterEnv = gen::NewGetValueEnv();
  fields::FieldPtr f = registry.GetField("[Self]", nullptr);
  EXPECT_TRUE(f->Filter({1, 2}, filterEnv.get()).empty());
  EXPECT_TRUE(filterEnv->UDFLoopDetected->load());
  EXPECT_EQ(filterEnv->UDFRecursionCount, 0);
}

TEST_F(UserFieldsTest, AFunctionThatLoopsStopsAtItsDepth) {
  Store(R"j([{"Name":"g(n)","Expression":"g(n)+1"},{"Name":"One","Expression":"1"}])j");
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(Eval("g([Bib])", env.get()), "  ");
  EXPECT_TRUE(env->UDFLoopDetected->load());
  EXPECT_EQ(env->UDFRecursionCount, 0);
  EXPECT_EQ(env->UDFParams, nullptr);  // the caller's binding is back
}

TEST_F(UserFieldsTest, ArgumentsAndParameters) {
  Store(
      R"j([{"Name":"Add(a;b)","Expression":"a+b"},{"Name":"Twice(Bib)","Expression":"Bib*2"},)j"
      R"j({"Name":"Outer(x)","Expression":"Add(x;x*10)"},{"Name":"Ten(x)","Expression":"x*10"}])j");
  EXPECT_EQ(Eval("Add([Bib])"), "7 8 9");       // b has no argument: 0
  EXPECT_EQ(Eval("Add([Bib];1;2)"), "8 9 10");  // surplus arguments are dropped
  EXPECT_EQ(Eval("Twice(100)"), "14 16 18");    // a parameter named like a field reads the field
  EXPECT_EQ(Eval("Outer([Bib])"), "77 88 99");  // arguments use the caller's parameters
  // Temporary copies (negative numbers) read their own argument values.
  fields::FieldPtr f = registry.GetField("Ten([PID])", nullptr);
  EXPECT_EQ(Text(f->GetValueMulti({2, -1, 3, -2}, nullptr)), "20 -10 30 -20");
  EXPECT_EQ(Text(f->GetValueMulti({-3}, nullptr)), "-30");
}

TEST_F(UserFieldsTest, Dependencies) {
  Store(
      R"j([{"Name":"Speed","Expression":"[Distance]/[PID]"},)j"
      R"j({"Name":"h(x)","Expression":"x+[OTHERS]"},{"Name":"g(n)","Expression":"g(n)+[PID]"}])j");
  const int64_t id = user->EntityID();
  {
    dependency::Dependency d;
    registry.GetField("[Speed]+[Speed]*2", nullptr)->AddDependency(d);
    EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{id, 77}));
    EXPECT_EQ(d.UDFInvolved, std::vector<std::string>{"Speed"});
  }
  {
    dependency::Dependency d;
    registry.GetField("h([Bib])", nullptr)->AddDependency(d);
    EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{id, 78}));
    EXPECT_TRUE(d.InterRecordDependency);
  }
  {
    dependency::Dependency d;
    registry.GetField("g([Bib])", nullptr)->AddDependency(d);
    EXPECT_EQ(d.GetEntityIDs(), std::vector<int64_t>{id});
  }
  // New definitions: the function's dependencies are collected anew.
  Store(R"j([{"Name":"h(x)","Expression":"x+[PID]"}])j");
  dependency::Dependency d;
  registry.GetField("h([Bib])", nullptr)->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{id, 77}));
  EXPECT_FALSE(d.InterRecordDependency);
}

TEST_F(UserFieldsTest, WithoutRegistryNothingIsRegistered) {
  auto loose = NewUserFields(&registry, ev.la, nullptr, settings);
  EXPECT_EQ(loose->EntityID(), -1);
  EXPECT_EQ(ev.logs.Count("Warning, dependencies nil, should only happen in testing."), 1);
}

TEST_F(UserFieldsTest, ConcurrentFirstUsesAndChanges) {
  Store(R"j([{"Name":"Speed","Expression":"[Distance]/[Time]"},)j"
        R"j({"Name":"Pct(a;b)","Expression":"a/b*100"}])j");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 30; ++i) {
        const fields::FieldPtr f = registry.GetField("[Speed]+Pct(1;4)", nullptr);
        if (Text(f->GetValueMulti({1, 2, 3}, gen::NewGetValueEnv().get())) == "35 40 35") ++good;
      }
    });
  }
  std::thread changer([&] {
    for (int i = 0; i < 10; ++i) user->OnSettingChanged("USERFIELDS", 0);
  });
  for (auto& t : threads) t.join();
  changer.join();
  EXPECT_EQ(good.load(), 8 * 30);
}

}  // namespace
}  // namespace omnix::userfields
