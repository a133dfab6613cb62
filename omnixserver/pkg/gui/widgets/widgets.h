// Building blocks of the server window.
//
// The window is drawn immediate-mode, but its geometry is retained: a tree of
// Objects that layouts size and place, so that the panes, paddings and the
// status bar follow fixed arithmetic that tests can pin without a display.
// Each frame the window resizes the root to the framebuffer and draws every
// leaf in the rectangle the layouts gave it.
//
// Everything here runs on the GUI thread, except MultilineScrollable::AddLine
// and the MainThread queue, which any thread may call.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace omnix::gui::widgets {

struct Size {
  float Width = 0;
  float Height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  float X = 0;
  float Y = 0;
  bool operator==(const Position&) const = default;
};

// The sizes of the current theme by name ("padding", "separator", ...).
class Theme {
 public:
  virtual ~Theme() = default;
  virtual float Size(std::string_view name) const = 0;
};

// The theme the widgets measure with; a built-in default until one is set.
// Set on the GUI thread before the window is built.
const Theme& CurrentTheme();
void SetCurrentTheme(std::shared_ptr<const Theme> theme);

// A placed thing of the window: a leaf (label, table, line list) or a
// container. Layouts read MinSize and Visible and set position and size.
class Object {
 public:
  virtual ~Object() = default;
  virtual Size MinSize() const { return minSize; }
  // Containers lay their children out for the new size.
  virtual void Resize(Size s) { size = s; }
  void Move(Position p) { pos = p; }
  bool Visible() const { return visible; }

  Size minSize;  // a leaf's minimum size
  bool visible = true;
  Position pos;  // relative to the parent container
  Size size;
};

using ObjectPtr = std::shared_ptr<Object>;

class ObjectLayout {
 public:
  virtual ~ObjectLayout() = default;
  virtual void Layout(std::span<const ObjectPtr> objects, Size size) = 0;
  virtual Size MinSize(std::span<const ObjectPtr> objects) const = 0;
};

// Objects placed by a layout.
class Container : public Object {
 public:
  Container(std::unique_ptr<ObjectLayout> layout, std::vector<ObjectPtr> objects)
      : layout(std::move(layout)), objects(std::move(objects)) {}
  Size MinSize() const override { return layout->MinSize(objects); }
  void Resize(Size s) override {
    size = s;
    layout->Layout(objects, s);
  }

  std::unique_ptr<ObjectLayout> layout;
  std::vector<ObjectPtr> objects;
};

// Insets its objects by four paddings, which may be negative: negative
// paddings make the objects larger than the container and move them out
// over its edges (a heading that reaches beyond its card).
class PaddedLayout final : public ObjectLayout {
 public:
  PaddedLayout(float top, float right, float bottom, float left)
      : paddingT(top), paddingR(right), paddingB(bottom), paddingL(left) {}
  void Layout(std::span<const ObjectPtr> objects, Size size) override;
  // The layout's own paddings do not count toward the minimum size.
  Size MinSize(std::span<const ObjectPtr> objects) const override;

  float paddingT = 0, paddingR = 0, paddingB = 0, paddingL = 0;
};

// A container of one object in a PaddedLayout.
ObjectPtr NewPadded(ObjectPtr object, float top, float right, float bottom, float left);

// Objects at the edges and the rest in the middle; calls OnResize whenever
// a layout pass sees a new size.
class BorderLayout final : public ObjectLayout {
 public:
  BorderLayout(ObjectPtr top, ObjectPtr bottom, ObjectPtr left, ObjectPtr right,
               std::function<void(Size)> onResize)
      : top(std::move(top)),
        bottom(std::move(bottom)),
        left(std::move(left)),
        right(std::move(right)),
        OnResize(std::move(onResize)) {}
  void Layout(std::span<const ObjectPtr> objects, Size size) override;
  Size MinSize(std::span<const ObjectPtr> objects) const override;

  ObjectPtr top, bottom, left, right;  // each possibly absent
  Size currentSize;                    // the size of the last layout pass
  std::function<void(Size)> OnResize;  // possibly absent
};

// A container with a BorderLayout. Its objects are the further objects
// followed by those of top, bottom, left and right that are present; a lone
// further object that is absent is left out.
std::shared_ptr<Container> NewOnResizeBorder(ObjectPtr top, ObjectPtr bottom, ObjectPtr left,
                                             ObjectPtr right, std::function<void(Size)> onResize,
                                             std::vector<ObjectPtr> further);

// The divider measures, from the theme size "separator".
struct DividerMeasures {
  float thickness = 0;        // 2 S
  float length = 0;           // 6 S
  float handleThickness = 0;  // S / 2
  float handleLength = 0;     // 4 S
};
DividerMeasures Measures(float separator);

// The lengths of the two panes over a total length.
struct SplitLengths {
  float lead = 0;
  float trail = 0;
};
SplitLengths ComputeSplitLengths(float total, float lMin, float tMin, double offset,
                                 float thickness);

struct Rect {
  Position pos;
  Size size;
  bool operator==(const Rect&) const = default;
};

enum class Cursor { HResize, VResize };

class Split;

// The bar between the panes of a Split, dragged by the user.
class Divider {
 public:
  explicit Divider(Split* split) : split(split) {}
  // pos: the pointer within the divider; movement: since the last event.
  void Dragged(Position pos, Position movement);
  void DragEnd() { startDragOff.reset(); }
  void MouseIn();
  void MouseMoved() {}
  void MouseOut();
  Cursor GetCursor() const;
  Size MinSize() const;
  // The grip's rectangle within a divider of the size.
  Rect Grip(Size size) const;

  Split* split;
  bool hovered = false;
  std::optional<Position> startDragOff;
  Position currentDragPos;
  Rect rect;  // placed by the split, relative to it
};

// Two panes side by side (Horizontal) or one above the other, with a divider
// between them. Offset is the share of the free length the leading pane gets.
class Split final : public Object {
 public:
  Split(bool horizontal, ObjectPtr leading, ObjectPtr trailing, double offset = 0.5);
  // Stores a different offset and lays out again; an equal one changes nothing.
  void SetOffset(double offset);
  Size MinSize() const override;
  void Resize(Size s) override;
  float Thickness() const;

  double Offset = 0.5;
  bool Horizontal = false;
  ObjectPtr Leading, Trailing;
  Divider divider{this};
};

// Runs work on the GUI thread. The GUI loop calls Drain every frame; Wake is
// called whenever work arrives so a loop that waits for events gets up.
class MainThread {
 public:
  // Queues the work without waiting.
  void Post(std::function<void()> work);
  // Queues the work and waits until it ran (or the queue was stopped: then
  // it never runs). On the GUI thread itself the work runs at once.
  void RunAndWait(std::function<void()> work);
  // Runs what is queued; called by the GUI thread, which it marks as such.
  void Drain();
  // Ends the queue: queued and later work is dropped and no caller waits.
  void Stop();
  void SetWake(std::function<void()> wake);
  bool OnMainThread() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;
  uint64_t queued_ = 0;  // works queued so far
  uint64_t ran_ = 0;     // works run or dropped so far
  bool stopped_ = false;
  std::function<void()> wake_;
  std::optional<std::thread::id> mainId_;
};

// A read-only list of text lines that keeps the newest maxLines lines
// (0 or less: all) and can follow the newest one.
class MultilineScrollable final : public Object {
 public:
  MultilineScrollable(int maxLines, bool scrollToBottom, MainThread* main)
      : maxLines(maxLines), scrollToBottom(scrollToBottom), main_(main) {}
  // Adds every non-empty line of the text (split at line feeds; a carriage
  // return stays with its line) on the GUI thread and waits for it; drops
  // the oldest lines beyond maxLines. Any thread.
  void AddLine(const std::string& line);
  // On the GUI thread; switching following on scrolls to the bottom at once.
  void SetScrollToBottom(bool on);
  // The GUI thread's drawing takes (and clears) a pending scroll.
  bool TakeScrollRequest() {
    bool r = scrollPending_;
    scrollPending_ = false;
    return r;
  }

  std::vector<std::string> Lines;  // oldest first; GUI thread only
  const int maxLines;

 private:
  bool scrollToBottom;
  mutable std::shared_mutex scrollToBottomMux;
  bool scrollPending_ = false;
  MainThread* main_;
};

// The pieces of a text between line feeds that are not empty.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace omnix::gui::widgets
