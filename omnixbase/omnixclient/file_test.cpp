#include "omnixbase/omnixclient/file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/decimal/decimal.h"
#include "omnixbase/omnixclient/scripted_server_testing.h"

namespace omnix::omnixclient {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using testing::ScriptedServer;
using testing::Seen;

std::string Zip(const std::string& data) {
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
            data.size(), 6);
  out.resize(n);
  return out;
}

std::string Base64(const std::string& data) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (data.size() - i == 1) {
    uint32_t v = uint8_t(data[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (data.size() - i == 2) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

errors::Result<std::string> ReadAllOf(errors::Result<std::unique_ptr<job::Reader>> r) {
  if (r.err) return {{}, r.err};
  return omnixconn::ReadAll(r.value.get());
}

// A clock that the test and the fake server move.
struct ManualClock {
  std::atomic<int64_t> offsetNs{0};  // time since the base, nanoseconds
  std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
  SteadyNow Now() {
    return [this] { return base + std::chrono::nanoseconds(offsetNs.load()); };
  }
  void Advance(std::chrono::nanoseconds d) { offsetNs += d.count(); }
};

TEST(FileTest, OwnerUnknownToTheServerIsZeroAndAskedOnce) {
  ScriptedServer server([](const Seen&) { return Reply{-404, "command unknown"}; });
  auto conn = server.Dial();
  ASSERT_NE(conn, nullptr);
  File f(conn);
  for (int i = 0; i < 2; ++i) {
    auto [id, err] = f.UserID();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(id, 0);
  }
  EXPECT_EQ(server.Routes(), std::vector<std::string>{"file/owner"});
  conn->Close();
}

TEST(FileTest, OwnerOtherFailuresAreReturnedAndAskedAgain) {
  std::atomic<int> calls{0};
  ScriptedServer server([&](const Seen&) {
    switch (calls++) {
      case 0:
        return Reply{-500, "boom"};
      case 1:
        return Reply{1, "x7"};
      default:
        return Reply{1, "42"};
    }
  });
  auto conn = server.Dial();
  File f(conn);
  EXPECT_NE(f.UserID().err, nullptr);
  EXPECT_NE(f.UserID().err, nullptr);
  EXPECT_EQ(f.UserID().value, 42);
  EXPECT_EQ(f.UserID().value, 42);
  EXPECT_EQ(server.Routes().size(), 3u);
  conn->Close();
}

TEST(FileTest, CopyReadsTheNumberOrSaysWhatCame) {
  std::atomic<int> calls{0};
  ScriptedServer server([&](const Seen&) {
    return calls++ == 0 ? Reply{1, "17"} : Reply{1, "nope"};
  });
  auto conn = server.Dial();
  File f(conn);
  EXPECT_EQ(f.Copy().value, 17);
  auto [v, err] = f.Copy();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error().rfind("unexpected response copying file: nope", 0), 0u) << err->Error();
  EXPECT_EQ(server.Routes(), (std::vector<std::string>{"1/6", "1/6"}));
  conn->Close();
}

TEST(FileTest, GetFileInFourForms) {
  const std::string file = RandomBytes(300000) + std::string(500000, 'a');
  const std::string zipped = Zip(file);
  // Lines of 76 characters, as mail-safe encoders write them.
  const std::string plain = Base64(file);
  std::string encoded;
  for (size_t i = 0; i < plain.size(); i += 76) encoded += plain.substr(i, 76) + "\r\n";
  ScriptedServer server([&](const Seen& s) {
    return Reply{1, s.raw.headers.at("Param0") == "2" ? zipped : encoded};
  });
  auto conn = server.Dial();
  File f(conn);
  EXPECT_EQ(ReadAllOf(f.GetFile(true, false, "ext")).value, file);
  EXPECT_EQ(ReadAllOf(f.GetFile(false, false, "")).value, file);
  EXPECT_EQ(ReadAllOf(f.GetFile(true, true, "")).value, zipped);
  EXPECT_EQ(ReadAllOf(f.GetFile(false, true, "")).value, encoded);
  const auto jobs = server.Jobs();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].route, "1/7");
  EXPECT_EQ(jobs[0].raw.headers.at("Param1"), "ext");
  EXPECT_EQ(jobs[1].raw.headers.at("Param0"), "0");
  conn->Close();
}

TEST(FileTest, BrokenDownloadsEndInErrors) {
  const std::string file = RandomBytes(200000);
  const std::string zipped = Zip(file);
  // A small bomb: 8 MB of zeros in a few kilobytes.
  const std::string bomb = Zip(std::string(8 << 20, '\0'));
  ASSERT_LT(bomb.size(), 20000u);
  std::string damaged = zipped;
  damaged[damaged.size() / 2] ^= 0x55;
  damaged[damaged.size() / 2 + 1] ^= 0x55;
  const struct {
    const char* name;
    bool zipped;
    std::string body;
    const char* want;  // start of the error text
  } cases[] = {
      {"truncated zlib", true, zipped.substr(0, zipped.size() / 2), "event file ends early"},
      {"damaged zlib", true, damaged, "zlib: "},
      {"no zlib header", true, "hello world", "unzip failed"},
      {"empty zlib", true, "", "unzip failed"},
      {"bomb", true, bomb, "event file inflates to more than 1000000 bytes"},
      {"base64 outside alphabet", false, "QUJD*EVG", "illegal base64 data at input byte 4"},
      {"base64 cut in a group", false, "QUJDREV", "base64 data ends inside a group"},
      {"base64 data after padding", false, "QQ==QUJD", "illegal base64 data at input byte 4"},
      {"base64 padding too early", false, "Q===", "illegal base64 data at input byte 1"},
  };
  std::atomic<size_t> next{0};
  ScriptedServer server([&](const Seen&) { return Reply{1, cases[next++].body}; });
  auto conn = server.Dial();
  File f(conn);
  f.SetMaxInflatedBytes(1000000);
  for (const auto& tc : cases) {
    auto [data, err] = ReadAllOf(f.GetFile(tc.zipped, false, ""));
    ASSERT_NE(err, nullptr) << tc.name;
    EXPECT_NE(err->Error().find(tc.want), std::string::npos) << tc.name << ": " << err->Error();
  }
  conn->Close();
}

TEST(FileTest, Base64PaddingAndLineBreaks) {
  for (const std::string& text : {std::string("a"), std::string("ab"), std::string("abc"),
                                  std::string("abcd"), std::string()}) {
    std::string enc = Base64(text);
    std::string withBreaks;
    for (char c : enc) withBreaks += std::string(1, c) + "\r\n";
    for (const std::string& in : {enc, withBreaks}) {
      auto r = NewBase64Reader(std::make_unique<job::StringReader>(in, 1));
      auto [out, err] = omnixconn::ReadAll(r.get());
      ASSERT_EQ(err, nullptr) << in;
      EXPECT_EQ(out, text);
    }
  }
}

TEST(FileTest, ServerTimeIsCorrectedByHalfTheUnexplainedDelay) {
  ManualClock clock;
  std::atomic<int64_t> serverSeconds{7};
  ScriptedServer server([&](const Seen& s) {
    if (s.route != "file/servertime") return Reply{1, ""};
    clock.Advance(30ms);  // the question takes 30 ms on the client's clock
    return Reply{1, "2024-05-01 13:45:0" + std::to_string(serverSeconds.load()) + ".25", 0.0105};
  });
  auto conn = server.Dial();
  File f(conn, clock.Now());
  auto [t, err] = f.ServerTime();
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(t.Equal(date::MakeTime(2024, 5, 1, 13, 45, 7, 240000000, date::Location::Local())))
      << t.String();

  // Right after: no job, the reading moved on by the time since.
  clock.Advance(2s);
  auto cached = f.ServerTimeCached();
  ASSERT_EQ(cached.err, nullptr);
  EXPECT_TRUE(cached.value.Equal(t.Add(2s))) << cached.value.String();
  EXPECT_EQ(server.Routes().size(), 1u);

  // 61 s later: asked again.
  clock.Advance(59s);
  serverSeconds = 8;
  ASSERT_EQ(f.ServerTimeCached().err, nullptr);
  EXPECT_EQ(server.Routes().size(), 2u);

  // 11 s later with the same settings: kept.
  clock.Advance(11s);
  ASSERT_EQ(f.ServerTimeCached().err, nullptr);
  EXPECT_EQ(server.Routes().size(), 2u);

  // Once the settings counter moved, 10 s is the limit.
  const int64_t before = conn->ModJobIDSettings();
  server.MoveSettingsCounter();
  ASSERT_EQ(conn->Exec("noop", "").err, nullptr);  // carries the push
  for (int i = 0; i < 500 && conn->ModJobIDSettings() == before; ++i) {
    std::this_thread::sleep_for(10ms);  // the push is applied by the receiver task
  }
  ASSERT_NE(conn->ModJobIDSettings(), before);
  ASSERT_EQ(f.ServerTimeCached().err, nullptr);
  EXPECT_EQ(server.Routes(), (std::vector<std::string>{"file/servertime", "file/servertime", "noop",
                                                       "file/servertime"}));
  conn->Close();
}

TEST(FileTest, ServerTimeReadingsFromSeveralTasksStayWhole) {
  ScriptedServer server([](const Seen&) { return Reply{1, "2024-05-01 13:45:07.25", 0}; });
  auto conn = server.Dial();
  File f(conn);
  const date::Time base = date::MakeTime(2024, 5, 1, 13, 45, 7, 0, date::Location::Local());
  std::atomic<int> bad{0};
  std::vector<std::thread> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.emplace_back([&, i] {
      for (int k = 0; k < 25; ++k) {
        auto [t, err] = (i + k) % 5 == 0 ? f.ServerTime() : f.ServerTimeCached();
        if (err || t.Before(base.Add(-1s)) || t.After(base.Add(30s))) ++bad;
      }
    });
  }
  for (auto& t : tasks) t.join();
  EXPECT_EQ(bad.load(), 0);
  conn->Close();
}

TEST(FileTest, ServerTimeErrorAnswerFailsTheParse) {
  ScriptedServer server([](const Seen&) { return Reply{-500, "no engine"}; });
  auto conn = server.Dial();
  File f(conn);
  auto [t, err] = f.ServerTime();
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->Error().find("parsing time \"no engine\""), std::string::npos) << err->Error();
  // A failed reading is no reading: the cached call asks again.
  EXPECT_NE(f.ServerTimeCached().err, nullptr);
  EXPECT_EQ(server.Routes().size(), 2u);
  conn->Close();
}

TEST(FileTest, DecoderTimeAndExpressionRoutes) {
  ScriptedServer server([](const Seen& s) { return Reply{1, "verdict of " + s.route}; });
  auto conn = server.Dial();
  File f(conn);
  ASSERT_EQ(f.SetDecoderTime(decimal::Decimal::FromString("3600.5").value), nullptr);
  EXPECT_EQ(f.CheckExpression("[Bib] & \"x\"", false).value,
            "verdict of file/checkexpression?expression=%5BBib%5D+%26+%22x%22&returntree=0");
  EXPECT_EQ(f.CheckExpression("1", true).value,
            "verdict of file/checkexpression?expression=1&returntree=1");
  EXPECT_EQ(server.Routes().front(), "file/setdecodertime?time=3600.5");
  conn->Close();
}

}  // namespace
}  // namespace omnix::omnixclient
