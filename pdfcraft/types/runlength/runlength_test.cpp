#include "pdfcraft/types/runlength/runlength.h"

#include <gtest/gtest.h>

#include <string>

namespace omnix::pdfcraft::runlength {
namespace {

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

std::string Distinct(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST(RunLengthTest, EncodeTable) {
  struct Case {
    std::string in;
    std::string want;
  };
  std::string distinct = Distinct(200);
  std::string want200 = Bytes({0x7E}) + distinct.substr(0, 127) + Bytes({0x48}) +
                        distinct.substr(127) + Bytes({0x80});
  const Case cases[] = {
      {"", ""},
      {"ABBC", Bytes({0x00, 0x41, 0xFF, 0x42, 0x00, 0x43, 0x80})},
      {"AAAA", Bytes({0xFD, 0x41, 0x80})},
      {"A", Bytes({0x00, 0x41, 0x80})},
      {"AB", Bytes({0x01, 0x41, 0x42, 0x80})},
      {std::string(300, 'A'), Bytes({0x82, 0x41, 0x82, 0x41, 0xD3, 0x41, 0x80})},
      {distinct, want200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.in), c.want) << c.in.size() << " bytes";
  }
}

TEST(RunLengthTest, DecodeTable) {
  struct Case {
    std::string in;
    std::string want;
    bool eof;
  };
  const Case cases[] = {
      {"", "", true},
      {Bytes({0x80}), "", false},
      {Bytes({0xFF, 0x41, 0x80}), "AA", false},
      {Bytes({0xFF, 0x41, 0x80, 0x00}), "AA", false},  // bytes after the end are not read
      {Bytes({0xFF, 0x41}), "", true},                 // complete blocks, no end byte
      {Bytes({0x02, 0x41}), "", true},                 // literal cut short
      {Bytes({0xFF}), "", true},                       // run without its byte
  };
  for (const auto& c : cases) {
    auto [out, err] = Decode(c.in);
    if (c.eof) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err, ErrEOF());
      EXPECT_EQ(errors::Text(err), "EOF");
      EXPECT_EQ(out, "");
    } else {
      ASSERT_FALSE(err) << errors::Text(err);
      EXPECT_EQ(out, c.want);
    }
  }
}

TEST(RunLengthTest, RoundTripsMixedData) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data.append(static_cast<size_t>(i % 7), static_cast<char>(i * 31));
  auto [out, err] = Decode(Encode(data));
  ASSERT_FALSE(err);
  EXPECT_EQ(out, data);
}

TEST(RunLengthTest, DecodeStopsPastTheLimit) {
  auto [out, err] = Decode(Encode(std::string(1000, 'x')), 999);
  EXPECT_EQ(err, ErrTooLarge());
  EXPECT_EQ(errors::Text(err), "stream too large");
  auto [ok, err2] = Decode(Encode(std::string(1000, 'x')), 1000);
  EXPECT_FALSE(err2);
  EXPECT_EQ(ok.size(), 1000u);
}

}  // namespace
}  // namespace omnix::pdfcraft::runlength
