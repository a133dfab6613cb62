#include "lib/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "lib/log/test_util.h"
#include "lib/log/testing.h"

namespace omnix::log {
namespace {

using testhook::CaptureWriter;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testutil::Norm;

std::string CallerAt(int line) { return std::string(__FILE__) + ":" + std::to_string(line); }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { testhook::ResetWriters(); }
  void TearDown() override { testhook::ResetWriters(); }

  // Registers a JSON-lines writer at the level and gives its output.
  static std::shared_ptr<CaptureWriter> Add(const std::string& name, Level level) {
    auto out = std::make_shared<CaptureWriter>();
    SetWriter(name, WithOutput(out), FormatJSON, level);
    return out;
  }
};

TEST_F(LogTest, DefaultWriterAtTraceWritesMembersInOrder) {
  auto out = std::make_shared<CaptureWriter>();
  SetDefaultWriter(WithOutput(out), FormatJSON);  // level stays trace
  const int line = __LINE__ + 1;
  Info().Msg("M");
  EXPECT_THAT(Norm(out->Writes()),
              ElementsAre(R"({"log_level":"info","level":1,"caller":")" + CallerAt(line) +
                          R"(","log_timestamp":"TS","msg":"M"})"
                          "\n"));
}

TEST_F(LogTest, WriterAdmitsItsLevelAndAbove) {
  auto out = Add("default", WarnLevel);
  struct Case {
    const char* name;
    std::function<Entry()> level_call;
    bool admitted;
  };
  const Case cases[] = {
      {"debug", [] { return Debug(); }, false}, {"info", [] { return Info(); }, false},
      {"warn", [] { return Warn(); }, true},    {"error", [] { return Error(); }, true},
      {"fatal", [] { return Fatal(); }, true},
  };
  for (const Case& c : cases) {
    const size_t before = out->Writes().size();
    c.level_call().Msg(c.name);
    EXPECT_EQ(out->Writes().size() - before, c.admitted ? 1u : 0u) << c.name;
  }
  // Fatal ends nothing: we are still here, and its record says fatal.
  EXPECT_THAT(out->Writes().back(), HasSubstr(R"("log_level":"fatal","level":4,)"));
}

TEST_F(LogTest, ErrShowsTheErrorOnlyToWritersAtDebugOrTrace) {
  auto trace = Add("a", TraceLevel);
  auto info = Add("default", InfoLevel);
  const errors::Error err = errors::New("boom", errors::Fields{{"b", 2}, {"a", "x"}});
  const int line = __LINE__ + 1;
  Err(err, "M");
  EXPECT_THAT(Norm(trace->Writes()),
              ElementsAre(R"({"log_level":"error","level":3,"caller":")" + CallerAt(line) +
                          R"(","a":"x","b":2,"stack":"STACK","error":"boom",)"
                          R"("log_timestamp":"TS","msg":"M"})"
                          "\n"));
  EXPECT_THAT(Norm(info->Writes()),
              ElementsAre(R"({"log_level":"error","level":3,"log_timestamp":"TS","msg":"M"})"
                          "\n"));
}

TEST_F(LogTest, ErrWithoutErrorLogsAtInfo) {
  auto out = Add("default", DebugLevel);
  Err(nullptr, "M");
  Err(nullptr, "");
  Errf(nullptr, "");
  Error().Err(nullptr, "");
  // A writer that hides errors says the same.
  auto hiding = Add("default", InfoLevel);
  Error().Err(nullptr, "");
  EXPECT_THAT(Norm(out->Writes()),
              ElementsAre(R"({"log_level":"info","level":1,"log_timestamp":"TS","msg":"M"})"
                          "\n",
                          R"({"log_level":"info","level":1,"log_timestamp":"TS",)"
                          R"("msg":"MISSING MESSAGE AND NIL ERROR"})"
                          "\n",
                          R"({"log_level":"info","level":1,"log_timestamp":"TS",)"
                          R"("msg":"MISSING MESSAGE AND NIL ERROR"})"
                          "\n",
                          R"({"log_level":"error","level":3,"log_timestamp":"TS",)"
                          R"("msg":"MISSING MESSAGE AND NIL ERROR"})"
                          "\n"));
  EXPECT_THAT(Norm(hiding->Writes()),
              ElementsAre(R"({"log_level":"error","level":3,"log_timestamp":"TS",)"
                          R"("msg":"MISSING MESSAGE AND NIL ERROR"})"
                          "\n"));
}

TEST_F(LogTest, ErrWithEmptyMessageUsesTheErrorText) {
  auto out = Add("default", InfoLevel);
  Err(errors::New("disk full"), "");
  EXPECT_THAT(Norm(out->Writes()),
              ElementsAre(R"({"log_level":"error","level":3,"log_timestamp":"TS",)"
                          R"("msg":"disk full"})"
                          "\n"));
}

TEST_F(LogTest, MessagesAreFormattedOnce) {
  auto out = Add("default", InfoLevel);
  Errf(errors::New("e"), "%s at %d%%", "5%d", 100);
  Errf(nullptr, "%s", "50%s");
  Msgf("%s", "7%v");
  Msg("100%d");  // Msg writes its text unchanged
  ASSERT_THAT(out->Writes(), SizeIs(4));
  EXPECT_THAT(out->Writes()[0], HasSubstr(R"("msg":"5%d at 100%")"));
  EXPECT_THAT(out->Writes()[1], HasSubstr(R"("msg":"50%s")"));
  EXPECT_THAT(out->Writes()[2], HasSubstr(R"("msg":"7%v")"));
  EXPECT_THAT(out->Writes()[3], HasSubstr(R"("msg":"100%d")"));
}

TEST_F(LogTest, SetWriterReplacesOrAdds) {
  auto first = Add("x", InfoLevel);
  auto second = Add("x", InfoLevel);
  Add("default", static_cast<Level>(PanicLevel + 1));  // admits nothing
  Msg("one");
  EXPECT_THAT(first->Writes(), IsEmpty());
  EXPECT_THAT(second->Writes(), SizeIs(1));

  auto third = Add("y", InfoLevel);
  Msg("two");
  EXPECT_THAT(second->Writes(), SizeIs(2));
  EXPECT_THAT(third->Writes(), SizeIs(1));
}

TEST_F(LogTest, OptionsApplyInOrder) {
  writerOptions o;
  auto sentinel = std::make_shared<CaptureWriter>();
  o.writer = sentinel;
  WithOutput(nullptr).apply(o);
  EXPECT_EQ(o.writer, sentinel);
  WithDefaults(nullptr).apply(o);
  EXPECT_FALSE(o.defaults);
  Option(ErrorLevel).apply(o);
  Option(InfoLevel).apply(o);
  EXPECT_EQ(o.outputLevel, InfoLevel);
  Option(FormatGELF).apply(o);
  EXPECT_EQ(o.format, FormatGELF);

  auto out = std::make_shared<CaptureWriter>();
  SetDefaultWriter(WithOutput(out), FormatJSON, ErrorLevel, InfoLevel);
  Info().Msg("admitted");
  EXPECT_THAT(out->Writes(), SizeIs(1));
}

TEST_F(LogTest, WithOutputOfNoneKeepsStandardOutput) {
  SetDefaultWriter(WithOutput(nullptr), FormatJSON, InfoLevel);
  ::testing::internal::CaptureStdout();
  Msg("to stdout");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr(R"("msg":"to stdout"})"));
}

TEST_F(LogTest, LevelFromString) {
  const std::pair<const char*, Level> cases[] = {
      {"WARN", WarnLevel},   {"warning", TraceLevel}, {"", TraceLevel},      {"trace", TraceLevel},
      {"Debug", DebugLevel}, {"info", InfoLevel},     {"error", ErrorLevel}, {"FATAL", FatalLevel},
      {"pAnIc", PanicLevel}, {" info", TraceLevel},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(LevelFromString(text), want) << text;
}

TEST_F(LogTest, DefaultFieldsFollowTheLevelTextAndRepeatsStand) {
  auto out = std::make_shared<CaptureWriter>();
  SetDefaultWriter(WithOutput(out), FormatJSON, InfoLevel,
                   WithDefaults([](Context c) { return c.LogType("server").LogInfo("app", "x"); }));
  Info().LogType("entry").Msg("M");
  EXPECT_THAT(Norm(out->Writes()),
              ElementsAre(R"({"log_level":"info","log_type":"server","app":"x","level":1,)"
                          R"("log_type":"entry","log_timestamp":"TS","msg":"M"})"
                          "\n"));
}

TEST_F(LogTest, MessageAugmentersApply) {
  auto out = Add("default", InfoLevel);
  Msg("M", String("k", "v"), Fields{{"n", 1}});
  EXPECT_THAT(Norm(out->Writes()), ElementsAre(R"({"log_level":"info","level":1,"k":"v","n":1,)"
                                               R"("log_timestamp":"TS","msg":"M"})"
                                               "\n"));
}

TEST_F(LogTest, NoAdmittingWriterWritesNothing) {
  auto out = Add("default", ErrorLevel);
  Entry e = Info();
  EXPECT_FALSE(e);
  e.String("k", "v").Prefix("p").Msg("dropped");
  Msgf("%d", 1);
  Debug().Err(errors::New("x"), "dropped");
  EXPECT_THAT(out->Writes(), IsEmpty());
}

// Writers registered while other threads log: every record is whole and goes
// to a writer that was registered when its call began.
TEST_F(LogTest, RegisteringWhileOtherThreadsLogIsSafe) {
  auto out = Add("default", InfoLevel);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&stop, t] {
      for (int i = 0; !stop.load() || i < 100; ++i) Info().Int("t", t).Int("i", i).Msg("x");
    });
  }
  std::vector<std::shared_ptr<CaptureWriter>> added;
  for (int i = 0; i < 50; ++i) added.push_back(Add("extra" + std::to_string(i % 5), InfoLevel));
  stop = true;
  for (auto& th : threads) th.join();
  added.push_back(out);
  size_t records = 0;
  for (const auto& w : added) {
    for (const auto& rec : w->Writes()) {
      const std::string n = Norm(rec);
      ASSERT_TRUE(n.starts_with(R"({"log_level":"info","level":1,"t":)")) << rec;
      ASSERT_TRUE(n.ends_with(R"(,"log_timestamp":"TS","msg":"x"})"
                              "\n"))
          << rec;
      ++records;
    }
  }
  EXPECT_GE(records, 400u);
}

class FailingWriter final : public Writer {
 public:
  errors::Result<size_t> Write(std::string_view) override {
    return {0, errors::Foreign("disk full")};
  }
};

TEST_F(LogTest, FailedWriteIsReportedOnStandardError) {
  SetDefaultWriter(WithOutput(std::make_shared<FailingWriter>()), FormatJSON);
  auto other = Add("other", InfoLevel);
  ::testing::internal::CaptureStderr();
  Msg("lost");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "log: could not write event: disk full\n");
  EXPECT_THAT(other->Writes(), SizeIs(1));  // the other writers are not affected

  // The stream's error comes back through a format writer unchanged.
  SetDefaultWriter(WithOutput(std::make_shared<FailingWriter>()), FormatGELF);
  ::testing::internal::CaptureStderr();
  Msg("lost");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "log: could not write event: disk full\n");
}

class LogDeathTest : public LogTest {};

TEST_F(LogDeathTest, PanicWritesToTheFirstWriterAndExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto to_stderr = [](const char* tag, Level level) {
    SetWriter(tag, WithOutput(std::make_shared<FileWriter>(stderr)), FormatJSON, level,
              WithDefaults([tag](Context c) { return c.LogInfo("w", tag); }));
  };
  EXPECT_EXIT(
      {
        SetDefaultWriter(static_cast<Level>(PanicLevel + 1));
        to_stderr("a", WarnLevel);
        to_stderr("b", TraceLevel);
        Panic().String("k", "v").Msg("bye");
      },
      ::testing::ExitedWithCode(1),
      AllOf(HasSubstr(R"({"log_level":"panic","w":"a","level":5,"k":"v","log_timestamp":)"),
            HasSubstr(R"("msg":"bye"})"), Not(HasSubstr(R"("w":"b")"))));

  // A writer at trace gets the caller and the stack, but not the error's fields.
  EXPECT_EXIT(
      {
        SetDefaultWriter(static_cast<Level>(PanicLevel + 1));
        to_stderr("b", TraceLevel);
        Panic().Err(errors::New("boom", errors::Fields{{"f", 1}}), "Port used");
      },
      ::testing::ExitedWithCode(1),
      AllOf(HasSubstr(R"("level":5,"caller":")"), HasSubstr(R"("stack":"Stack:\n    > )"),
            HasSubstr(R"("error":"boom","log_timestamp":)"), HasSubstr(R"("msg":"Port used"})"),
            Not(HasSubstr(R"("f":1)"))));

  // A writer at warn gets no stack, unless the entry asks for it.
  EXPECT_EXIT(
      {
        SetDefaultWriter(static_cast<Level>(PanicLevel + 1));
        to_stderr("a", WarnLevel);
        Panic().Msgf("Port %d used", 8080);
      },
      ::testing::ExitedWithCode(1), HasSubstr(R"("level":5,"log_timestamp")"));
  EXPECT_EXIT(
      {
        SetDefaultWriter(static_cast<Level>(PanicLevel + 1));
        to_stderr("a", WarnLevel);
        Panic().Stack().Err(errors::New("boom"), "");
      },
      ::testing::ExitedWithCode(1),
      AllOf(HasSubstr(R"("level":5,"stack":"Stack:\n)"), HasSubstr(R"("msg":"boom"})")));
}

TEST_F(LogTest, PanicWithoutAdmittingWriterGoesOn) {
  SetDefaultWriter(static_cast<Level>(PanicLevel + 1));
  Panic().Msg("nobody listens");
  SUCCEED();
}

}  // namespace
}  // namespace omnix::log
