#include "omnixserver/pkg/events/memdb/gen/locked/item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

struct Chat {
  std::string text;  // the messages
};
using ChatPtr = std::shared_ptr<const Chat>;

TEST(Item, WithoutLoaderCallbackGetsNull) {
  auto item = NewItem<ChatPtr>(nullptr, 600s);
  bool ran = false;
  EXPECT_EQ(item->Read([&](const ChatPtr& c) {
    ran = true;
    EXPECT_EQ(c, nullptr);
    return errors::Error{};
  }),
            nullptr);
  EXPECT_TRUE(ran);
}

TEST(Item, ReadPassesTheLoadedValueAndTheCallbackError) {
  auto loaded = std::make_shared<const Chat>(Chat{"hello"});
  auto item = NewItem<ChatPtr>([&] { return errors::Result<ChatPtr>{loaded, nullptr}; }, 600s);
  errors::Error mine = errors::New("callback failed");
  EXPECT_EQ(item->Read([&](const ChatPtr& c) {
    EXPECT_EQ(c, loaded);
    return mine;
  }),
            mine);
}

// The value the callback returns is kept, with or without an error.
TEST(Item, WriteKeepsTheReturnedValue) {
  struct Case {
    const char* name;
    bool fail;  // the callback reports an error
  };
  for (Case tc : {Case{"success", false}, Case{"error", true}}) {
    SCOPED_TRACE(tc.name);
    auto item = NewItem<ChatPtr>(
        [] {
          return errors::Result<ChatPtr>{std::make_shared<const Chat>(Chat{"old"}), nullptr};
        },
        600s);
    errors::Error err = tc.fail ? errors::New("store failed") : nullptr;
    auto next = std::make_shared<const Chat>(Chat{"new"});
    EXPECT_EQ(item->Write([&](const ChatPtr& c) -> errors::Result<ChatPtr> {
      EXPECT_EQ(c->text, "old");
      return {next, err};
    }),
              err);
    ChatPtr seen;
    ASSERT_EQ(item->Read([&](const ChatPtr& c) {
      seen = c;
      return errors::Error{};
    }),
              nullptr);
    EXPECT_EQ(seen, next);
  }
}

}  // namespace
}  // namespace omnix::locked
