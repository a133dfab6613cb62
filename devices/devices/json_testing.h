// Test helper for the device records: a record's JSON against its golden
// text, and the text read back into a fresh record that writes it again.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "lib/json/codec.h"

namespace omnix::devices::testing {

template <class T>
void ExpectGolden(const T& v, std::string_view golden) {
  auto [text, err] = json::Marshal(v);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(text, golden);
  T back;
  ASSERT_EQ(json::Unmarshal(golden, back), nullptr);
  auto [again, err2] = json::Marshal(back);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(again, golden) << "read back differs";
}

}  // namespace omnix::devices::testing
