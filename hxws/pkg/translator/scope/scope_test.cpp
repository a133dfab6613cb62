#include "hxws/pkg/translator/scope/scope.h"

#include <gtest/gtest.h>

namespace omnix::translator::scope {
namespace {

TEST(TranslationScopeTest, EachEntryKeepsItsOwnFlag) {
  TranslationScope s = NewTranslationScope();
  EXPECT_EQ(s.Len(), 1u);
  EXPECT_TRUE(s.TranslateFields());
  EXPECT_TRUE(s.Is(TopLevel));
  s.Push(Parenthesis);
  EXPECT_FALSE(s.TranslateFields());
  EXPECT_TRUE(s.IsAnyParenthesis());
  s.Push(Bracket);
  EXPECT_TRUE(s.TranslateFields());
  EXPECT_TRUE(s.IsAnyBracket());
  EXPECT_TRUE(s.IsInStack(Parenthesis));
  EXPECT_FALSE(s.IsInStack(DFunc));
  EXPECT_EQ(s.Pop(), std::make_pair(Bracket, true));
  EXPECT_EQ(s.Pop(), std::make_pair(Parenthesis, true));
  EXPECT_TRUE(s.TranslateFields());
  s.SetTranslateFields(false);
  EXPECT_FALSE(s.TranslateFields());
}

TEST(TranslationScopeTest, PoppingAnEmptyStack) {
  TranslationScope s = NewTranslationScope();
  s.Pop();
  EXPECT_EQ(s.Pop(), std::make_pair(static_cast<TranslationScopeType>(0), false));
  EXPECT_EQ(s.Len(), 0u);
  EXPECT_FALSE(s.TranslateFields());
  EXPECT_FALSE(s.Is(TopLevel));
  EXPECT_FALSE(s.IsAnyBracket());
  s.SetTranslateFields(true);  // nothing happens
  EXPECT_EQ(s.Len(), 0u);
}

TEST(TranslationScopeTest, EveryDFuncHasItsOwnInnerStack) {
  TranslationScope s = NewTranslationScope();
  s.Push(DFunc);
  TranslationScope* first = s.GetInnerScope();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Len(), 1u);
  EXPECT_TRUE(first->Is(DFunc));
  EXPECT_FALSE(first->TranslateFields());
  first->Push(DFuncBracket);
  s.Push(DFunc);
  TranslationScope* second = s.GetInnerScope();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->Len(), 1u);
  s.Pop();
  EXPECT_EQ(s.GetInnerScope()->Len(), 2u);
}

}  // namespace
}  // namespace omnix::translator::scope
