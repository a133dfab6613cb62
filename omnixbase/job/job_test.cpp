#include "omnixbase/job/job.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace omnix::job {
namespace {

using namespace std::chrono_literals;

// Reads every job of a stream, as one connection reader would. Chunk sizes
// of 1 and 7 make every line and body cross read boundaries.
struct Connection {
  explicit Connection(std::string bytes, size_t chunk = SIZE_MAX, ParserLimits lim = {})
      : in(std::move(bytes), chunk), buf(in), limits(lim) {}

  errors::Result<ParsedJob> Next() { return ReadJob(buf, scratch, names, limits); }

  StringReader in;
  BufferedReader buf;
  Request scratch;
  ConnectionContext names;
  ParserLimits limits;
};

TEST(JobRequestTest, RequestExamples) {
  struct Case {
    std::string name;
    std::string request;
    int64_t category;
    int64_t sub;
    int64_t foreign;
    std::vector<std::string> params;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"GET with only JobID", "GET /1/22 HTTP/1.1\r\nJobID:7\r\n\r\n", 1, 22, 7, {}, ""},
      {"POST with two parameters and a body",
       "POST /21/0 "
       "HTTP/1.1\r\nContent-Length:3\r\nJobID:8\r\nParam0:/api/x\r\nParam1:de\r\n\r\nabc",
       21,
       0,
       8,
       {"/api/x", "de"},
       "abc"},
      {"parameters in any order",
       "GET /5/6 HTTP/1.1\r\nParam1:b\r\nJobID:1\r\nParam0:a\r\n\r\n",
       5,
       6,
       1,
       {"a", "b"},
       ""},
      {"a lone parameter 2", "GET /5/6 HTTP/1.1\r\nParam2:c\r\n\r\n", 5, 6, 0, {"", "", "c"}, ""},
      {"escaped backslash, CR and LF",
       "GET /5/6 HTTP/1.1\r\nParam0:a\\\\b\\r\\nc\\td\r\n\r\n",
       5,
       6,
       0,
       {"a\\b\r\nc\\td"},
       ""},
      {"blanks around values dropped",
       "GET /5/6 HTTP/1.1\r\nParam0: \t x y \t\r\n\r\n",
       5,
       6,
       0,
       {"x y"},
       ""},
      {"ignored parameter names",
       "GET /5/6 HTTP/1.1\r\nparam-1:a\r\nParamX:b\r\nParam:c\r\nPara:d\r\n\r\n",
       5,
       6,
       0,
       {},
       ""},
      {"parameter names without case",
       "GET /5/6 HTTP/1.1\r\nPARAM0:a\r\nparam1:b\r\n\r\n",
       5,
       6,
       0,
       {"a", "b"},
       ""},
      {"first of repeated values",
       "GET /5/6 HTTP/1.1\r\nJobID:3\r\njobid:4\r\nParam0:a\r\nParam00:b\r\n\r\n",
       5,
       6,
       3,
       {"a"},
       ""},
      {"bare LF line ends", "GET /5/6 HTTP/1.1\nJobID:9\n\n", 5, 6, 9, {}, ""},
      {"query and further segments ignored", "GET /3/4/5?x=1 HTTP/1.1\r\n\r\n", 3, 4, 0, {}, ""},
      {"escaped path", "GET /%31/2%32 HTTP/1.1\r\n\r\n", 1, 22, 0, {}, ""},
      {"absolute target", "GET http://host:9/7/8 HTTP/1.1\r\n\r\n", 7, 8, 0, {}, ""},
      {"one segment gives 0", "GET /1 HTTP/1.1\r\n\r\n", 0, 0, 0, {}, ""},
      {"no integers give 0", "GET /a/b HTTP/1.1\r\nJobID:x\r\n\r\n", 0, 0, 0, {}, ""},
      {"method not looked at", "FETCH /-2/3 HTTP/1.0\r\n\r\n", -2, 3, 0, {}, ""},
      {"GET with a body", "GET /1/1 HTTP/1.1\r\ncontent-length: 2\r\n\r\nxy", 1, 1, 0, {}, "xy"},
  };
  for (const auto& c : cases) {
    for (const size_t chunk : {size_t{1}, size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE(c.name + " chunk " + std::to_string(chunk));
      Connection conn(c.request, chunk);
      auto [p, err] = conn.Next();
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      EXPECT_EQ(p.refused, nullptr);
      EXPECT_EQ(p.job.Category, c.category);
      EXPECT_EQ(p.job.SubCategory, c.sub);
      EXPECT_EQ(p.job.ForeignID, c.foreign);
      EXPECT_EQ(p.job.Param, c.params);
      EXPECT_EQ(p.job.DataBytes, c.body);
      EXPECT_TRUE(errors::Is(conn.Next().err, ErrEOF));
    }
  }
}

TEST(JobRequestTest, NamedHeadersWithoutCase) {
  for (const std::string user : {"User", "user", "USER"}) {
    Connection conn("GET /1/1 HTTP/1.1\r\n" + user +
                    ":Anna\r\nconnNAME:Finish PC\r\nAUTHORIZATION: Bearer a b\r\n\r\n");
    auto [p, err] = conn.Next();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(p.job.UserNameForHistory, "Anna") << user;
    EXPECT_EQ(p.job.ConnectionName, "Finish PC");
    EXPECT_EQ(p.job.AuthToken, "Bearer a b");
  }
}

TEST(JobRequestTest, ConnectionNameSources) {
  struct Case {
    std::string headers;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"User-Agent:lib 1.0\r\n", "lib 1.0"},
      {"User-Agent:lib\r\nConnName:PC 2\r\n", "PC 2"},
      {"ConnName:PC 2\r\nUser-Agent:lib\r\n", "PC 2"},
      // The names are unescaped like parameters; the token is kept as it came.
      {"ConnName:a\\\\b\r\n", "a\\b"},
  };
  for (const auto& c : cases) {
    Connection conn("GET /1/1 HTTP/1.1\r\n" + c.headers + "\r\n");
    auto [p, err] = conn.Next();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(p.job.ConnectionName, c.name) << c.headers;
  }
  Connection conn("GET /1/1 HTTP/1.1\r\nUser:Dom\\\\Jo\r\nAuthorization: x\\\\y\r\n\r\n");
  auto [p, err] = conn.Next();
  EXPECT_EQ(p.job.UserNameForHistory, "Dom\\Jo");
  EXPECT_EQ(p.job.AuthToken, "x\\\\y");
}

TEST(JobRequestTest, NamesCarryOverOnOneConnection) {
  Connection conn(
      "GET /1/1 HTTP/1.1\r\nUser:A\r\nConnName:PC1\r\nJobID:1\r\n\r\n"
      "GET /1/1 HTTP/1.1\r\nJobID:2\r\n\r\n"
      "GET /1/1 HTTP/1.1\r\nUser:\r\nConnName:\r\nJobID:3\r\n\r\n"
      "GET /1/1 HTTP/1.1\r\nUser:B\r\nUser-Agent:PC2\r\nJobID:4\r\n\r\n"
      "GET /1/1 HTTP/1.1\r\nJobID:5\r\n\r\n");
  const std::vector<std::pair<std::string, std::string>> want = {
      {"A", "PC1"}, {"A", "PC1"}, {"A", "PC1"}, {"B", "PC2"}, {"B", "PC2"}};
  for (size_t i = 0; i < want.size(); ++i) {
    auto [p, err] = conn.Next();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(p.job.ForeignID, static_cast<int64_t>(i + 1));
    EXPECT_EQ(p.job.UserNameForHistory, want[i].first) << i;
    EXPECT_EQ(p.job.ConnectionName, want[i].second) << i;
  }
  // A second connection starts without names.
  Connection other("GET /1/1 HTTP/1.1\r\n\r\n");
  auto [p, err] = other.Next();
  EXPECT_EQ(p.job.UserNameForHistory, "");
  EXPECT_EQ(p.job.ConnectionName, "");
}

TEST(JobRequestTest, JobNumbersAndReceptionTime) {
  const auto before = Clock::now();
  Connection conn("GET /1/1 HTTP/1.1\r\n\r\nGET /1/1 HTTP/1.1\r\n\r\n");
  auto a = conn.Next();
  auto b = conn.Next();
  ASSERT_EQ(a.err, nullptr);
  ASSERT_EQ(b.err, nullptr);
  EXPECT_GT(a.value.job.ID, 0);
  EXPECT_EQ(b.value.job.ID, a.value.job.ID + 1);
  EXPECT_GE(a.value.job.ReceptionTime, before);
  EXPECT_LE(a.value.job.ReceptionTime, Clock::now());
}

TEST(JobRequestTest, JobCounterIsProcessWide) {
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  std::vector<std::vector<int64_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(NextJobID());
    });
  }
  for (auto& t : threads) t.join();
  std::set<int64_t> all;
  for (const auto& g : got) all.insert(g.begin(), g.end());
  ASSERT_EQ(all.size(), size_t{kThreads * kEach});
  EXPECT_EQ(*all.rbegin() - *all.begin(), kThreads * kEach - 1);
}

// Requests that cannot be framed end the connection.
TEST(JobRequestTest, UnframeableRequests) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET /1/1\r\n\r\n", "malformed HTTP request"},
      {"GET /1/1 HTTP/x\r\n\r\n", "malformed HTTP request"},
      {"GET  HTTP/1.1\r\n\r\n", "malformed HTTP request"},
      {"\r\nGET /1/1 HTTP/1.1\r\n\r\n", "malformed HTTP request"},
      {"GET 1/1 HTTP/1.1\r\n\r\n", "invalid request target"},
      {"GET /%zz/1 HTTP/1.1\r\n\r\n", "invalid URL escape"},
      {"GET /1/1 HTTP/1.1\r\nJobID 7\r\n\r\n", "malformed header line"},
      {"GET /1/1 HTTP/1.1\r\nJob ID:7\r\n\r\n", "malformed header name"},
      {"GET /1/1 HTTP/1.1\r\nJobID:7\r\n folded\r\n\r\n", "malformed header line"},
      {"GET /1/1 HTTP/1.1\r\nContent-Length:x\r\n\r\n", "bad Content-Length"},
      {"GET /1/1 HTTP/1.1\r\nContent-Length:-1\r\n\r\n", "bad Content-Length"},
      {"GET /1/1 HTTP/1.1\r\nContent-Length:1\r\nContent-Length:2\r\n\r\nab",
       "conflicting Content-Length"},
      {"GET /1/1 HTTP/1.1\r\nTransfer-Encoding:chunked\r\n\r\n", "unsupported Transfer-Encoding"},
      {"GET /1/1 HTTP/1.1\r\nJobID:7\r\n", "unexpected EOF"},
      {"GET /1/1 HTTP/1.1\r\nContent-Length:5\r\n\r\nabc", "unexpected EOF"},
      {"GET /1/1 HTT", "unexpected EOF"},
  };
  for (const auto& [request, want] : cases) {
    Connection conn(request, 3);
    auto [p, err] = conn.Next();
    ASSERT_NE(err, nullptr) << request;
    EXPECT_NE(errors::Text(err).find(want), std::string::npos)
        << request << " gave " << errors::Text(err);
  }
}

TEST(JobRequestTest, SameContentLengthTwiceIsOne) {
  Connection conn("POST /1/1 HTTP/1.1\r\nContent-Length:2\r\ncontent-length: 2\r\n\r\nab");
  auto [p, err] = conn.Next();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(p.job.DataBytes, "ab");
}

// A request past a limit is refused with a clear error; the connection goes
// on with the next request and keeps its names.
TEST(JobRequestTest, LimitsRefuseOnlyTheRequest) {
  ParserLimits small;
  small.max_body_bytes = 10;
  small.max_line_bytes = 40;
  small.max_head_bytes = 120;
  small.max_header_count = 4;
  small.max_param_index = 3;
  const std::string long_value(60, 'v');
  struct Case {
    std::string name;
    std::string request;
    std::string message;
    int64_t foreign;
  };
  const std::vector<Case> cases = {
      {"body", "POST /1/1 HTTP/1.1\r\nJobID:5\r\nContent-Length:11\r\n\r\n01234567890",
       "request body of 11 bytes above the limit of 10 bytes", 5},
      {"parameter number", "GET /1/1 HTTP/1.1\r\nJobID:5\r\nParam4:x\r\n\r\n",
       "parameter number 4 above the limit of 3", 5},
      {"header line", "GET /1/1 HTTP/1.1\r\nParam0:" + long_value + "\r\nJobID:5\r\n\r\n",
       "header line longer than 40 bytes", 5},
      {"request line", "GET /1/" + long_value + " HTTP/1.1\r\nJobID:5\r\n\r\n",
       "request line longer than 40 bytes", 5},
      {"header count", "GET /1/1 HTTP/1.1\r\nA:1\r\nB:2\r\nC:3\r\nD:4\r\nE:5\r\nJobID:5\r\n\r\n",
       "more than 4 header lines", 5},
      {"head bytes",
       "GET /1/1 HTTP/1.1\r\nParam0:" + std::string(30, 'a') + "\r\nParam1:" +
           std::string(30, 'b') + "\r\nParam2:" + std::string(30, 'c') + "\r\nJobID:5\r\n\r\n",
       "request head longer than 120 bytes", 5},
  };
  for (const auto& c : cases) {
    for (const size_t chunk : {size_t{1}, size_t{5}, SIZE_MAX}) {
      SCOPED_TRACE(c.name + " chunk " + std::to_string(chunk));
      Connection conn("GET /1/1 HTTP/1.1\r\nUser:A\r\nJobID:1\r\n\r\n" + c.request +
                          "POST /2/3 HTTP/1.1\r\nContent-Length:2\r\nJobID:6\r\n\r\nok",
                      chunk, small);
      ASSERT_EQ(conn.Next().err, nullptr);
      auto [p, err] = conn.Next();
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      ASSERT_NE(p.refused, nullptr);
      EXPECT_EQ(errors::Text(p.refused), c.message);
      EXPECT_EQ(p.job.ForeignID, c.foreign);
      EXPECT_TRUE(p.job.Param.empty());
      EXPECT_TRUE(p.job.DataBytes.empty());

      const auto answer = p.job.RespondError(p.refused);
      EXPECT_EQ(answer->Result, -400);
      EXPECT_EQ(answer->JobID, c.foreign);

      auto [next, nerr] = conn.Next();
      ASSERT_EQ(nerr, nullptr);
      EXPECT_EQ(next.refused, nullptr);
      EXPECT_EQ(next.job.ForeignID, 6);
      EXPECT_EQ(next.job.DataBytes, "ok");
      EXPECT_EQ(next.job.UserNameForHistory, "A");
    }
  }
}

// The head, then `body` bytes of filler, then the end: a peer that claims
// more than it sends.
class ClaimingReader final : public Reader {
 public:
  ClaimingReader(std::string head, size_t body)
      : head_(std::move(head)), total_(head_.size() + body) {}
  errors::Result<size_t> Read(char* p, size_t n) override {
    if (pos_ == total_) return {0, ErrEOF};
    const size_t k = std::min(n, total_ - pos_);
    for (size_t i = 0; i < k; ++i) p[i] = pos_ + i < head_.size() ? head_[pos_ + i] : 'x';
    pos_ += k;
    return {k, nullptr};
  }

 private:
  std::string head_;
  size_t total_;
  size_t pos_ = 0;
};

TEST(JobRequestTest, ClaimedLengthIsNeverReservedUpFront) {
  struct Case {
    std::string name;
    int64_t claimed;  // Content-Length
    size_t sent;      // body bytes that really come
    bool refused;     // above the default body limit
  };
  const std::vector<Case> cases = {
      // 1 EiB: reserving it would abort the process.
      {"far above the limit", int64_t{1} << 60, 1 << 20, true},
      {"within the limit", 200 << 20, 100 << 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClaimingReader in(
        "POST /1/1 HTTP/1.1\r\nJobID:9\r\nContent-Length:" + std::to_string(c.claimed) + "\r\n\r\n",
        c.sent);
    BufferedReader buf(in);
    Request scratch;
    ConnectionContext names;
    auto [p, err] = ReadJob(buf, scratch, names, ParserLimits{});
    // Either way the body ends early and the connection with it.
    EXPECT_TRUE(errors::Is(err, ErrUnexpectedEOF)) << errors::Text(err);
    EXPECT_EQ(p.refused != nullptr, c.refused);
    if (c.refused) {
      EXPECT_EQ(errors::Text(p.refused),
                "request body of 1152921504606846976 bytes above the limit of 268435456 bytes");
      EXPECT_EQ(p.job.ForeignID, 9);
    }
    // Memory follows the bytes that came, not the claim.
    EXPECT_LE(p.job.DataBytes.capacity(), 2 * c.sent + (64 << 10));
  }
}

TEST(JobRequestTest, BodyLongerThanOneChunk) {
  const std::string body(200 * 1024 + 17, 'b');
  for (const size_t chunk : {size_t{1000}, SIZE_MAX}) {
    Connection conn(
        "POST /1/1 HTTP/1.1\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body,
        chunk);
    auto [p, err] = conn.Next();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(p.job.DataBytes, body);
  }
}

TEST(JobParamTest, DecodeAndEncode) {
  struct Case {
    std::string wire;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"}, {"a\\\\b\\r\\nc", "a\\b\r\nc"}, {"\\\\r", "\\r"}, {"\\\\\\\\", "\\\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeParam(c.wire), c.text) << c.wire;
    EXPECT_EQ(encodeParam(c.text), c.wire) << c.wire;
  }
  // Decoding only.
  const std::vector<Case> decode_only = {
      {" x", "x"},         // one leading blank dropped
      {"  x", " x"},       // only one
      {"a\\tb", "a\\tb"},  // a backslash before anything else stays
      {"end\\", "end\\"},  // a last lone backslash stays
      {"\\", "\\"},       {"\\n\\", "\n\\"},
  };
  for (const auto& c : decode_only) EXPECT_EQ(decodeParam(c.wire), c.text) << c.wire;
}

TEST(JobForwardTest, RequestAsClientsWriteItReadsBack) {
  VOmnixJob v;
  v.ForeignID = 12;
  v.Category = CatHTTP;
  v.SubCategory = 3;
  v.Param = {"/api/x?a=1", "", "two\r\nlines\\"};
  v.UserNameForHistory = "Dom\\Jo";
  v.ConnectionName = "PC 1";
  v.AuthToken = "Bearer t";
  v.ContentLength = 4;
  v.Data = std::make_unique<StringReader>("body and more", 2);
  StringWriter w;
  auto [n, err] = v.WriteTo(&w);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(w.str(),
            "POST /21/3 HTTP/1.1\r\nContent-Length:4\r\nUser:Dom\\\\Jo\r\nConnName:PC 1\r\n"
            "Authorization: Bearer t\r\nJobID:12\r\nParam0:/api/x?a=1\r\nParam1:\r\n"
            "Param2:two\\r\\nlines\\\\\r\n\r\nbody");
  EXPECT_EQ(n, static_cast<int64_t>(w.str().size()));

  Connection conn(w.str());
  auto [p, perr] = conn.Next();
  ASSERT_EQ(perr, nullptr);
  EXPECT_EQ(p.job.Category, CatHTTP);
  EXPECT_EQ(p.job.SubCategory, 3);
  EXPECT_EQ(p.job.ForeignID, 12);
  EXPECT_EQ(p.job.Param, v.Param);
  EXPECT_EQ(p.job.UserNameForHistory, v.UserNameForHistory);
  EXPECT_EQ(p.job.ConnectionName, v.ConnectionName);
  EXPECT_EQ(p.job.AuthToken, v.AuthToken);
  EXPECT_EQ(p.job.DataBytes, "body");
}

TEST(JobForwardTest, WithoutBodyIsGet) {
  VOmnixJob v;
  v.ForeignID = 1;
  v.Category = CatFile;
  EXPECT_EQ(v.CreateHTTP(), "GET /1/0 HTTP/1.1\r\nJobID:1\r\n\r\n");
  StringWriter w;
  EXPECT_EQ(v.WriteTo(nullptr).err, ErrWriterNil);
  v.ContentLength = 3;
  EXPECT_NE(v.WriteTo(&w).err, nullptr);  // a length without a body stream
  EXPECT_EQ(w.str(), "");
  v.Data = std::make_unique<StringReader>("ab");
  EXPECT_TRUE(errors::Is(v.WriteTo(&w).err, ErrUnexpectedEOF));
}

// ---- Answers ----------------------------------------------------------------

OmnixJob JobAt(Clock::duration waited, Clock::duration ran) {
  OmnixJob job;
  job.ID = 31;
  job.ForeignID = 7;
  job.StartTime = Clock::now() - ran;
  job.ReceptionTime = job.StartTime - waited;
  return job;
}

TEST(JobRespondTest, ErrorCodes) {
  struct Case {
    std::string name;
    errors::Error err;
    int64_t result;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"none", nullptr, 0, ""},
      {"positive number", errors::New("command unknown", errors::ErrNo(404)), -404,
       R"({"error":"command unknown"})"},
      {"negative number", errors::New("locked", errors::ErrNo(-423)), -423,
       R"({"error":"locked"})"},
      {"no number", errors::New("oops"), -500, R"({"error":"oops"})"},
      {"foreign", errors::Foreign("disk <full>"), -500, R"({"error":"disk \u003cfull\u003e"})"},
      {"wrapped",
       errors::Wrap(errors::Foreign("F"), errors::Msg("no username given"), errors::ErrNo(-400)),
       -400, R"({"error":"no username given: F"})"},
  };
  const OmnixJob job = JobAt(0ms, 0ms);
  for (const auto& c : cases) {
    const auto r = job.RespondError(c.err);
    EXPECT_EQ(r->Result, c.result) << c.name;
    EXPECT_EQ(r->Data, c.body) << c.name;
    EXPECT_EQ(r->ServerID, 31);
    EXPECT_EQ(r->JobID, 7);
  }
}

TEST(JobRespondTest, Times) {
  EXPECT_EQ(JobSeconds(1500ms), 1.5);
  EXPECT_EQ(JobSeconds(12500us), 0.012);
  EXPECT_EQ(JobSeconds(999us), 0);
  EXPECT_EQ(JobSeconds(-1500us), -0.001);  // truncated towards zero

  const OmnixJob job = JobAt(1500ms, 12500us);
  const auto r = job.RespondText("x");
  EXPECT_EQ(r->WaitingTime, 1.5);
  EXPECT_GE(r->ExecutionTime, 0.012);
  EXPECT_LT(r->ExecutionTime, 60.0);
  EXPECT_EQ(r->Result, ResponseText);
  EXPECT_EQ(r->Data, "x");
}

struct Good {
  errors::Result<std::string> MarshalJSON() const { return {R"({"a":1})", nullptr}; }
};
struct Bad {
  errors::Result<std::string> MarshalJSON() const {
    return {"", errors::Foreign("json: unsupported value: NaN")};
  }
};
struct Plain {
  std::string MarshalJSON() const { return "12.5"; }
};

TEST(JobRespondTest, Objects) {
  const OmnixJob job = JobAt(0ms, 0ms);
  auto r = job.RespondObject(Good{});
  EXPECT_EQ(r->Result, ResponseJSON);
  EXPECT_EQ(r->Data, R"({"a":1})");
  r = job.RespondObject(Plain{});
  EXPECT_EQ(r->Data, "12.5");
  r = job.RespondObject(Bad{});
  EXPECT_EQ(r->Result, -500);
  EXPECT_EQ(r->Data, R"({"error":"json: unsupported value: NaN"})");
  r = job.RespondObjectOrErr(Good{}, errors::New("gone", errors::ErrNo(-45)));
  EXPECT_EQ(r->Result, -45);
  r = job.RespondObjectOrErr(Good{}, nullptr);
  EXPECT_EQ(r->Result, ResponseJSON);
  r = job.RespondJSON("[]");
  EXPECT_EQ(r->Result, ResponseJSON);
  EXPECT_EQ(r->Data, "[]");

  VOmnixJob v;
  v.ID = 2;
  v.ForeignID = 3;
  auto rr = v.RespondReader(ResponseText, std::make_unique<StringReader>("abc"), 3);
  EXPECT_EQ(rr->ServerID, 2);
  EXPECT_EQ(rr->JobID, 3);
  EXPECT_EQ(rr->ContentLength, 3);
  EXPECT_EQ(v.RespondError(errors::New("x", errors::ErrNo(403)))->Result, -403);
}

}  // namespace
}  // namespace omnix::job
