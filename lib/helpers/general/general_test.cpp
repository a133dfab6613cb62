#include "lib/helpers/general/general.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "lib/helpers/strconv.h"
#include "lib/helpers/syserr.h"
#include "lib/log/log.h"
#include "lib/log/testing.h"

namespace omnix::helpers {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(CalcAgeTest, BirthdaysAndLeapDays) {
  struct Case {
    date::Date event, birth;
    int want;
  };
  const Case cases[] = {
      {date::New(2024, 5, 10), date::New(2000, 5, 10), 24},  // on the birthday
      {date::New(2024, 5, 9), date::New(2000, 5, 10), 23},   // the day before
      {date::New(2024, 4, 30), date::New(2000, 5, 1), 23},   // month before
      {date::New(2024, 6, 1), date::New(2000, 5, 31), 24},   // month after
      {date::New(2023, 2, 28), date::New(2000, 2, 29), 22},  // leap day not yet reached
      {date::New(2023, 3, 1), date::New(2000, 2, 29), 23},   // ... reached on 1 March
      {date::New(2024, 2, 29), date::New(2000, 2, 29), 24},  // leap year: on the day
      {date::New(2000, 1, 1), date::New(2010, 1, 1), -10},   // born after the event
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalcAge(c.event, c.birth), c.want) << c.event.String() << " " << c.birth.String();
  }
}

TEST(GetDateLayoutTest, PlaceholdersBecomeLayoutElements) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"dd.mm.yyyy", "02.01.2006"}, {"yyyy-mm-dd", "2006-01-02"},
      {"mm/dd/yy", "01/02/06"},     {"", ""},
      {"DD.MM.YYYY", "DD.MM.YYYY"},  // upper case is literal
      {"yyyyy", "2006y"},
  };
  for (const auto& [df, want] : cases) EXPECT_EQ(GetDateLayout(df), want) << df;
  EXPECT_EQ(date::New(2024, 3, 5).Format(GetDateLayout("dd.mm.yyyy")), "05.03.2024");
}

TEST(GetDeciTimeFromStringTest, TimeTexts) {
  const std::pair<std::string_view, double> cases[] = {
      {"", 0},
      {"abc", 0},
      {"1:02:03.5", 3723.5},
      {"1:30", 90},
      {"90", 90},
      {"1,5", 1.5},
      {"-1:00", -60},
      {"--5", 5},
      {"12.34567", 12.3456},  // cut, not rounded
      {"1:2:3:4", 93784},
      {"2:03:04:05.6", 183845.6},
      {"1.5.3", 1.503},  // the second full stop counts as a zero digit
      {"1:30,25", 90.25},
      {"0.0a7", 0.007},  // a letter counts as a zero digit
      {"1:", 60},
      {" 5 : 7 ", 307},
      {"1:0:0:0:0", 5184000},  // a fifth part weighs 60 days
  };
  for (const auto& [s, want] : cases) {
    EXPECT_EQ(GetDeciTimeFromString(s), decimal::Decimal::FromFloat(want)) << s;
  }
  // A long run of minus signs must not recurse.
  EXPECT_EQ(GetDeciTimeFromString(std::string(1'000'001, '-') + "2"),
            decimal::Decimal::FromInt(-2));
  // Absurdly many parts wrap around instead of being undefined.
  (void)GetDeciTimeFromString(std::string(40, '9') + std::string(30, ':'));
}

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/omnix-copyfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  static void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string dir_;
};

TEST_F(CopyFileTest, CopiesAndTruncates) {
  std::string big(200'000, 'x');  // more than one chunk
  big[123'456] = 'y';
  Write(Path("src"), big);
  Write(Path("dest"), std::string(300'000, 'z'));  // longer: must be truncated
  ASSERT_EQ(CopyFile(Path("src"), Path("dest")), nullptr);
  EXPECT_EQ(Read(Path("dest")), big);

  ASSERT_EQ(CopyFile(Path("src"), Path("new")), nullptr);
  EXPECT_EQ(Read(Path("new")), big);
}

TEST_F(CopyFileTest, ErrorsNameTheStepAndPath) {
  errors::Error err = CopyFile(Path("missing"), Path("dest"));
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(errors::Is(err, ErrNotExist()));
  EXPECT_EQ(errors::Text(err), "open " + Path("missing") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(Path("dest")));  // nothing made when src is missing

  Write(Path("src"), "data");
  err = CopyFile(Path("src"), Path("no/such/folder/dest"));
  EXPECT_TRUE(errors::Is(err, ErrNotExist()));

  err = CopyFile(dir_, Path("dest"));  // a folder opens but cannot be read
  ASSERT_NE(err, nullptr);
  EXPECT_THAT(errors::Text(err), HasSubstr("read " + dir_));
}

TEST_F(CopyFileTest, CopyOntoItselfKeepsTheData) {
  Write(Path("src"), "precious");
  ASSERT_EQ(link(Path("src").c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(symlink(Path("src").c_str(), Path("sym").c_str()), 0);
  for (const char* dest : {"src", "hard", "sym"}) {
    EXPECT_EQ(CopyFile(Path("src"), Path(dest)), nullptr) << dest;
    EXPECT_EQ(Read(Path("src")), "precious") << dest;
  }
}

TEST(GetMD5HashTest, KnownDigests) {
  EXPECT_EQ(GetMD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GetMD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(GetMD5Hash("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(OrdinalTest, Suffixes) {
  const std::pair<int64_t, std::string_view> cases[] = {
      {0, "0th"},
      {1, "1st"},
      {2, "2nd"},
      {3, "3rd"},
      {4, "4th"},
      {11, "11th"},
      {12, "12th"},
      {13, "13th"},
      {21, "21st"},
      {22, "22nd"},
      {23, "23rd"},
      {101, "101st"},
      {111, "111th"},
      {112, "112th"},
      {-1, "-1th"},
      {-22, "-22th"},
      {INT64_MIN, "-9223372036854775808th"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(Ordinal(n), want) << n;
}

TEST(IndexOfNotNumberTest, Positions) {
  EXPECT_EQ(IndexOfNotNumber("123abc", 0), 3u);
  EXPECT_EQ(IndexOfNotNumber("a123b", 1), 4u);
  EXPECT_EQ(IndexOfNotNumber("a123", 1), 4u);  // none: the length
  EXPECT_EQ(IndexOfNotNumber("12", 5), 2u);    // start beyond the end
  EXPECT_EQ(IndexOfNotNumber("", 0), 0u);
}

TEST(JoinTest, IntsAndBytes) {
  EXPECT_EQ(JoinInts({}, ","), "");
  const int64_t ints[] = {1, -2, INT64_MIN, 0};
  EXPECT_EQ(JoinInts(ints, ","), "1,-2,-9223372036854775808,0");
  EXPECT_EQ(JoinInts(std::span(ints, 1), ", "), "1");
  const uint8_t bytes[] = {0, 65, 255};
  EXPECT_EQ(JoinBytes(bytes, "-"), "0-65-255");
  EXPECT_EQ(JoinBytes({}, "-"), "");
}

TEST(SplitToIntsTest, PiecesAndErrors) {
  const std::pair<std::string_view, std::vector<int64_t>> good[] = {
      {"", {}},
      {"  \t ", {}},
      {"1,2,3", {1, 2, 3}},
      {" 1 , -2,,+3, ", {1, -2, 3}},
      {"9223372036854775807", {INT64_MAX}},
  };
  for (const auto& [s, want] : good) {
    auto [got, err] = SplitToInts(s);
    EXPECT_EQ(err, nullptr) << s;
    EXPECT_EQ(got, want) << s;
  }
  for (std::string_view s : {"1,x,3", "1;2", "1 2", "9223372036854775808"}) {
    auto [got, err] = SplitToInts(s);
    EXPECT_NE(err, nullptr) << s;
    EXPECT_TRUE(got.empty()) << s;
  }
  auto [got, err] = SplitToInts("1,x");
  EXPECT_TRUE(errors::Is(err, ErrSyntax));
  EXPECT_EQ(errors::Text(err), "strconv.ParseInt: parsing \"x\": invalid syntax");
}

TEST(URLEscapeTest, Bytes) {
  EXPECT_EQ(URLEscape("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(URLEscape("a b+c&d=e/f?"), "a%20b%2Bc%26d%3De%2Ff%3F");
  EXPECT_EQ(URLEscape("\xC3\xA4\xff"), "%C3%A4%FF");
  EXPECT_EQ(URLEscape(""), "");
}

TEST(ListsTest, ContainsAndIdentical) {
  const int64_t ints[] = {3, 1, 2};
  EXPECT_TRUE(ContainsInt(1, ints));
  EXPECT_FALSE(ContainsInt(4, ints));
  EXPECT_FALSE(ContainsInt(1, {}));
  const uint8_t bytes[] = {7, 9};
  EXPECT_TRUE(ContainsByte(9, bytes));
  EXPECT_FALSE(ContainsByte(8, bytes));
  const std::string strs[] = {"a", "B"};
  EXPECT_TRUE(ContainsString("B", strs));
  EXPECT_FALSE(ContainsString("b", strs));

  const int64_t same[] = {3, 1, 2}, other[] = {3, 2, 1}, shorter[] = {3, 1};
  EXPECT_TRUE(IntSlicesIdentical(ints, same));
  EXPECT_FALSE(IntSlicesIdentical(ints, other));
  EXPECT_FALSE(IntSlicesIdentical(ints, shorter));
  EXPECT_TRUE(IntSlicesIdentical({}, {}));
}

TEST(UniqueIntListTest, DistinctItems) {
  UniqueIntList l = NewUniqueList();
  EXPECT_TRUE(l.Get().empty());
  for (int64_t i : {5, -1, 5, 3, -1}) l.Add(i);
  std::vector<int64_t> got = l.Get();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int64_t>{-1, 3, 5}));
}

class SplitFieldListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::testhook::ResetWriters();
    log::SetDefaultWriter(log::FormatJSON, log::InfoLevel, log::WithOutput(capture_));
  }
  void TearDown() override { log::testhook::ResetWriters(); }

  std::shared_ptr<log::testhook::CaptureWriter> capture_ =
      std::make_shared<log::testhook::CaptureWriter>();
};

TEST_F(SplitFieldListTest, Forms) {
  using V = std::vector<std::string>;
  const std::pair<std::string_view, V> cases[] = {
      {"", {}},
      {"a,b,c", {"a", "b", "c"}},
      {R"(a,"b,c",d)", {"a", R"("b,c")", "d"}},  // quoted comma does not split
      {"a, b ,", {"a", " b ", ""}},              // nothing trimmed, empty last piece
      {",", {"", ""}},
      {"[]", {}},
      {R"(["a","b c"])", {"a", "b c"}},
      {R"(["a", "b"])", {"a", "b"}},
      {R"(["a",1,"b"])", {}},    // not an array of texts
      {R"(["a)", {"[\"a"}},      // no closing: plain text
      {"[1,2]", {"[1", "2]"}},   // numbers: split like plain text
      {"<field>", {"<field>"}},  // not longer than seven bytes
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(SplitFieldList(s), want) << s;
  EXPECT_TRUE(capture_->Writes().empty());
}

TEST_F(SplitFieldListTest, XMLIsLoggedAndGivesNothing) {
  EXPECT_TRUE(SplitFieldList("<FIELD>Name</FIELD>").empty());
  const auto writes = capture_->Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_THAT(writes[0], HasSubstr(R"("log_level":"info")"));
  EXPECT_THAT(writes[0], HasSubstr(R"("msg":"Warning, xml field lists not supported anymore.")"));
}

}  // namespace
}  // namespace omnix::helpers
