// The expression node: parameter fan-out, short-circuit evaluation,
// searches, copies, possible values, the text form and the inlining of
// user-defined functions.
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "model/variant/list_testing.h"
#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"

namespace omnix::expressions {
namespace {

using variant::testing::Describe;

// A field that notes, per call, the thread, the context and its task depth.
class EnvProbe final : public fields::LeafField {
 public:
  struct Call {
    std::thread::id thread;       // the calling thread
    const gen::GetValueEnv* env;  // the context handed in
    int32_t depth;                // its task depth
  };

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    std::lock_guard lock(mu_);
    calls_.push_back({std::this_thread::get_id(), env, gen::GoRoutinesTreeDepthGet(env)});
    return variant::IntList(pids.size());
  }
  std::string ToString(bool, int) const override { return "Probe"; }

  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<Call> calls_;  // one entry per GetValueMulti
};

// A field whose evaluation fails.
class Faulty final : public fields::LeafField {
 public:
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  gen::PartIDList Filter(const gen::PartIDList&, gen::GetValueEnv*) const override { return {}; }
  variant::Variant GetValue(gen::PartID, gen::GetValueEnv*) const override { return {}; }
  variant::RList GetValueMulti(const gen::PartIDList&, gen::GetValueEnv*) const override {
    throw std::out_of_range("column index out of range");
  }
  std::string ToString(bool, int) const override { return "Faulty"; }
};

class ExpressionTest : public ::testing::Test {
 protected:
  ExpressionTest() {
    auto& c = *chain.columns;
    a = c.Set("A", variant::IntList{0, 5, 7, 9, 11});
    b = c.Set("B", variant::IntList{0, 3, 1, 4, 1});
    left = c.Set("L", variant::BoolList{false, true, false, true, false});
    right = c.Set("R", variant::BoolList{true, true, true, false, true});
    probe = std::make_shared<EnvProbe>();
    c.Add("Probe", probe);
    c.Add("Faulty", std::make_shared<Faulty>());
  }
  fields::FieldPtr parse(const std::string& text) { return chain.registry.GetField(text, nullptr); }

  testing::Chain chain;
  std::shared_ptr<testing::ColumnField> a, b, left, right;
  std::shared_ptr<EnvProbe> probe;
};

TEST_F(ExpressionTest, ParametersRunAsTasksEachWithItsOwnContextCopy) {
  const fields::FieldPtr f = parse("[Probe] + [Probe]");
  auto env = gen::NewGetValueEnv();
  f->GetValueMulti(gen::PartIDList{1, 2}, env.get());
  const std::vector<EnvProbe::Call> calls = probe->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].env, env.get());
  EXPECT_NE(calls[1].env, env.get());
  EXPECT_NE(calls[0].env, calls[1].env);
  EXPECT_EQ(calls[0].depth, 1);
  EXPECT_EQ(calls[1].depth, 1);
  EXPECT_EQ(env->GoRoutinesTreeDepthGet(), 0);  // the caller's context is untouched
}

TEST_F(ExpressionTest, ParametersRunOnTheCallingThreadWhenThereIsNothingToShare) {
  auto env = gen::NewGetValueEnv();
  const auto callsOn = [&](const std::string& text, const gen::PartIDList& pids) {
    const fields::FieldPtr f = parse(text);
    const size_t before = probe->Calls().size();
    f->GetValueMulti(pids, env.get());
    std::vector<EnvProbe::Call> calls = probe->Calls();
    return std::vector<EnvProbe::Call>(calls.begin() + static_cast<long>(before), calls.end());
  };
  // One participant.
  for (const EnvProbe::Call& c : callsOn("[Probe] + [Probe]", {1})) {
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_EQ(c.env, env.get());
  }
  // One parameter: a text operator over a single operand.
  const auto concat = chain.expressions->GetFunctions().isOperator("&");
  const auto one =
      std::make_shared<Expression>(Refs{}, concat, std::vector<fields::FieldPtr>{probe});
  const size_t before = probe->Calls().size();
  one->GetValueMulti(gen::PartIDList{1, 2}, env.get());
  ASSERT_EQ(probe->Calls().size(), before + 1);
  EXPECT_EQ(probe->Calls().back().thread, std::this_thread::get_id());
  EXPECT_EQ(probe->Calls().back().env, env.get());
  // Task depth 5: sequential, with the caller's context.
  for (int i = 0; i < kMaxParallelTaskDepth; ++i) env->GoRoutinesTreeDepthInc();
  for (const EnvProbe::Call& c : callsOn("[Probe] * [Probe]", {1, 2})) {
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_EQ(c.env, env.get());
    EXPECT_EQ(c.depth, kMaxParallelTaskDepth);
  }
}

TEST_F(ExpressionTest, FanOutStopsAtTaskDepthFive) {
  // At depth 4 the outer node's tasks get copies at depth 5, so the inner
  // node evaluates its parameters on the task's own thread and context.
  auto env = gen::NewGetValueEnv();
  for (int i = 0; i < kMaxParallelTaskDepth - 1; ++i) env->GoRoutinesTreeDepthInc();
  const fields::FieldPtr f = parse("[A] + ([Probe] - [Probe])");
  f->GetValueMulti(gen::PartIDList{1, 2, 3}, env.get());
  const std::vector<EnvProbe::Call> calls = probe->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].depth, kMaxParallelTaskDepth);
  EXPECT_EQ(calls[0].env, calls[1].env);
  EXPECT_EQ(calls[0].thread, calls[1].thread);
  EXPECT_NE(calls[0].env, env.get());
}

TEST_F(ExpressionTest, ParametersFanOutWithoutAContextToo) {
  const fields::FieldPtr f = parse("[Probe] - [Probe]");
  f->GetValueMulti(gen::PartIDList{1, 2}, nullptr);
  for (const EnvProbe::Call& c : probe->Calls()) EXPECT_EQ(c.env, nullptr);
}

TEST_F(ExpressionTest, AFaultingParameterTaskGivesEmptyValuesForThatParameterOnly) {
  log::testhook::Capture logs;
  const fields::FieldPtr f = parse("[Faulty] & \"-\" & [A]");
  const variant::RList v = f->GetValueMulti(gen::PartIDList{1, 2, 3}, gen::NewGetValueEnv().get());
  EXPECT_EQ(variant::testing::Describe(v), "StringList[text:-5 text:-7 text:-9]");
  EXPECT_EQ(logs.count("Panic recover in expression.EvalParams"), 1u);
  EXPECT_EQ(logs.count("column index out of range"), 1u);
}

TEST_F(ExpressionTest, AndEvaluatesItsRightSideOnlyWhereTheLeftSideIsTrue) {
  const gen::PartIDList all{1, 2, 3, 4};
  const fields::FieldPtr f = parse("[L] AND [R]");
  EXPECT_EQ(Describe(f->GetValueMulti(all, nullptr)),
            "BoolList[bool:true bool:false bool:false bool:false]");
  EXPECT_EQ(right->Asked(), (gen::PartIDList{1, 3}));
  // Nobody true on the left: the right side is not evaluated at all.
  right->ResetAsked();
  f->GetValueMulti(gen::PartIDList{2, 4}, nullptr);
  EXPECT_EQ(right->Calls(), 0);
}

TEST_F(ExpressionTest, OrEvaluatesItsRightSideOnlyWhereTheLeftSideIsFalse) {
  const fields::FieldPtr f = parse("[L] OR [R]");
  EXPECT_EQ(Describe(f->GetValueMulti(gen::PartIDList{1, 2, 3, 4}, nullptr)),
            "BoolList[bool:true bool:true bool:true bool:true]");
  EXPECT_EQ(right->Asked(), (gen::PartIDList{2, 4}));
}

TEST_F(ExpressionTest, ShortCircuitHoldsInsideLargerFormulas) {
  // ([A] > 6) is true for participants 2, 3, 4; the if branches and the
  // right side of AND run only for those that reach them.
  const fields::FieldPtr f = parse("if([A] > 6 AND [R]; [B]; 0)");
  EXPECT_EQ(Describe(f->GetValueMulti(gen::PartIDList{1, 2, 3, 4}, nullptr)),
            "VariantList[int:0 int:1 int:0 int:1]");
  EXPECT_EQ(right->Asked(), (gen::PartIDList{2, 3, 4}));
  EXPECT_EQ(b->Asked(), (gen::PartIDList{2, 4}));
}

TEST_F(ExpressionTest, GetValueIsTheFirstElementOfAOneParticipantList) {
  const fields::FieldPtr f = parse("[A] * 2 + [B]");
  for (gen::PartID p : {1, 2, 3}) {
    EXPECT_EQ(Describe(f->GetValue(p, nullptr)),
              Describe(f->GetValueMulti(gen::PartIDList{p}, nullptr).Item(0)));
  }
}

TEST_F(ExpressionTest, HasFunctionComparesNamesWithoutCase) {
  const fields::FieldPtr f = parse("[A] + iif([B] > 1; 1; 2)");
  const std::vector<std::string> ifName{"IF"}, plus{"+"}, other{"TFIRST"};
  EXPECT_TRUE(f->HasFunction(ifName, nullptr));
  EXPECT_TRUE(f->HasFunction(plus, nullptr));
  EXPECT_FALSE(f->HasFunction(other, nullptr));
}

TEST_F(ExpressionTest, HasFieldSearchesTheWholeTree) {
  const fields::FieldPtr f = parse("[A] + if([b] > 1; 1; 2)");
  const Expression* e = AsExpression(f->Self(nullptr));
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->HasField(std::vector<std::string>{"B"}));
  EXPECT_TRUE(e->HasField(std::vector<std::string>{"a"}));
  EXPECT_FALSE(e->HasField(std::vector<std::string>{"C"}));
}

TEST_F(ExpressionTest, CopyIsIndependentAndAlike) {
  const fields::FieldPtr f = parse("([A] + [B]) * [A]");
  const fields::FieldPtr c = f->Copy();
  const Expression* e = AsExpression(f->Self(nullptr));
  const Expression* ce = AsExpression(c->Self(nullptr));
  ASSERT_TRUE(e && ce);
  EXPECT_NE(e, ce);
  EXPECT_NE(e->GetParams()[0], ce->GetParams()[0]);
  EXPECT_EQ(c->ToString(false, 0), f->ToString(false, 0));
  EXPECT_EQ(Describe(c->GetValue(2, nullptr)), Describe(f->GetValue(2, nullptr)));
}

TEST_F(ExpressionTest, PossibleValuesCombineTheOperandsInOrder) {
  a->SetPossibleValues(variant::IntList{1, 2});
  b->SetPossibleValues(variant::IntList{10, 20});
  EXPECT_EQ(Describe(parse("[A] + [B]")->PossibleValues(0)),
            "VariantList[int:11 int:21 int:12 int:22]");
  EXPECT_EQ(Describe(parse("[A] / [B]")->PossibleValues(0)),
            "VariantList[float:0.1 float:0.05 float:0.2 float:0.1]");
  EXPECT_EQ(Describe(parse("if([L]; [A]; [B])")->PossibleValues(0)),
            "VariantList[int:1 int:2 int:10 int:20]");
  EXPECT_TRUE(parse("[A] % [B]")->PossibleValues(0).IsAbsent());
  EXPECT_TRUE(parse("[A] + [L]")->PossibleValues(0).IsAbsent());
}

TEST_F(ExpressionTest, TreeTextFormPutsEachParameterOnItsOwnLine) {
  const fields::FieldPtr f = parse("if([L]; 1; if([R]; [A] + 1; \"x\"))");
  EXPECT_EQ(f->ToString(false, 0), "if([L]; 1; if([R]; [A]+1; \"x\"))");
  EXPECT_EQ(f->ToString(true, 0),
            "if(\n"
            "    [L]; \n"
            "    1; \n"
            "    if(\n"
            "        [R]; \n"
            "        [A]+1; \n"
            "        \"x\"\n"
            "    )\n"
            ")");
}

TEST_F(ExpressionTest, SimplifyAsksTheFunctionOnlyWhenAParameterIsConstant) {
  // All plain fields: nothing offered.
  const fields::FieldPtr plain = chain.Unsimplified("if([L]; [A]; [B])");
  EXPECT_FALSE(plain->Simplify(nullptr, nullptr).ok);
  // One literal that decides nothing: the node stays as it was.
  const fields::FieldPtr lit = chain.Unsimplified("if([L]; 1; [B])");
  EXPECT_FALSE(lit->Simplify(nullptr, nullptr).ok);
  // A simplified parameter makes a new node.
  const fields::FieldPtr inner = chain.Unsimplified("if([L]; 1 + 1; [B])");
  auto [s, ok] = inner->Simplify(nullptr, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(s->ToString(false, 0), "if([L]; 2; [B])");
  EXPECT_EQ(inner->ToString(false, 0), "if([L]; 1+1; [B])");  // the original is unchanged
}

TEST_F(ExpressionTest, OperandCountsOutsideTheUsualGiveDefaults) {
  const Functions& funcs = chain.expressions->GetFunctions();
  const auto node = [&](const char* op, std::vector<fields::FieldPtr> params) {
    return std::make_shared<Expression>(Refs{}, funcs.isOperator(op), std::move(params));
  };
  const fields::FieldPtr fa = parse("[A]");
  const gen::PartIDList two{1, 2};
  EXPECT_EQ(Describe(node("=", {fa, fa, fa})->GetValueMulti(two, nullptr)),
            "BoolList[bool:false bool:false]");
  EXPECT_EQ(Describe(node("<", {fa})->GetValueMulti(two, nullptr)),
            "BoolList[bool:false bool:false]");
  EXPECT_EQ(Describe(node("AND", {fa, fa, fa})->GetValueMulti(two, nullptr)),
            "BoolList[bool:false bool:false]");
  EXPECT_EQ(Describe(node("XOR", {fa})->GetValueMulti(two, nullptr)),
            "BoolList[bool:false bool:false]");
  EXPECT_EQ(Describe(node("IN", {fa})->GetValueMulti(two, nullptr)),
            "BoolList[bool:false bool:false]");
  EXPECT_EQ(Describe(node("+", {})->GetValueMulti(two, nullptr)), "VariantList[empty empty]");
  EXPECT_EQ(Describe(node("*", {})->GetValueMulti(two, nullptr)), "VariantList[empty empty]");
  EXPECT_EQ(Describe(node("^", {})->GetValueMulti(two, nullptr)), "VariantList[empty empty]");
  EXPECT_EQ(Describe(node("-", {fa})->GetValueMulti(two, nullptr)), "VariantList[empty empty]");
  EXPECT_EQ(Describe(node(":", {fa, fa, fa})->GetValueMulti(two, nullptr)),
            "VariantList[empty empty]");
  EXPECT_EQ(Describe(node("&", {})->GetValueMulti(two, nullptr)), "StringList[text: text:]");
  // One operand: "+" and "*" give it back, "^" as well.
  EXPECT_EQ(Describe(node("+", {fa})->GetValueMulti(two, nullptr)), "IntList[int:5 int:7]");
}

TEST_F(ExpressionTest, SettingsAreReadAtEveryEvaluation) {
  chain.columns->Set("S", variant::StringList{"", "\xC3\xA4", "A"});  // ä, A
  const fields::FieldPtr umlaut = parse("[S] < \"z\"");
  const fields::FieldPtr cased = parse("[S] < \"a\"");
  const fields::FieldPtr text = parse("\"on \" & #2024-12-24# & [S]");
  chain.settings.language = "de";
  EXPECT_EQ(Describe(umlaut->GetValue(1, nullptr)), "bool:true");  // German: a-umlaut before z
  // Equal under the collation ("A" and "a"): the bytes decide.
  EXPECT_EQ(Describe(cased->GetValue(2, nullptr)), "bool:true");
  EXPECT_EQ(Describe(text->GetValue(2, nullptr)), "text:on 2024-12-24A");
  chain.settings.language = "sv";
  chain.settings.dateLayout = "02.01.2006";
  EXPECT_EQ(Describe(umlaut->GetValue(1, nullptr)), "bool:false");  // Swedish: after z
  EXPECT_EQ(Describe(text->GetValue(2, nullptr)), "text:on 24.12.2024A");
}

TEST_F(ExpressionTest, NestedFanOutFromManyThreadsCompletes) {
  // Every level of this formula fans out while the task depth allows; many
  // callers at once share the one pool, and waiting tasks work instead of
  // blocking, so all of them finish.
  std::string formula = "[A]";
  for (int i = 0; i < 8; ++i) formula = "(" + formula + " + [B]) * ([A] - " + formula + ")";
  const fields::FieldPtr f = parse(formula);
  gen::PartIDList pids;
  for (int i = 0; i < 2000; ++i) pids.push_back(1 + i % 4);
  a->SetRecording(false);
  b->SetRecording(false);
  const std::string expected = Describe(f->GetValue(3, nullptr));
  std::vector<std::thread> callers;
  std::atomic<int> matches{0};
  for (int t = 0; t < 16; ++t) {
    callers.emplace_back([&] {
      auto env = gen::NewGetValueEnv();
      const variant::RList v = f->GetValueMulti(pids, env.get());
      if (Describe(v.Item(2)) == expected) ++matches;
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(matches.load(), 16);
}

// ---- User-defined functions ---------------------------------------------------

// A user-defined function as the user fields define them: its parameters are
// bound by name in the context and read by the fallback fields of its formula.
class TestUDF final : public functions::UserDefinedFunction {
 public:
  TestUDF(fields::Fields* reg, std::string name, std::vector<std::string> params,
          std::string expression, fields::FieldPtr parsed)
      : reg_(reg),
        name_(std::move(name)),
        params_(std::move(params)),
        expression_(std::move(expression)),
        parsed_(std::move(parsed)) {}

  void AddDependency(dependency::Dependency&, std::span<const fields::FieldPtr>) const override {}
  std::string_view GetName() const override { return name_; }
  functions::FuncType GetType() const override { return functions::kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const functions::FuncParams& params,
                               gen::GetValueEnv* env) const override {
    std::shared_ptr<gen::GetValueEnv> own;
    if (env == nullptr) env = (own = gen::NewGetValueEnv()).get();
    const std::vector<variant::RList> args = params.EvalParams(pids, env);
    auto bound = std::make_shared<gen::UDFParamMap>();
    gen::PartID maxPID = 0;
    for (gen::PartID p : pids) maxPID = std::max(maxPID, p);
    for (size_t i = 0; i < args.size() && i < params_.size(); ++i) {
      std::vector<gen::UDFParamValue> values(static_cast<size_t>(maxPID) + 1);
      for (size_t k = 0; k < pids.size(); ++k)
        values[static_cast<size_t>(pids[k])] = {pids[k], args[i].Item(static_cast<int64_t>(k))};
      (*bound)[helpers::ToUpper(params_[i])] = std::move(values);
    }
    const auto saved = env->UDFParams;
    env->UDFParams = bound;
    variant::RList out = ExpressionField(nullptr)->GetValueMulti(pids, env);
    env->UDFParams = saved;
    return out;
  }
  const std::vector<std::string>& Params() const override { return params_; }
  const std::string& Expression() const override { return expression_; }
  fields::FieldPtr ExpressionField(fields::GetFieldEnv* env) const override {
    std::lock_guard lock(mu_);
    if (!parsed_) {
      fields::GetFieldEnv local;
      if (env == nullptr) env = &local;
      env->UDFNameStack.push_back(name_);
      parsed_ = reg_->GetField(expression_, env);
      env->UDFNameStack.pop_back();
    }
    return parsed_;
  }
  bool HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const override {
    return ExpressionField(env)->HasFunction(names, env);
  }
  // Drops the parsed formula, which holds the function itself when it
  // calls itself.
  void Release() {
    std::lock_guard lock(mu_);
    parsed_.reset();
  }

 private:
  fields::Fields* reg_;
  std::string name_;
  std::vector<std::string> params_;
  std::string expression_;
  mutable std::mutex mu_;
  mutable fields::FieldPtr parsed_;
};

class TestUserFunctions final : public functions::UserFunctions {
 public:
  ~TestUserFunctions() override {
    for (auto& [name, f] : funcs_) f->Release();
  }
  void Define(fields::Fields* reg, const std::string& name, std::vector<std::string> params,
              const std::string& expression) {
    reg_ = reg;
    funcs_[helpers::ToUpper(name)] =
        std::make_shared<TestUDF>(reg, name, std::move(params), expression, nullptr);
  }
  std::shared_ptr<const functions::UserDefinedFunction> GetFunction(
      std::string_view name) override {
    auto it = funcs_.find(helpers::ToUpper(name));
    return it == funcs_.end() ? nullptr : it->second;
  }
  std::shared_ptr<const functions::UserDefinedFunction> NewUserDefinedFunction(
      std::string name, std::vector<std::string> params, std::string expression,
      fields::FieldPtr parsed) override {
    return std::make_shared<TestUDF>(reg_, std::move(name), std::move(params),
                                     std::move(expression), std::move(parsed));
  }

 private:
  fields::Fields* reg_ = nullptr;
  std::map<std::string, std::shared_ptr<TestUDF>> funcs_;
};

class UserFunctionTest : public ::testing::Test {
 protected:
  UserFunctionTest() : chain(fields::kParseCacheMaxEntries, &udfs) {
    chain.columns->Set("A", variant::IntList{0, 5, 7});
    udfs.Define(&chain.registry, "f", {"x", "y"}, "x*10+y");
    udfs.Define(&chain.registry, "g", {"n"}, "g(n)+1");
    udfs.Define(&chain.registry, "If", {"x"}, "x");
  }
  TestUserFunctions udfs;
  testing::Chain chain;
};

TEST_F(UserFunctionTest, LiteralArgumentsAreInlined) {
  // f(2;[A]): a new f of the one parameter y over a formula with x = 2.
  const fields::FieldPtr partly = chain.registry.GetField("f(2;[A])", nullptr);
  const Expression* e = AsExpression(partly->Self(nullptr));
  ASSERT_TRUE(e);
  const auto* f = dynamic_cast<const functions::UserDefinedFunction*>(e->Function().get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Params(), std::vector<std::string>{"y"});
  EXPECT_EQ(f->ExpressionField(nullptr)->ToString(false, 0), "20+[y]");
  EXPECT_EQ(partly->ToString(false, 0), "f([A])");
  EXPECT_EQ(Describe(partly->GetValueMulti(gen::PartIDList{1, 2}, nullptr)),
            "VariantList[int:25 int:27]");
  // f(2;3): the call disappears.
  const fields::FieldPtr whole = chain.registry.GetField("f(2;3)", nullptr);
  EXPECT_EQ(whole->ToString(false, 0), "23");
  // Unsimplified, the call evaluates by binding its arguments.
  EXPECT_EQ(Describe(chain.Unsimplified("f(2;[A])")->GetValue(2, nullptr)), "int:27");
}

TEST_F(UserFunctionTest, InliningStopsAfterTenThousandSimplificationSteps) {
  const fields::FieldPtr call = chain.Unsimplified("f(2;3)");
  fields::GetFieldEnv env;
  env.SimplificationSteps = kMaxSimplificationSteps - 1;  // this step makes it 10000
  EXPECT_EQ(call->Simplify(nullptr, &env).field->ToString(false, 0), "23");
  env.SimplificationSteps = kMaxSimplificationSteps;
  auto [f, ok] = call->Simplify(nullptr, &env);
  EXPECT_FALSE(ok);
}

TEST_F(UserFunctionTest, AFunctionIsNeverInlinedIntoItself) {
  const fields::FieldPtr f = chain.registry.GetField("g(1)", nullptr);
  ASSERT_TRUE(f);
  const std::vector<std::string> names{"G"};
  EXPECT_TRUE(f->HasFunction(names, nullptr));
}

TEST_F(UserFunctionTest, BuiltInFunctionsHideUserDefinedOnes) {
  const Functions& funcs = chain.expressions->GetFunctions();
  EXPECT_EQ(funcs.isFunction("IF")->GetName(), "if");
  EXPECT_EQ(funcs.isFunction("F").get(), udfs.GetFunction("f").get());
  EXPECT_FALSE(funcs.isFunction("h"));
  // The search of a call of a user-defined function descends into its formula.
  udfs.Define(&chain.registry, "h", {"x"}, "if(x; 1; 2)");
  const std::vector<std::string> names{"if"};
  EXPECT_TRUE(chain.registry.GetField("h([A])", nullptr)->HasFunction(names, nullptr));
}

}  // namespace
}  // namespace omnix::expressions
