#include "omnixserver/pkg/gui/view.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/gui/theme.h"

namespace omnix::gui {
namespace {

TEST(LogLineTest, EventIDAndShortEnvArePaddedAndTabbed) {
  auto line = LogLine(
      R"({"log_level":"info","eventID":"ABCDE","env":"3/1","log_timestamp":"2024-05-17T14:03:09.507213+02:00","msg":"saved"})");
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "14:03:09.50721\tABCDE\t3/1" + std::string(27, ' ') + "\t\tsaved\r\n");
}

TEST(LogLineTest, WithoutEventAndEnvOnlyTimeAndMessage) {
  auto line = LogLine(R"({"log_timestamp":"2024-05-17T14:03:09.507213+02:00","msg":"hello"})");
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "14:03:09.50721\thello\r\n");
}

TEST(LogLineTest, LongEnvTakesOneTabAndLongMessageIsCut) {
  std::string env(30, 'e');
  std::string msg(401, 'm');
  auto line = LogLine(R"({"msg":")" + msg + R"(","env":")" + env +
                      R"(","log_timestamp":"2024-05-17T14:03:09.507213Z"})");
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "14:03:09.50721\t" + env + "\t" + std::string(400, 'm') + " [...]\r\n");
  // Exactly 400 bytes stay whole.
  auto whole = LogLine(R"({"msg":")" + std::string(400, 'm') + R"("})");
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, "\t" + std::string(400, 'm') + "\r\n");
}

TEST(LogLineTest, InvalidJsonAndShortStampsAndOtherKeys) {
  EXPECT_FALSE(LogLine("not json"));
  EXPECT_FALSE(LogLine(R"({"msg":"cut)"));
  EXPECT_FALSE(LogLine(R"(["msg"])"));
  EXPECT_FALSE(LogLine(R"({"msg":5})"));
  auto shortStamp = LogLine(R"({"log_timestamp":"2024-05-17T14:03","msg":"x","n":{"a":[1]}})");
  ASSERT_TRUE(shortStamp);
  EXPECT_EQ(*shortStamp, "14:03\tx\r\n");
  auto escaped = LogLine(R"({"MSG":"a\tb \u003c","EventID":"E1"})");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(*escaped, "\tE1\ta\tb <\r\n");
}

TEST(JobLineTest, FormatsIdCategoryAndJoinedParameters) {
  connections::JobInfo j{42, 21, 0, {"/api/contests", "de"}};
  EXPECT_EQ(JobLine(j), "42:\t21/0 \t/api/contests, de\r\n");
  connections::JobInfo none{7, 1, 3, {}};
  EXPECT_EQ(JobLine(none), "7:\t1/3 \t\r\n");
  connections::JobInfo big{1, 21, 0, {std::string(300, 'a'), std::string(300, 'b')}};
  std::string params = std::string(300, 'a') + ", " + std::string(98, 'b');
  EXPECT_EQ(JobLine(big), "1:\t21/0 \t" + params + " [...]\r\n");
}

TEST(TablesTest, CellsFollowTheColumns) {
  events::FileItem f{0, "EV1", "2026-10-07 11:46", "a.omnix", "/srv/events/", "Marathon"};
  EXPECT_EQ(EventCells(f), (std::array<std::string, 5>{"EV1", "2026-10-07 11:46", "Marathon",
                                                       "a.omnix", "/srv/events/"}));
  connections::ConnectionData c;
  c.ID = 3;
  c.Host = "127.0.0.1:5000";
  c.Name = "web";
  c.Jobs = 10;
  c.JobsDone = 9;
  c.EventID = "EV1";
  auto cells = ConnectionCells(c);
  EXPECT_EQ(cells[0], "3");
  EXPECT_EQ(cells[3], "9/10");
  EXPECT_EQ(cells[4], c.OpenSinceFormatted());
  EXPECT_EQ(cells[5], "EV1");
  EXPECT_STREQ(kEventColumns[4].header, "Path");
  EXPECT_EQ(kEventColumns[4].width, 400);
  EXPECT_EQ(kConnectionColumns[0].width, 40);
}

TEST(TickTest, PaceWhileShownAndHidden) {
  using W = TickWork;
  std::vector<W> shown;
  for (int k = 1; k <= 8; ++k) shown.push_back(TickAction(k, true));
  EXPECT_EQ(shown, (std::vector<W>{W::Connections, W::Memory, W::Connections, W::Events,
                                   W::Connections, W::Memory, W::Connections, W::Events}));
  int events = 0, conns = 0, memory = 0;
  for (int k = 1; k <= 100; ++k) {
    switch (TickAction(k, false)) {
      case W::Events:
        ++events;
        break;
      case W::Connections:
        ++conns;
        break;
      case W::Memory:
        ++memory;
        break;
      case W::None:
        break;
    }
  }
  // Every 50 s: the events and memory once, the connections twice, 1 s apart.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(memory, 1);
  EXPECT_EQ(conns, 2);
  EXPECT_EQ(TickAction(100, false), W::Events);
  EXPECT_EQ(TickAction(1, false), W::Connections);
  EXPECT_EQ(TickAction(3, false), W::Connections);
}

TEST(StatusBarTest, Texts) {
  EXPECT_EQ(PortText(1023), "Listening on Port 1023");
  EXPECT_EQ(VersionText("0.0.0 (dev)"), "Omnix v0.0.0 (dev)");
  EXPECT_EQ(MemoryText(3 * 1048576 - 1), "Memory Usage: 2 MB");
  EXPECT_EQ(TaskCountText(0), "1 routines");
  EXPECT_EQ(TaskCountText(17), "17 routines");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(ClockText(std::chrono::system_clock::time_point(std::chrono::seconds(1715954589))),
            "2024-05-17 14:03:09");
  EXPECT_GE(TaskCount(), 1);
  EXPECT_GT(MemoryBytes(), 0u);
}

std::vector<widgets::ObjectPtr> StatusRow(std::initializer_list<float> widths) {
  std::vector<widgets::ObjectPtr> row;
  for (float w : widths) {
    auto o = std::make_shared<widgets::Object>();
    o->minSize = {w, 20};
    row.push_back(o);
  }
  return row;
}

TEST(StatusBarTest, LastLabelTakesTheRest) {
  widgets::SetCurrentTheme(std::make_shared<OmnixTheme>());
  // time, separator, version, separator, memory, separator, port, separator, tasks.
  auto row = StatusRow({120, 1, 60, 1, 140, 1, 150, 1, 70});
  StatusBarLayout layout;
  layout.Layout(row, {800, 24});
  EXPECT_EQ(row[8]->pos, (widgets::Position{474, 0}));
  EXPECT_EQ(row[8]->size, (widgets::Size{256, 24}));
  EXPECT_EQ(row[2]->pos.X, 121);
  EXPECT_EQ(row[2]->size, (widgets::Size{60, 24}));
  // The task count does not count toward the minimum.
  EXPECT_EQ(layout.MinSize(row), (widgets::Size{474, 20}));
  // Narrower than the other labels: the last one gets nothing.
  layout.Layout(row, {300, 24});
  EXPECT_EQ(row[8]->size.Width, 0);
}

TEST(StatusBarTest, HiddenObjectsAndPadding) {
  class Padded final : public widgets::Theme {
   public:
    float Size(std::string_view n) const override { return n == "padding" ? 5 : 1; }
  };
  widgets::SetCurrentTheme(std::make_shared<Padded>());
  auto row = StatusRow({100, 50, 30});
  row[1]->visible = false;
  StatusBarLayout layout;
  layout.Layout(row, {400, 10});
  // total 130, two visible: 400 - 130 - 5.
  EXPECT_EQ(row[2]->pos.X, 105);
  EXPECT_EQ(row[2]->size.Width, 265);
  EXPECT_EQ(layout.MinSize(row).Width, 100);
  widgets::SetCurrentTheme(std::make_shared<OmnixTheme>());
}

TEST(ThemeTest, SizesAndBackground) {
  OmnixTheme t;
  EXPECT_EQ(t.Size("text"), 11);
  EXPECT_EQ(t.Size("padding"), 0);
  EXPECT_EQ(t.Size("scrollBar"), 12);
  EXPECT_EQ(t.Size("headingText"), 21);
  EXPECT_EQ(t.Size("selectionRadius"), 3);
  EXPECT_EQ(t.Size("unknown"), 0);
  Color c;
  ASSERT_TRUE(t.Color("background", Variant::Light, c));
  EXPECT_EQ(c, (Color{251, 251, 251, 255}));
  EXPECT_FALSE(t.Color("background", Variant::Dark, c));
  EXPECT_FALSE(t.Color("foreground", Variant::Light, c));
}

}  // namespace
}  // namespace omnix::gui
