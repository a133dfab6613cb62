#include "omnixserver/pkg/gui/widgets/widgets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace omnix::gui::widgets {
namespace {

class SizesTheme final : public Theme {
 public:
  SizesTheme(float padding, float separator) : padding_(padding), separator_(separator) {}
  float Size(std::string_view name) const override {
    if (name == "padding") return padding_;
    if (name == "separator") return separator_;
    return 0;
  }

 private:
  float padding_, separator_;
};

class WidgetsTest : public ::testing::Test {
 protected:
  void UseTheme(float padding, float separator) {
    SetCurrentTheme(std::make_shared<SizesTheme>(padding, separator));
  }
  void SetUp() override { UseTheme(0, 1); }
};

ObjectPtr Leaf(float w, float h) {
  auto o = std::make_shared<Object>();
  o->minSize = {w, h};
  return o;
}

TEST_F(WidgetsTest, PaddedLayoutWithNegativeSidePaddingsReachesBeyondTheContainer) {
  auto label = Leaf(30, 10);
  auto padded = NewPadded(label, 0, -6, 0, -6);
  padded->Resize({200, 20});
  EXPECT_EQ(label->pos, (Position{-6, 0}));
  EXPECT_EQ(label->size, (Size{212, 20}));
}

TEST_F(WidgetsTest, PaddedLayoutPlacesHiddenObjectsAndCountsOnlyThemePaddingInMinSize) {
  UseTheme(3, 1);
  auto a = Leaf(50, 10), b = Leaf(80, 5);
  b->visible = false;
  auto padded = NewPadded(a, 0, 4, 8, 0);
  auto& c = static_cast<Container&>(*padded);
  c.objects.push_back(b);
  c.Resize({100, 60});
  EXPECT_EQ(a->pos, (Position{0, 0}));
  EXPECT_EQ(a->size, (Size{96, 52}));
  EXPECT_EQ(b->size, (Size{96, 52}));  // hidden objects are placed too
  // Only visible objects and the theme padding: 50 + 2*3, 10 + 2*3.
  EXPECT_EQ(padded->MinSize(), (Size{56, 16}));
}

TEST_F(WidgetsTest, SplitSideBySideHalvesTheFreeWidth) {
  auto l = Leaf(0, 0), r = Leaf(0, 0);
  Split s(true, l, r, 0.5);
  s.Resize({1000, 300});
  EXPECT_EQ(l->pos, (Position{0, 0}));
  EXPECT_EQ(l->size, (Size{499, 300}));
  EXPECT_EQ(s.divider.rect, (Rect{{499, 0}, {2, 300}}));
  EXPECT_EQ(r->pos, (Position{501, 0}));
  EXPECT_EQ(r->size, (Size{499, 300}));
}

TEST_F(WidgetsTest, SplitLengthsTable) {
  struct Case {
    float total, lMin, tMin;
    double offset;
    float lead, trail;
  } cases[] = {
      {1000, 0, 0, 0.5, 499, 499},  {500, 0, 0, 0.35, 174.3f, 323.7f},
      {102, 0, 80, 0.5, 20, 80},     // the trailing minimum holds
      {102, 90, 0, 0.5, 90, 10},     // the leading minimum holds
      {102, 300, 100, 0.1, 75, 25},  // minimums beyond the free length: their ratio
      {2, 10, 10, 0.5, 0, 0},        // no free length
      {1, 0, 0, 0.5, 0, 0},
  };
  for (const auto& c : cases) {
    auto [lead, trail] = ComputeSplitLengths(c.total, c.lMin, c.tMin, c.offset, 2);
    EXPECT_FLOAT_EQ(lead, c.lead) << c.total << " " << c.offset;
    EXPECT_FLOAT_EQ(trail, c.trail) << c.total << " " << c.offset;
  }
}

TEST_F(WidgetsTest, SplitAboveEachOtherAndMinSizeCountsHiddenPanes) {
  auto top = Leaf(40, 30), bottom = Leaf(70, 20);
  bottom->visible = false;
  Split s(false, top, bottom, 0.35);
  s.Resize({1000, 502});
  EXPECT_EQ(top->size, (Size{1000, 175}));
  EXPECT_EQ(s.divider.rect, (Rect{{0, 175}, {1000, 2}}));
  EXPECT_EQ(bottom->pos, (Position{0, 177}));
  EXPECT_EQ(bottom->size, (Size{1000, 325}));
  // Divider 6 x 2; the hidden pane still counts.
  EXPECT_EQ(s.MinSize(), (Size{70, 52}));
}

TEST_F(WidgetsTest, SetOffsetLaysOutOnlyOnChange) {
  auto l = Leaf(0, 0), r = Leaf(0, 0);
  Split s(true, l, r, 0.5);
  s.Resize({102, 10});
  l->size = {};  // a new layout pass would set it again
  s.SetOffset(0.5);
  EXPECT_EQ(l->size, (Size{}));
  s.SetOffset(0.25);
  EXPECT_EQ(l->size, (Size{25, 10}));
}

TEST_F(WidgetsTest, DraggingStopsAtThePanesMinimums) {
  auto l = Leaf(20, 0), r = Leaf(30, 0);
  Split s(true, l, r, 0.5);
  s.Resize({102, 10});
  ASSERT_EQ(s.divider.rect.pos.X, 50);
  // Grab the divider at x 1 within it, then move far left.
  s.divider.Dragged({1, 5}, {0, 0});
  s.divider.Dragged({1, 5}, {-45, 0});
  EXPECT_DOUBLE_EQ(s.Offset, 0.2);
  EXPECT_EQ(l->size.Width, 20);
  s.divider.Dragged({1, 5}, {200, 0});
  EXPECT_DOUBLE_EQ(s.Offset, 0.7);
  EXPECT_FLOAT_EQ(r->size.Width, 30);
  s.divider.DragEnd();
  EXPECT_FALSE(s.divider.startDragOff);
  // A new drag starts from the divider's place; its first movement already
  // counts: 10 to the right is beyond the trailing minimum.
  s.divider.Dragged({1, 5}, {10, 0});
  EXPECT_DOUBLE_EQ(s.Offset, 0.7);
  s.divider.Dragged({1, 5}, {-20, 0});
  EXPECT_DOUBLE_EQ(s.Offset, 0.6);
  EXPECT_EQ(s.divider.GetCursor(), Cursor::HResize);
}

TEST_F(WidgetsTest, DividerMeasuresAndGrip) {
  UseTheme(0, 2);
  auto l = Leaf(0, 0), r = Leaf(0, 0);
  Split side(true, l, r), above(false, l, r);
  EXPECT_EQ(side.divider.MinSize(), (Size{4, 12}));
  EXPECT_EQ(above.divider.MinSize(), (Size{12, 4}));
  EXPECT_EQ(side.divider.Grip({4, 100}), (Rect{{1.5f, 46}, {1, 8}}));
  EXPECT_EQ(above.divider.Grip({100, 4}), (Rect{{46, 1.5f}, {8, 1}}));
}

TEST_F(WidgetsTest, BorderLayoutPlacesEdgesAndCallsOnResizeOncePerSize) {
  UseTheme(2, 1);
  auto top = Leaf(10, 20), bottom = Leaf(10, 15), left = Leaf(30, 5), right = Leaf(40, 5);
  auto middle = Leaf(5, 5);
  std::vector<Size> resizes;
  auto c =
      NewOnResizeBorder(top, bottom, left, right, [&](Size s) { resizes.push_back(s); }, {middle});
  ASSERT_EQ(c->objects.size(), 5u);
  EXPECT_EQ(c->objects[0], middle);
  c->Resize({300, 200});
  c->Resize({300, 200});
  EXPECT_EQ(top->pos, (Position{0, 0}));
  EXPECT_EQ(top->size, (Size{300, 20}));
  EXPECT_EQ(bottom->pos, (Position{0, 185}));
  EXPECT_EQ(left->pos, (Position{0, 22}));
  EXPECT_EQ(left->size, (Size{30, 161}));  // 200 - 22 - 17
  EXPECT_EQ(right->pos, (Position{260, 22}));
  EXPECT_EQ(middle->pos, (Position{32, 22}));
  EXPECT_EQ(middle->size, (Size{226, 161}));  // 300 - 32 - 42
  ASSERT_EQ(resizes.size(), 1u);
  c->Resize({301, 200});
  EXPECT_EQ(resizes.size(), 2u);
  // 5 + 32 + 42 wide; 5 + 22 + 17 high.
  EXPECT_EQ(c->MinSize(), (Size{79, 44}));
}

TEST_F(WidgetsTest, BorderLayoutHiddenTopTakesNoSpaceAndLoneAbsentObjectIsDropped) {
  UseTheme(2, 1);
  auto top = Leaf(10, 20), bottom = Leaf(10, 15);
  top->visible = false;
  auto c = NewOnResizeBorder(top, bottom, nullptr, nullptr, nullptr, {nullptr});
  ASSERT_EQ(c->objects.size(), 2u);
  EXPECT_EQ(c->objects[0], top);
  auto middle = Leaf(1, 1);
  c->objects.push_back(middle);
  c->Resize({100, 100});
  EXPECT_EQ(middle->pos, (Position{0, 0}));
  EXPECT_EQ(middle->size, (Size{100, 83}));
}

TEST_F(WidgetsTest, SplitLinesKeepsCarriageReturnsAndDropsEmptyPieces) {
  EXPECT_EQ(SplitLines("one\n\ntwo\n"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (std::vector<std::string>{"a\r", "b\r"}));
  EXPECT_TRUE(SplitLines("").empty());
}

// Runs the queue like the GUI loop does, until stopped.
class Loop {
 public:
  explicit Loop(MainThread& m) : m_(m) {
    m_.SetWake([this] { wakes_++; });
    t_ = std::thread([this] {
      while (!stop_) {
        m_.Drain();
        std::this_thread::yield();
      }
    });
  }
  ~Loop() {
    stop_ = true;
    t_.join();
  }

 private:
  MainThread& m_;
  std::atomic<bool> stop_{false};
  std::atomic<int> wakes_{0};
  std::thread t_;
};

TEST_F(WidgetsTest, AddLineKeepsTheNewestLinesAndFollowsThem) {
  MainThread main;
  Loop loop(main);
  MultilineScrollable box(100, true, &main), all(0, true, &main);
  for (int i = 1; i <= 150; ++i) {
    box.AddLine("line " + std::to_string(i) + "\r\n");
    all.AddLine("line " + std::to_string(i));
  }
  ASSERT_EQ(box.Lines.size(), 100u);
  EXPECT_EQ(box.Lines.front(), "line 51\r");
  EXPECT_EQ(box.Lines.back(), "line 150\r");
  EXPECT_EQ(all.Lines.size(), 150u);
  EXPECT_TRUE(box.TakeScrollRequest());
  EXPECT_FALSE(box.TakeScrollRequest());
  box.AddLine("first\n\nsecond\n");
  EXPECT_EQ(box.Lines.size(), 100u);
  EXPECT_EQ(box.Lines[98], "first");
  EXPECT_EQ(box.Lines[99], "second");
}

TEST_F(WidgetsTest, WithoutFollowingAdditionsDoNotScroll) {
  MainThread main;
  Loop loop(main);
  MultilineScrollable box(100, false, &main);
  box.AddLine("a\nb\n");
  EXPECT_FALSE(box.TakeScrollRequest());
  main.RunAndWait([&] { box.SetScrollToBottom(true); });
  EXPECT_TRUE(box.TakeScrollRequest());
}

TEST_F(WidgetsTest, StoppedQueueDropsWorkAndNeverBlocks) {
  MainThread main;
  main.Stop();
  bool ran = false;
  main.RunAndWait([&] { ran = true; });
  main.Post([&] { ran = true; });
  main.Drain();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace omnix::gui::widgets
