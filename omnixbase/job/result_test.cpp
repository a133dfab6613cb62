#include "omnixbase/job/result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace omnix::job {
namespace {

TEST(JobAnswerTest, ErrorAnswerBytes) {
  JobResult r;
  r.ServerID = 1;
  r.JobID = 7;
  r.WaitingTime = 1.5;
  r.ExecutionTime = 0.012;
  r.Result = Error404NotFound;
  r.Data = R"({"error":"command unknown"})";
  const std::string want =
      "HTTP/1.1 200 OK\r\nJobID:7\r\nServerID:1\r\nWaitingTime:1.5\r\nExecutionTime:0.012\r\n"
      "Result:-404\r\nContent-Length:27\r\n\r\n{\"error\":\"command unknown\"}";
  EXPECT_EQ(r.CreateHTTP(), want);
  StringWriter w;
  auto [n, err] = r.WriteTo(&w);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(w.str(), want);
  EXPECT_EQ(n, static_cast<int64_t>(want.size()));
}

TEST(JobAnswerTest, EmptyAnswerBytes) {
  JobResult r;
  r.ServerID = 2;
  r.JobID = 0;
  EXPECT_EQ(r.CreateHTTP(),
            "HTTP/1.1 200 OK\r\nJobID:0\r\nServerID:2\r\nWaitingTime:0\r\nExecutionTime:0\r\n"
            "Result:0\r\nContent-Length:0\r\n\r\n");
}

// Records every write; fails from the given write on.
class RecordingWriter final : public Writer {
 public:
  explicit RecordingWriter(int fail_at = -1) : fail_at_(fail_at) {}
  errors::Result<size_t> Write(std::string_view data) override {
    if (static_cast<int>(writes.size()) == fail_at_) return {0, failure};
    writes.emplace_back(data);
    return {data.size(), nullptr};
  }
  std::vector<std::string> writes;
  const errors::Error failure = errors::Foreign("broken pipe");

 private:
  int fail_at_;
};

TEST(JobAnswerTest, HeadAndBodyLeaveInOneWrite) {
  JobResult r;
  r.Result = ResponseText;
  r.Data = "a;b\r\n";
  RecordingWriter w;
  ASSERT_EQ(r.WriteTo(&w).err, nullptr);
  ASSERT_EQ(w.writes.size(), 1u);
  EXPECT_EQ(w.writes[0], r.CreateHTTP());
}

TEST(JobAnswerTest, WriteErrors) {
  JobResult r;
  auto [n, err] = r.WriteTo(nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err, ErrWriterNil);
  EXPECT_EQ(errors::Text(err), "writer nil");
  RecordingWriter w(0);
  EXPECT_EQ(r.WriteTo(&w).err, w.failure);  // unchanged
  JobResultReader rr;
  EXPECT_EQ(rr.WriteTo(nullptr).err, ErrWriterNil);
  TriggerResult t;
  EXPECT_EQ(t.WriteTo(nullptr).err, ErrWriterNil);
}

TEST(JobAnswerTest, StreamedAnswer) {
  JobResultReader r;
  r.ServerID = 4;
  r.JobID = 5;
  r.Result = ResponseXML;
  r.ContentLength = 10;
  r.Data = std::make_unique<StringReader>("<a>xyz</a>", 3);
  const std::string head =
      "HTTP/1.1 200 OK\r\nJobID:5\r\nServerID:4\r\nWaitingTime:0\r\nExecutionTime:0\r\n"
      "Result:3\r\nContent-Length:10\r\n\r\n";
  EXPECT_EQ(r.CreateHTTP(), head);
  StringWriter w;
  auto [n, err] = r.WriteTo(&w);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(w.str(), head + "<a>xyz</a>");
  EXPECT_EQ(n, static_cast<int64_t>(head.size() + 10));

  // A write error during the copy: the bytes so far and the error.
  JobResultReader broken;
  broken.ContentLength = 6;
  broken.Data = std::make_unique<StringReader>("abcdef", 2);
  RecordingWriter fw(2);
  auto [m, ferr] = broken.WriteTo(&fw);
  EXPECT_EQ(ferr, fw.failure);
  EXPECT_EQ(m, static_cast<int64_t>(fw.writes[0].size() + 2));

  // Without a stream only the head is written.
  JobResultReader none;
  StringWriter nw;
  ASSERT_EQ(none.WriteTo(&nw).err, nullptr);
  EXPECT_EQ(nw.str(), none.CreateHTTP());
}

TEST(JobAnswerTest, StreamOfAnotherLengthIsRefused) {
  // The head announces ContentLength bytes; any other number on the wire
  // would make the peer read the next message from the wrong place.
  struct Case {
    int64_t length;      // the announced length
    const char* stream;  // the stream's bytes; nullptr for no stream
    bool headWritten;    // whether the head went out at all
    const char* body;    // the body bytes written after the head
    const char* err;     // the error's text
  };
  const Case cases[] = {
      {3, "abcdef", true, "abc", "job 5: body stream longer than its content length 3"},
      {0, "x", true, "", "job 5: body stream longer than its content length 0"},
      {10, "abc", true, "abc", "job 5: body stream ended after 3 of 10 bytes: unexpected EOF"},
      {4, nullptr, false, "", "job 5: content length 4 without a body stream"},
      {-1, "", false, "", "job 5: negative content length -1"},
  };
  for (const Case& c : cases) {
    JobResultReader r;
    r.ServerID = 5;
    r.ContentLength = c.length;
    if (c.stream != nullptr) r.Data = std::make_unique<StringReader>(c.stream, 2);
    StringWriter w;
    auto [n, err] = r.WriteTo(&w);
    EXPECT_EQ(errors::Text(err), c.err) << c.length;
    const std::string want = c.headWritten ? r.CreateHTTP() + c.body : "";
    EXPECT_EQ(w.str(), want) << c.length;
    EXPECT_EQ(n, static_cast<int64_t>(want.size())) << c.length;
  }
  // A short stream is told apart as the end of the stream inside a message.
  JobResultReader shortStream;
  shortStream.ContentLength = 2;
  shortStream.Data = std::make_unique<StringReader>("a");
  StringWriter w;
  EXPECT_TRUE(errors::Is(shortStream.WriteTo(&w).err, ErrUnexpectedEOF));
}

TEST(JobAnswerTest, SecondsForms) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {-0.0, "-0"},
      {0.001, "0.001"},
      {0.1, "0.1"},
      {999999.999, "999999.999"},
      {-1234.5, "-1234.5"},
      {0.0125, "0.0125"},
      {0.012, "0.012"},
      {12.5, "12.5"},
      {2500.25, "2500.25"},
      {1.5, "1.5"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1.5e6, "1.5e+06"},
      {123456.789, "123456.789"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {-0.001, "-0.001"},
      {1e100, "1e+100"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& [v, want] : cases) {
    std::string out;
    AppendSeconds(out, v);
    EXPECT_EQ(out, want) << v;
  }
}

TEST(JobPushTest, HeadBytes) {
  struct Case {
    std::string name;
    TriggerResult t;
    std::string want;
  };
  std::vector<Case> cases;
  {
    TriggerResult t;
    t.TriggerID = 5;
    cases.push_back({"only TriggerID", std::move(t),
                     "HTTP/1.1 200 OK\r\nTriggerID:5\r\nContent-Length:0\r\n\r\n"});
  }
  {
    TriggerResult t;
    t.TriggerID = 6;
    t.Result = -3;
    t.RawDataID = 77;
    t.Bib = 12;
    t.SplitName = "Finish";
    t.Data.Bytes = R"({"Bib":12})";
    t.ContentLength = 999;  // not written
    cases.push_back({"every field", std::move(t),
                     "HTTP/1.1 200 OK\r\nTriggerID:6\r\nResult:-3\r\nRawDataID:77\r\nBib:12\r\n"
                     "SplitName:Finish\r\nContent-Length:10\r\n\r\n{\"Bib\":12}"});
  }
  {
    TriggerResult t;
    t.TriggerID = 7;
    t.Data.Bytes = "12;4";
    cases.push_back({"change counters", std::move(t),
                     "HTTP/1.1 200 OK\r\nTriggerID:7\r\nContent-Length:4\r\n\r\n12;4"});
  }
  {
    TriggerResult t;
    t.TriggerID = 8;
    t.SplitName = "a\r\nJobID:1";
    cases.push_back(
        {"line break in a split name", std::move(t),
         "HTTP/1.1 200 OK\r\nTriggerID:8\r\nSplitName:a  JobID:1\r\nContent-Length:0\r\n\r\n"});
  }
  for (auto& c : cases) {
    EXPECT_EQ(c.t.CreateHTTP(), c.want) << c.name;
    StringWriter w;
    auto [n, err] = c.t.WriteTo(&w);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(w.str(), c.want) << c.name;
    EXPECT_EQ(n, static_cast<int64_t>(c.want.size()));
    EXPECT_EQ(w.str().find("\nJobID"), std::string::npos) << "a push never carries JobID";
  }
}

TEST(JobPushTest, JSONForms) {
  const std::vector<std::pair<std::string, std::string>> raw = {
      {"abc", R"("abc")"}, {"{}", "{}"},        {"", R"("")"},
      {"[1,2]", "[1,2]"},  {" {}", R"(" {}")"}, {"a<b", R"("a\u003cb")"},
  };
  for (const auto& [bytes, want] : raw) {
    auto [out, err] = RawJSON{bytes}.MarshalJSON();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(out, want) << bytes;
  }
  TriggerResult t;
  t.TriggerID = 5;
  t.Bib = 3;
  t.SplitName = "Km \"5\"";
  t.Data.Bytes = R"({"a":1})";
  auto [out, err] = t.MarshalJSON();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(out, R"({"TriggerID":5,"Result":0,"RawDataID":0,"SplitName":"Km \"5\"","Bib":3,)"
                 R"("Fields":{"a":1},"ContentLength":0})");
}

}  // namespace
}  // namespace omnix::job
