#include "lib/magiconn/read_scan.h"

#include <gtest/gtest.h>

#include <deque>

namespace omnix::magiconn {
namespace {

using namespace std::chrono_literals;

// A stream that gives its chunks one read at a time, then ends or, when
// `hang` is set, gives nothing more until the wait runs out.
class scriptedReader final : public Reader {
 public:
  scriptedReader(std::deque<std::string> chunks, bool hang)
      : chunks_(std::move(chunks)), hang_(hang) {}
  errors::Result<size_t> Read(std::span<uint8_t> buf, std::chrono::milliseconds wait) override {
    if (chunks_.empty()) {
      if (!hang_) return {0, nullptr};
      lastWait = wait;
      return {0, ErrReadTimeout()};
    }
    std::string& c = chunks_.front();
    const size_t n = std::min(buf.size(), c.size());
    std::copy_n(c.data(), n, buf.data());
    c.erase(0, n);
    if (c.empty()) chunks_.pop_front();
    return {n, nullptr};
  }
  std::chrono::milliseconds lastWait{0};  // the wait of the read that timed out

 private:
  std::deque<std::string> chunks_;  // what the stream still has
  bool hang_;                       // after the chunks: silence instead of the end
};

std::vector<std::string> drain(LineChannel& ch) {
  std::vector<std::string> out;
  while (auto l = ch.TryReceive()) out.push_back(*l);
  return out;
}

TEST(ReadScanTest, Lines) {
  struct row {
    std::string name;                 // what the row shows
    std::deque<std::string> chunks;   // the stream
    ReadType rt;                      // how much to read
    std::string term;                 // the read terminator
    bool ignoreEmpty, eofLine, trim;  // the flags
    std::string suffix;               // the last-line suffix
    std::vector<std::string> want;    // the lines sent
  };
  const std::vector<row> rows = {
      {"crlf stays with its line", {"OK\r\n"}, ReadOne, "", false, false, false, "", {"OK\r\n"}},
      {"trim", {"OK\r\n"}, ReadOne, "", false, false, true, "", {"OK"}},
      {"A CR B LF is one line", {"A\rB\n"}, ReadOne, "", false, false, false, "", {"A\rB\n"}},
      {"a lone CR ends a line", {"A\r", "B"}, ReadMulti, "", false, false, false, "", {"A\r"}},
      {"split over reads",
       {"VER", "SION 1", ".2\n"},
       ReadOne,
       "",
       false,
       false,
       false,
       "",
       {"VERSION 1.2\n"}},
      {"eof line on", {"a\nb"}, ReadMulti, "", false, true, false, "", {"a\n", "b"}},
      {"eof line off", {"a\nb"}, ReadMulti, "", false, false, false, "", {"a\n"}},
      {"empty line ends one", {"\r\nX\r\n"}, ReadOne, "", false, false, false, "", {}},
      {"empty line ignored", {"\r\nX\r\n"}, ReadOne, "", true, false, false, "", {"X\r\n"}},
      {"multi ends at empty line",
       {"l1\nl2\n\nl3\n"},
       ReadMulti,
       "",
       false,
       false,
       true,
       "",
       {"l1", "l2"}},
      {"suffix gathers", {"a\nb END\nc\n"}, ReadMulti, "", false, false, true, "END", {"a\nb END"}},
      {"own terminator", {"a;b;"}, ReadMulti, ";", false, false, false, "", {"a;", "b;"}},
      {"eternal passes empty lines",
       {"x\n\ny\n"},
       ReadEternal,
       "",
       false,
       false,
       false,
       "",
       {"x\n", "\n", "y\n"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    scriptedReader reader(r.chunks, false);
    auto ch = std::make_shared<LineChannel>();
    const errors::Error err = ReadScan(reader, r.rt, r.suffix, ch, 1000ms, r.term, r.ignoreEmpty,
                                       r.eofLine, r.trim, "CMD\n");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_TRUE(ch->Closed());
    EXPECT_EQ(drain(*ch), r.want);
  }
}

TEST(ReadScanTest, TimeoutKeepsLinesAndCarriesFields) {
  scriptedReader reader({"l1\nl2\n"}, true);
  auto ch = std::make_shared<LineChannel>();
  const errors::Error err =
      ReadScan(reader, ReadMulti, "", ch, 50ms, "", false, false, false, "GO\n");
  EXPECT_EQ(errors::Text(err), "timeout on reading");
  EXPECT_TRUE(errors::Is(err, ErrReadTimeout()));
  EXPECT_EQ(drain(*ch), (std::vector<std::string>{"l1\n", "l2\n"}));
  auto fields = errors::GetFields(err);
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->at("category"), errors::FieldValue("magiconn.ReadScan"));
  EXPECT_EQ(fields->at("cmd"), errors::FieldValue("GO\n"));
  EXPECT_EQ(fields->at("commandBytes"), errors::FieldValue(errors::FieldList{71, 79, 10}));
  EXPECT_EQ(fields->at("answer"), errors::FieldValue("l1\nl2\n"));
  EXPECT_GT(reader.lastWait, 0ms);
  EXPECT_LE(reader.lastWait, 50ms);
}

TEST(ReadScanTest, ReadAllDiscardsUntilTheEnd) {
  scriptedReader reader({std::string(1000, 'x'), "tail"}, false);
  auto ch = std::make_shared<LineChannel>();
  EXPECT_EQ(ReadScan(reader, ReadAll, "", ch, 0ms, "", false, false, false, ""), nullptr);
  EXPECT_TRUE(ch->Closed());
  EXPECT_EQ(ch->Len(), 0u);
  scriptedReader silent({"a"}, true);
  auto ch2 = std::make_shared<LineChannel>();
  EXPECT_EQ(errors::Text(ReadScan(silent, ReadAll, "", ch2, 10ms, "", false, false, false, "")),
            "timeout on reading");
}

TEST(ReadScanTest, OverlongLineIsAnError) {
  scriptedReader reader({std::string(kMaxLineBytes + 10, 'x')}, false);
  auto ch = std::make_shared<LineChannel>();
  const errors::Error err = ReadScan(reader, ReadOne, "", ch, 0ms, "", false, false, false, "");
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(ch->Len(), 0u);
}

TEST(GetScanLinesTest, Rule) {
  auto def = GetScanLines("", false);
  EXPECT_EQ(def("", true).found, false);
  EXPECT_EQ(def("ab\r\ncd", false).advance, 4u);
  EXPECT_EQ(def("ab\rcd", false).advance, 3u);
  EXPECT_FALSE(def("abc", true).found);
  auto eof = GetScanLines("", true);
  EXPECT_EQ(eof("abc", true).advance, 3u);
  EXPECT_FALSE(eof("abc", false).found);
  auto own = GetScanLines("\r\n", false);
  EXPECT_FALSE(own("a\rb", false).found);  // the CR fallback belongs to the default rule
  EXPECT_EQ(own("a\r\n", false).advance, 3u);
}

}  // namespace
}  // namespace omnix::magiconn
