// The parser's text steps, the trees it builds, its fault handling and its
// nesting limits.
#include "omnixserver/pkg/events/engine/fields/expressions/parser.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/log/testing.h"
#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/field_container.h"

namespace omnix::expressions {
namespace {

using variant::testing::Describe;

std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "|" : "") + parts[i];
  return s;
}

class Parser : public ::testing::Test {
 protected:
  Parser() {
    chain.columns->Set("A", variant::IntList{0, 5, 7});
    chain.columns->Set("B", variant::IntList{0, 3, 1});
  }
  const Functions& funcs() { return chain.expressions->GetFunctions(); }
  // The resolved node of a text parsed without simplification.
  const Expression* node(const fields::FieldPtr& f) { return AsExpression(f->Self(nullptr)); }

  testing::Chain chain;
};

TEST_F(Parser, FormulaCharacters) {
  for (const char* plain : {"Bib", "T101", "Name.First", "1,5", "Äpfel"}) {
    EXPECT_FALSE(hasFormulaCharacter(plain)) << plain;
  }
  for (const char* formula : {"a b", "a'b", "a\"b", "a\\b", "a{b", "a;b", "#a", "a^b", "a%b"}) {
    EXPECT_TRUE(hasFormulaCharacter(formula)) << formula;
  }
}

TEST_F(Parser, SplitParts) {
  struct Case {
    const char* text;
    const char* parts;
  } cases[] = {
      {"-5+3", "-5|+|3"},
      {"5*-3", "5|*|-3"},
      {"5 * -3", "5|*|-3"},
      {"[X] >= -1", "[X]|>=|-1"},
      {"a<=b", "a|<=|b"},
      {"a<>b", "a|<>|b"},
      {"a NIN b", "a|NIN|b"},
      {"a in b", "a|in|b"},
      {"1&2", "1&2"},
      {"\"a\"&\"b\"", "\"a\"|&|\"b\""},
      {"[A]AND[B]", "[A]|AND|[B]"},
      {"xAND y", "xAND y"},
      {"x AND y", "x|AND|y"},
      {"a+b)c", "a|+|b"},
      {"(a+b)*c", "(a+b)|*|c"},
      {"[a+b]-c", "[a+b]|-|c"},
      {"#2024-05-01# + 1", "#2024-05-01#|+|1"},
      {"\"a+b\" & c", "\"a+b\"|&|c"},
      {"\"say \"\"a+b\"\"\"&c", "\"say \"\"a+b\"\"\"|&|c"},
      {"f(a;b)+1", "f(a;b)|+|1"},
      {"a:b:c", "a|:|b|:|c"},
      {"a\\b", "a|\\|b"},
      {"a + ", "a|+|"},
      {")", ""},
      {"(a", ""},
      {"\"a", ""},
      {"[a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(splitParts(c.text, funcs())), c.parts) << c.text;
}

TEST_F(Parser, SplitFuncParams) {
  struct Case {
    const char* text;
    std::vector<std::string> params;
  } cases[] = {
      {"", {}},
      {"  ", {}},
      {"a", {"a"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a"}},
      {";a", {"", "a"}},
      {" a ; b ", {"a", "b"}},
      {"a;(b;c);[d;e];\"f;g\"", {"a", "(b;c)", "[d;e]", "\"f;g\""}},
      {"a;2)", {}},
      {"(a));b", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitFuncParams(c.text), c.params) << c.text;
}

TEST_F(Parser, ConvertFullText) {
  struct Case {
    const char* text;
    const char* formula;
  } cases[] = {
      {"Hello [Name]!", "(\"Hello \" & [Name] & \"!\")"},
      {"[Name]", "([Name])"},
      {"Total: [Dist] km", "(\"Total: \" & [Dist] & \" km\")"},
      {"say \"x\" [A]", "(\"say \"\"x\"\" \" & [A])"},
      {"[A \"]\" B] end", "([A \"]\" B] & \" end\")"},
      {"[A][B]", "([A] & [B])"},
      {"[A[B]]x", "([A[B]] & \"x\")"},
      {"", "()"},
      {"no fields", "(\"no fields\")"},
      {"abc [x", "(\"abc \" & )"},
  };
  for (const Case& c : cases) EXPECT_EQ(convertFullTextExp(c.text), c.formula) << c.text;
}

TEST_F(Parser, OperatorLookupTakesTheLongestSymbol) {
  EXPECT_EQ(isOperatorBeginning("<=5", funcs())->GetName(), "<=");
  EXPECT_EQ(isOperatorBeginning("<5", funcs())->GetName(), "<");
  EXPECT_EQ(isOperatorBeginning("nin x", funcs())->GetName(), "NIN");
  EXPECT_EQ(isOperatorBeginning("in x", funcs())->GetName(), "IN");
  EXPECT_EQ(isOperatorBeginning("Or", funcs())->GetName(), "OR");
  EXPECT_FALSE(isOperatorBeginning("x", funcs()));
  EXPECT_FALSE(isOperatorBeginning("", funcs()));
}

TEST_F(Parser, TreesFollowPrioritiesAndGroupFromTheLeft) {
  // The root's function and, per parameter, the function of its node ("-"
  // for a leaf).
  const auto shape = [&](const char* text) {
    const fields::FieldPtr f = chain.Unsimplified(text);
    const Expression* e = node(f);
    if (e == nullptr) return std::string("leaf");
    std::string s(e->Function()->GetName());
    s += "(";
    for (const fields::FieldPtr& p : e->GetParams()) {
      const Expression* c = node(p);
      s += c ? std::string(c->Function()->GetName()) : std::string("-");
      s += ",";
    }
    return s + ")";
  };
  EXPECT_EQ(shape("[A]+[B]*2"), "+(-,*,)");    // a+b*c: "+" at the root
  EXPECT_EQ(shape("[A]-[B]-1"), "-(-,-,)");    // a-b-c is (a-b)-c
  EXPECT_EQ(shape("[A]-[B]+1"), "+(-,-,)");    // a-b+c is (a-b)+c
  EXPECT_EQ(shape("[A]*[B]*2"), "*(-,-,-,)");  // one n-ary node
  EXPECT_EQ(shape("[A]+[B]+2"), "+(+,-,)");    // "+" is not n-ary
  EXPECT_EQ(shape("[A]=[B]=2"), "=(=,-,)");    // a=b=c is (a=b)=c
  EXPECT_EQ(shape("2^3^2"), "^(-,-,-,)");
  EXPECT_EQ(shape("[A] & [B] & 2"), "&(-,-,-,)");
  EXPECT_EQ(shape("[A] OR [B] AND 1"), "OR(-,AND,)");
  EXPECT_EQ(shape("(1+2)*3"), "*(+,-,)");
  // The parenthesised operand is a formula of its own, resolved through the
  // registry (a container); the operator tree itself is made of plain nodes.
  const fields::FieldPtr f = chain.Unsimplified("(1+2)*3-1");
  const Expression* root = node(f);
  ASSERT_TRUE(root);
  EXPECT_FALSE(dynamic_cast<const fields::FieldContainer*>(root->GetParams()[0].get()));
  const Expression* mult = AsExpression(root->GetParams()[0]);
  ASSERT_TRUE(mult);
  EXPECT_TRUE(dynamic_cast<const fields::FieldContainer*>(mult->GetParams()[0].get()));
}

TEST_F(Parser, CallsOfOneFunctionWhateverTheSpelling) {
  const fields::FieldPtr a = chain.registry.GetField("if([A];1;2)", nullptr);
  const fields::FieldPtr b = chain.registry.GetField("IF([A];1;2)", nullptr);
  const fields::FieldPtr c = chain.registry.GetField("IIF([A];1;2)", nullptr);
  ASSERT_TRUE(node(a) && node(b) && node(c));
  EXPECT_EQ(node(a)->Function(), node(b)->Function());
  EXPECT_EQ(node(a)->Function(), node(c)->Function());
  // f() has no parameters; f(a;;b) three; f(a;) one.
  const auto count = [&](const char* text) {
    const fields::FieldPtr f = chain.Unsimplified(text);
    return node(f) ? node(f)->GetParams().size() : size_t{99};
  };
  EXPECT_EQ(count("if()"), 0u);
  EXPECT_EQ(count("if(1;;2)"), 3u);
  EXPECT_EQ(count("if(1;)"), 1u);
}

TEST_F(Parser, TheOutermostNodeIsSimplifiedAndTheCacheHoldsOnlySimplifiedParses) {
  fields::GetFieldEnv env;
  env.NoSimplification = true;
  const fields::FieldPtr plain = chain.registry.GetField("1+2", &env);
  EXPECT_TRUE(node(plain));
  EXPECT_EQ(chain.registry.Cache().Size(), 0u);  // neither read nor written
  const fields::FieldPtr folded = chain.registry.GetField("1+2", nullptr);
  EXPECT_EQ(folded->ToString(false, 0), "3");
  EXPECT_EQ(chain.registry.GetField("1+2", nullptr), folded);
  // Parameters of a call are parsed one level deeper; the call is simplified
  // at the outermost level and descends into them.
  EXPECT_EQ(chain.registry.GetField("if([A];1+2;0)", nullptr)->ToString(false, 0), "if([A]; 3; 0)");
}

TEST_F(Parser, AFaultWhileParsingDeclinesTheFormula) {
  log::testhook::Capture logs;
  chain.columns->SetBroken("Broken");
  const fields::FieldPtr f = chain.registry.GetField("[Broken] + 1", nullptr);
  // The formula handler declined; the fallback field took the text.
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ToString(false, 0), "[Broken] + 1");
  EXPECT_EQ(Describe(f->GetValue(1, nullptr)), "int:0");
  EXPECT_EQ(logs.count("Panic recover in Expressions.parseExpression ([Broken] + 1)"), 1u);
  EXPECT_EQ(logs.count("broken field kind"), 1u);
}

// The stack of the evaluation pool's worker threads (oneTBB's default on
// 64-bit systems): the smallest stack a formula is parsed or evaluated on.
constexpr size_t kPoolStack = size_t{4} << 20;

// Runs fn on a thread with the given stack size and waits for it.
void runWithStack(size_t stackBytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
  pthread_t t;
  auto* arg = new std::function<void()>(fn);
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  auto* f = static_cast<std::function<void()>*>(p);
                  (*f)();
                  delete f;
                  return nullptr;
                },
                arg),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

std::string nested(int levels, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

std::string chainOf(int operators, const std::string& operand, const std::string& op) {
  std::string s = operand;
  for (int i = 0; i < operators; ++i) s += op + operand;
  return s;
}

TEST_F(Parser, NestingUpToTheLimitsParsesAndEvaluates) {
  // The whole life of a formula at the limits (parse, simplify, evaluate,
  // print, copy, release) on a thread with the pool's stack; the context's
  // task depth keeps the evaluation on that thread.
  const int parens = static_cast<int>(fields::kMaxParseNesting);
  const int operators = static_cast<int>(fields::kMaxFormulaHeight);
  runWithStack(kPoolStack, [&] {
    // parens - 1 parentheses around a formula: parens formula levels.
    fields::FieldPtr f = chain.registry.GetField(nested(parens - 1, "(", "[A]+1", ")"), nullptr);
    EXPECT_EQ(f->ToString(false, 0), "[A]+1");
    f = chain.registry.GetField(nested(parens, "if(1;", "[A]", ";0)"), nullptr);
    EXPECT_EQ(f->ToString(false, 0), "A");
    fields::FieldPtr plain = chain.Unsimplified(nested(parens, "if([B];", "[A]", ";0)"));
    auto env = gen::NewGetValueEnv();
    for (int i = 0; i < expressions::kMaxParallelTaskDepth; ++i) env->GoRoutinesTreeDepthInc();
    EXPECT_EQ(Describe(plain->GetValue(1, env.get())), "int:5");
    f = chain.registry.GetField(chainOf(operators, "[A]", " OR "), nullptr);
    ASSERT_TRUE(node(f));
    EXPECT_EQ(node(f)->Height(), operators);
    EXPECT_EQ(Describe(f->GetValue(1, env.get())), "bool:true");
    EXPECT_EQ(f->ToString(false, 0), chainOf(operators, "[A]", " OR "));
    fields::FieldPtr copy = f->Copy();
    EXPECT_EQ(Describe(copy->GetValue(2, env.get())), "bool:true");
    f = chain.registry.GetField(chainOf(operators, "[A]", "-"), nullptr);
    EXPECT_EQ(Describe(f->GetValue(1, env.get())), "int:" + std::to_string(5 - 5 * operators));
    // Literal chains fold in one pass over the tree.
    f = chain.registry.GetField(chainOf(operators, "1", "-"), nullptr);
    EXPECT_EQ(f->ToString(false, 0), std::to_string(1 - operators));
  });
}

TEST_F(Parser, FormulasBeyondTheLimitsAreDeclinedWithAWarning) {
  log::testhook::Capture logs(log::WarnLevel);
  const std::vector<std::string> tooDeep = {
      nested(static_cast<int>(fields::kMaxParseNesting) + 1, "(", "1", ")"),
      nested(20000, "(", "1", ")"),
      nested(20000, "[", "1", "]"),
      nested(10000, "if(", "1", ")"),
      nested(20000, "(", "", ""),
      chainOf(static_cast<int>(fields::kMaxFormulaHeight) + 1, "[A]", "-"),
      chainOf(20000, "[A]", " OR "),
  };
  runWithStack(kPoolStack, [&] {
    for (const std::string& text : tooDeep) {
      const fields::FieldPtr f = chain.registry.GetField(text, nullptr);
      ASSERT_TRUE(f);
      // Declined as a whole: the fallback field holds the entire text.
      EXPECT_EQ(f->ToString(false, 0).size(), helpers::TrimSpace(text).size());
      EXPECT_EQ(Describe(f->GetValue(1, nullptr)), "int:0");
    }
  });
  EXPECT_GE(logs.count("formula declined: formula nested more than 100 levels deep"), 3u);
  EXPECT_GE(logs.count("formula declined: formula tree higher than 1000 levels"), 2u);
  // A chain of one n-ary operator is one level, however long.
  const fields::FieldPtr wide = chain.registry.GetField(chainOf(5000, "[A]", "*"), nullptr);
  ASSERT_TRUE(node(wide));
  EXPECT_EQ(node(wide)->Height(), 1);
}

TEST_F(Parser, TreesBuiltFromCachedPartsKeepTheHeightLimit) {
  // A formula reused as an operand through the cache adds its height.
  const std::string deep = chainOf(900, "[A]", "-");
  ASSERT_TRUE(node(chain.registry.GetField(deep, nullptr)));
  log::testhook::Capture logs(log::WarnLevel);
  const fields::FieldPtr f =
      chain.registry.GetField("(" + deep + ")" + chainOf(150, "", "-[B]"), nullptr);
  EXPECT_FALSE(node(f));
  EXPECT_EQ(logs.count("formula tree higher than 1000 levels"), 1u);
}

}  // namespace
}  // namespace omnix::expressions
