#include "lib/log/errors/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/log/errors/kinds.h"

namespace omnix::errors {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// A foreign error with its own unwrapping and identity test.
class wrappingErr final : public ErrorObject {
 public:
  wrappingErr(std::string text, errors::Error inner) : text_(std::move(text)), inner_(inner) {}
  std::string Error() const override { return text_; }
  errors::Error Unwrap() const override { return inner_; }

 private:
  std::string text_;
  errors::Error inner_;
};

class matchingErr final : public ErrorObject {
 public:
  explicit matchingErr(errors::Error accepted) : accepted_(accepted) {}
  std::string Error() const override { return "matching"; }
  bool Is(const errors::Error& target) const override { return target == accepted_; }

 private:
  errors::Error accepted_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

TEST(ErrorsTest, NoneStaysNone) {
  EXPECT_EQ(Wrap(nullptr), nullptr);
  EXPECT_EQ(Wrap(nullptr, Msg("a"), ErrNo(4), Fields{{"a", 1}}), nullptr);
  EXPECT_EQ(WithMsg(nullptr, "a"), nullptr);
  EXPECT_EQ(WithMsgf(nullptr, "a %d", 1), nullptr);
  EXPECT_EQ(WithErrNo(nullptr, 4), nullptr);
  EXPECT_EQ(Msg("a").AugmentErr(nullptr), nullptr);
  EXPECT_EQ(ErrNo(1).AugmentErr(nullptr), nullptr);
  EXPECT_EQ((Fields{{"a", 1}}.AugmentErr(nullptr)), nullptr);
  EXPECT_EQ(Msgf("x").AugmentErr(nullptr), nullptr);
  EXPECT_EQ(No(nullptr), 0);
  EXPECT_EQ(GetFields(nullptr), nullptr);
  EXPECT_EQ(Stack(nullptr, 0), "");
}

TEST(ErrorsTest, AugmentSeesNoneAndEndsTheChain) {
  bool called = false;
  const Augment drop([&](const errors::Error& e) {
    called = true;
    EXPECT_NE(e, nullptr);
    return errors::Error();
  });
  EXPECT_EQ(New("x", drop, Msg("later"), ErrNo(3)), nullptr);
  EXPECT_TRUE(called);

  bool saw_none = false;
  const Augment revive([&](const errors::Error& e) {
    saw_none = e == nullptr;
    return Foreign("revived");
  });
  const errors::Error e = revive.AugmentErr(nullptr);
  EXPECT_TRUE(saw_none);
  EXPECT_EQ(Text(e), "revived");
}

TEST(ErrorsTest, WrapAdoptsForeignErrorsOnly) {
  const errors::Error own = New("own");
  EXPECT_EQ(Wrap(own), own);  // the very same object, no new stack

  const errors::Error foreign = Foreign("F");
  const errors::Error adopted = Wrap(foreign);
  ASSERT_NE(adopted, nullptr);
  EXPECT_NE(adopted, foreign);
  EXPECT_NE(dynamic_cast<const stackErr*>(adopted.get()), nullptr);
  EXPECT_EQ(adopted->Error(), "F");
  EXPECT_EQ(adopted->Unwrap(), foreign);
  EXPECT_EQ(No(adopted), 0);
  EXPECT_EQ(GetFields(adopted), nullptr);
  EXPECT_EQ(No(foreign), 0);
  EXPECT_EQ(Stack(foreign, 0), "");  // a foreign error has no stack of ours
  EXPECT_NE(Stack(adopted, 0), "");
}

TEST(ErrorsTest, TextAndNumberOfChains) {
  const errors::Error base = New("X", ErrNo(404), Msg("A"));
  const errors::Error foreign = Wrap(Foreign("F"), Msg("A"), ErrNo(404), Msg("B"));
  struct Case {
    const char* name;
    errors::Error err;
    std::string text;
    int64_t no;
  };
  const Case cases[] = {
      {"new with augmenters", base, "A: X", 404},
      {"rewrapped with 500", Wrap(base, ErrNo(500)), "A: X", 500},
      {"rewrapped with 0 hides inner", WithErrNo(base, 0), "A: X", 0},
      {"foreign in the middle", foreign, "B: A: F", 404},
      {"fields add no text", Wrap(base, Fields{{"k", 1}}), "A: X", 404},
      {"negative job code", New("no username given", ErrNo(-400)), "no username given", -400},
      {"errorf", Errorf("%d items of %q", 3, "x"), "3 items of \"x\"", 0},
      {"with msg", WithMsg(Foreign("F"), "could not unmarshall JSON"),
       "could not unmarshall JSON: F", 0},
      {"with msgf", WithMsgf(base, "step %d", 2), "step 2: A: X", 404},
      {"msgf augmenter", Wrap(base, Msgf("at %s", "end")), "at end: A: X", 404},
      {"msg augmenter called directly", Msg("outer").AugmentErr(Foreign("F")), "outer: F", 0},
      {"number below a foreign error is not seen", Wrap(std::make_shared<wrappingErr>("W", base)),
       "W", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.err, nullptr);
    EXPECT_EQ(c.err->Error(), c.text);
    EXPECT_EQ(Text(c.err), c.text);
    EXPECT_EQ(No(c.err), c.no);
  }
}

TEST(ErrorsTest, MsgfFormatsWhenApplied) {
  int n = 1;
  const Augment aug = Msgf("n=%d", n);  // arguments are taken now...
  n = 2;
  EXPECT_EQ(Text(Wrap(New("x"), aug)), "n=1: x");
  // ...but the text is made on every application.
  EXPECT_EQ(Text(aug.AugmentErr(New("y"))), "n=1: y");
}

TEST(ErrorsTest, FieldsMerge) {
  const errors::Error inner = New("x", Fields{{"a", 1}});
  const errors::Error outer = Wrap(inner, Msg("m"), Fields{{"a", 2}, {"b", 3}});
  const FieldsMap want = {{"a", 2}, {"b", 3}};
  std::shared_ptr<FieldsMap> got = GetFields(outer);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, want);

  // A new map on every call: changing one leaves the error as it was.
  (*got)["a"] = "changed";
  EXPECT_EQ(*GetFields(outer), want);
  EXPECT_NE(GetFields(outer), GetFields(outer));
  EXPECT_EQ(*GetFields(inner), (FieldsMap{{"a", 1}}));

  EXPECT_EQ(GetFields(New("x", Msg("m"), ErrNo(3))), nullptr);  // none, not an empty map
  EXPECT_EQ(*GetFields(New("x", Fields(FieldsMap{}))), FieldsMap{});

  // Fields behind a foreign error are not seen.
  const errors::Error hidden = Wrap(std::make_shared<wrappingErr>("W", inner), Fields{{"c", 4}});
  EXPECT_EQ(*GetFields(hidden), (FieldsMap{{"c", 4}}));
}

TEST(ErrorsTest, FieldsMapIsSharedNotCopied) {
  auto map = std::make_shared<const FieldsMap>(FieldsMap{{"k", "v"}});
  const Fields fields(map);
  EXPECT_EQ(fields.map, map);
  EXPECT_EQ(*GetFields(New("x", fields)), *map);
}

TEST(ErrorsTest, Is) {
  const errors::Error f = Foreign("f");
  const errors::Error base = New("base");
  const errors::Error other = New("base");
  const errors::Error deep = Foreign("deep");
  const errors::Error through = Wrap(std::make_shared<wrappingErr>("w", deep), Msg("m"));
  struct Case {
    const char* name;
    errors::Error err;
    errors::Error target;
    bool want;
  };
  const Case cases[] = {
      {"none and none", nullptr, nullptr, true},
      {"error and none", base, nullptr, false},
      {"none and error", nullptr, base, false},
      {"itself", base, base, true},
      {"equal text is not identity", base, other, false},
      {"foreign wrapped with msg", Wrap(f, Msg("m")), f, true},
      {"own wrapped", Wrap(base, ErrNo(1), Fields{{"a", 1}}, Msg("m")), base, true},
      {"a wrapper is not inside its cause", base, Wrap(base, Msg("m")), false},
      {"through the foreign error's own unwrapping", through, deep, true},
      {"own Is test", Wrap(std::make_shared<matchingErr>(f), Msg("m")), f, true},
      {"own Is test refuses", Wrap(std::make_shared<matchingErr>(f), Msg("m")), base, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Is(c.err, c.target), c.want);
  }
}

// ---- Stacks ------------------------------------------------------------------

// Functions with names of 23, 24 and 25 characters that make an error, so that
// their stack line shows the padding rule.
[[gnu::noinline]] errors::Error StackNameOf23Characters() { return New("x", Msg("m")); }
[[gnu::noinline]] errors::Error StackNameOf24Characters_() { return New("x", Msg("m")); }
[[gnu::noinline]] errors::Error StackNameOf25Characters__() { return New("x", Msg("m")); }

TEST(ErrorsTest, StackTextBeginsAtThePackageFunction) {
  const int line = __LINE__ + 1;
  const errors::Error err = New("x", ErrNo(3));
  const std::string text = Stack(err, 0);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 2u);
  // The file follows the padded name; it is absolute or relative to the build
  // folder, as the compiler was given it.
  EXPECT_THAT(lines[0], MatchesRegex("    > New {22}[^ ].*"));
  EXPECT_THAT(lines[0], HasSubstr("lib/log/errors/errors.h:"));
  EXPECT_EQ(lines[1], "    > ErrorsTest_StackTextBeginsAtThePackageFunction_Test::TestBody " +
                          std::string(__FILE__) + ":" + std::to_string(line));

  // skip 1 starts at the caller; every line keeps its line feed.
  const std::string skipped = Stack(err, 1);
  EXPECT_EQ(skipped, text.substr(text.find('\n') + 1));
  EXPECT_EQ(Stack(err, -1), text);
  EXPECT_EQ(Stack(err, static_cast<int>(lines.size())), "");
  EXPECT_EQ(Stack(err, 1000), "");
  EXPECT_EQ(lines.size(), static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  EXPECT_LE(lines.size(), static_cast<size_t>(maxFrames));
}

TEST(ErrorsTest, FirstFrameIsThePackageFunctionInEveryWay) {
  struct Case {
    const char* function;  // the short name the first line shows
    std::function<errors::Error()> make;
  };
  // The callers must stay frames of their own, so they are never inlined.
#define CALLER []() __attribute__((noinline))
  const Case cases[] = {{"New", CALLER{return New("x");
}
}  // namespace
, {"Errorf", CALLER{return Errorf("x %d", 1);
}  // namespace omnix::errors
}
, {"Wrap", CALLER{return Wrap(Foreign("f"));
}
}
, {"Wrap", CALLER{return Wrap(Foreign("f"), Msg("m"), ErrNo(4));
}
}
, {"WithMsg", CALLER{return WithMsg(Foreign("f"), "m");
}
}
, {"WithMsgf", CALLER{return WithMsgf(Foreign("f"), "m %d", 1);
}
}
, {"WithErrNo", CALLER{return WithErrNo(Foreign("f"), 4);
}
}
, {"Msg::AugmentErr", CALLER{return Msg("m").AugmentErr(Foreign("f"));
}
}
, {"ErrNo::AugmentErr", CALLER{return ErrNo(4).AugmentErr(Foreign("f"));
}
}
, {"Fields::AugmentErr", CALLER{return Fields{{"a", 1}}.AugmentErr(Foreign("f"));
}
}
,
}
;
#undef CALLER
for (const Case& c : cases) {
  SCOPED_TRACE(c.function);
  const errors::Error err = c.make();
  const std::vector<std::string> lines = Lines(Stack(err, 0));
  ASSERT_GE(lines.size(), 2u);
  std::string want = std::string("    > ") + c.function;
  want.append(6 + funcWidth - want.size(), ' ');
  EXPECT_THAT(lines[0], StartsWith(want));
  EXPECT_THAT(lines[0], HasSubstr("lib/log/errors/errors."));
  // The caller is the lambda in this test.
  EXPECT_THAT(lines[1],
              StartsWith("    > ErrorsTest_FirstFrameIsThePackageFunctionInEveryWay_Test::"
                         "TestBody::{lambda#"));
  EXPECT_THAT(lines[1], HasSubstr(std::string(__FILE__) + ":"));
}
}

TEST(ErrorsTest, StackNamePadding) {
  struct Case {
    std::function<errors::Error()> make;
    std::string name;
    size_t blanks;  // after the name
  };
  const Case cases[] = {
      {StackNameOf23Characters, "StackNameOf23Characters", 2},
      {StackNameOf24Characters_, "StackNameOf24Characters_", 1},
      {StackNameOf25Characters__, "StackNameOf25Characters__", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Line 0 is New, line 1 the function.
    const std::vector<std::string> lines = Lines(Stack(c.make(), 0));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[0], MatchesRegex("    > New {22}[^ ].*"));
    EXPECT_THAT(lines[1],
                MatchesRegex("    > " + c.name + " {" + std::to_string(c.blanks) + "}[^ ].*"));
  }
}

TEST(ErrorsTest, FuncName) {
  struct Case {
    const char* full;
    const char* short_name;
  };
  const Case cases[] = {
      {"main", "main"},
      {"omnix::decimal::Decimal::FromString(std::basic_string_view<char, "
       "std::char_traits<char> >)",
       "Decimal::FromString"},
      {"std::shared_ptr<omnix::errors::ErrorObject const> omnix::errors::New<omnix::errors::ErrNo>"
       "(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
       "omnix::errors::ErrNo const&)",
       "New"},
      {"omnix::errors::Msg::AugmentErr(std::shared_ptr<omnix::errors::ErrorObject const> const&) "
       "const",
       "Msg::AugmentErr"},
      {"omnix::job::Run(int)::{lambda(int)#2}::operator()(int) const", "Run::{lambda#2}"},
      {"omnix::(anonymous namespace)::Helper(int)", "Helper"},
      {"omnix::datetime::DateTime::operator<(omnix::datetime::DateTime const&) const",
       "DateTime::operator<"},
      {"omnix::variant::Variant::operator bool() const", "Variant::operator bool"},
      {"omnix::errors::detail::NewBase(std::string) [clone .constprop.0]", "NewBase"},
      {"unsigned long omnix::Count<int>(std::vector<int, std::allocator<int> > const&)", "Count"},
      {"std::thread::_State_impl<int>::_M_run()", "_State_impl::_M_run"},
      {"Tiny", "Tiny"},
  };
  for (const Case& c : cases) EXPECT_EQ(funcname(c.full), c.short_name) << c.full;
}

TEST(ErrorsTest, FrameAndStackTraceForms) {
  const int line = __LINE__ + 1;
  const errors::Error err = New("x");
  const auto* base = dynamic_cast<const baseErr*>(err.get());
  ASSERT_NE(base, nullptr);
  const StackTrace st = base->StackTrace();
  ASSERT_GE(st.frames.size(), 2u);
  const Frame caller = st.frames[1];
  const std::string file = __FILE__;
  const std::string file_base = file.substr(file.rfind('/') + 1);
  const std::string test_name = "ErrorsTest_FrameAndStackTraceForms_Test::TestBody";
  const std::string full = caller.Format('n', "+", -1);
  EXPECT_THAT(full, HasSubstr("ErrorsTest_FrameAndStackTraceForms_Test::TestBody()"));
  struct Case {
    char verb;
    const char* flags;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {'s', "", -1, file_base},
      {'s', "+", -1, full + "\n\t" + file},
      {'d', "", -1, std::to_string(line)},
      {'n', "", -1, test_name},
      {'n', "", 55, test_name + std::string(55 - test_name.size(), ' ')},
      {'n', "", 3, test_name},
      {'f', "", -1, file},
      {'f', "+", -1, file + ":" + std::to_string(line)},
      {'v', "", -1, file_base + ":" + std::to_string(line)},
      {'v', "+", -1, full + "\n\t" + file + ":" + std::to_string(line)},
      {'q', "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.verb) + c.flags);
    EXPECT_EQ(caller.Format(c.verb, c.flags, c.width), c.want);
  }

  // An address that resolves to nothing.
  const Frame nowhere(1);
  EXPECT_EQ(nowhere.Format('s', "", -1), "unknown");
  EXPECT_EQ(nowhere.Format('s', "+", -1), "unknown");
  EXPECT_EQ(nowhere.Format('n', "", -1), "unknown");
  EXPECT_EQ(nowhere.Format('d', "", -1), "0");
  EXPECT_EQ(nowhere.Format('v', "+", -1), "unknown:0");

  const StackTrace two{{st.frames[0], caller}};
  const std::string f0 = st.frames[0].Format('s', "", -1);
  const std::string v0 = st.frames[0].Format('v', "", -1);
  EXPECT_EQ(two.Format('s', "", -1), "[" + f0 + " " + file_base + "]");
  EXPECT_EQ(two.Format('v', "", -1), "[" + v0 + " " + caller.Format('v', "", -1) + "]");
  std::string plus_v = "\n";
  plus_v += st.frames[0].Format('v', "+", -1);
  plus_v += "\n";
  plus_v += caller.Format('v', "+", -1);
  EXPECT_EQ(two.Format('v', "+", -1), plus_v);
  EXPECT_THAT(two.Format('v', "#", -1), StartsWith("errors::StackTrace{0x"));
  EXPECT_EQ(two.Format('d', "", -1), "");
  EXPECT_EQ(StackTrace{}.Format('s', "", -1), "[]");

  // The formatter hands the verb to the frames' own forms.
  EXPECT_EQ(helpers::Sprintf("%v", two), two.Format('v', "", -1));
  EXPECT_EQ(helpers::Sprintf("%+v", caller), caller.Format('v', "+", -1));
  EXPECT_EQ(helpers::Sprintf("%25n|", caller), caller.Format('n', "", 25) + "|");
}

TEST(ErrorsTest, ErrorsFormatAsTheirText) {
  const errors::Error err = New("inner", ErrNo(4), Fields{{"a", 1}}, Msg("outer"));
  const auto* base = dynamic_cast<const baseErr*>(err->Unwrap()->Unwrap()->Unwrap().get());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->String(), "inner");
  EXPECT_EQ(base->Format('v', "+", -1), "inner");
  for (const char* format : {"%v", "%+v", "%s", "%#v"}) {
    EXPECT_EQ(helpers::Sprintf(format, err), "outer: inner") << format;
  }
  EXPECT_EQ(helpers::Sprintf("%q", err), "\"outer: inner\"");
  EXPECT_EQ(helpers::Sprintf("%v", errors::Error()), "<nil>");
}

}  // namespace
}  // namespace omnix::errors
