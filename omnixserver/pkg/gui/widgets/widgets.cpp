#include "omnixserver/pkg/gui/widgets/widgets.h"

#include <algorithm>
#include <atomic>

namespace omnix::gui::widgets {

namespace {

// The sizes before the window sets its theme.
class DefaultTheme final : public Theme {
 public:
  float Size(std::string_view name) const override {
    if (name == "padding") return 4;
    if (name == "separator") return 1;
    return 0;
  }
};

std::shared_ptr<const Theme>& themeSlot() {
  static std::shared_ptr<const Theme> t = std::make_shared<DefaultTheme>();
  return t;
}

}  // namespace

const Theme& CurrentTheme() { return *themeSlot(); }
void SetCurrentTheme(std::shared_ptr<const Theme> theme) {
  if (theme) themeSlot() = std::move(theme);
}

// ---- paddedLayout ----

void PaddedLayout::Layout(std::span<const ObjectPtr> objects, Size size) {
  for (const auto& o : objects) {
    if (!o) continue;
    o->Resize({size.Width - paddingL - paddingR, size.Height - paddingT - paddingB});
    o->Move({paddingL, paddingT});
  }
}

Size PaddedLayout::MinSize(std::span<const ObjectPtr> objects) const {
  Size min;
  for (const auto& o : objects) {
    if (!o || !o->Visible()) continue;
    Size m = o->MinSize();
    min.Width = std::max(min.Width, m.Width);
    min.Height = std::max(min.Height, m.Height);
  }
  float p = CurrentTheme().Size("padding");
  return {min.Width + 2 * p, min.Height + 2 * p};
}

ObjectPtr NewPadded(ObjectPtr object, float top, float right, float bottom, float left) {
  std::vector<ObjectPtr> objects{std::move(object)};
  return std::make_shared<Container>(std::make_unique<PaddedLayout>(top, right, bottom, left),
                                     std::move(objects));
}

// ---- borderLayout ----

void BorderLayout::Layout(std::span<const ObjectPtr> objects, Size size) {
  const float p = CurrentTheme().Size("padding");
  float topBand = 0, bottomBand = 0, leftBand = 0, rightBand = 0;
  if (top && top->Visible()) {
    float h = top->MinSize().Height;
    top->Resize({size.Width, h});
    top->Move({0, 0});
    topBand = h + p;
  }
  if (bottom && bottom->Visible()) {
    float h = bottom->MinSize().Height;
    bottom->Resize({size.Width, h});
    bottom->Move({0, size.Height - h});
    bottomBand = h + p;
  }
  const float middle = size.Height - topBand - bottomBand;
  if (left && left->Visible()) {
    float w = left->MinSize().Width;
    left->Resize({w, middle});
    left->Move({0, topBand});
    leftBand = w + p;
  }
  if (right && right->Visible()) {
    float w = right->MinSize().Width;
    right->Resize({w, middle});
    right->Move({size.Width - w, topBand});
    rightBand = w + p;
  }
  for (const auto& o : objects) {
    if (!o || !o->Visible()) continue;
    if (o == top || o == bottom || o == left || o == right) continue;
    o->Resize({size.Width - leftBand - rightBand, middle});
    o->Move({leftBand, topBand});
  }
  if (size.Width != currentSize.Width || size.Height != currentSize.Height) {
    currentSize = size;
    if (OnResize) OnResize(size);
  }
}

Size BorderLayout::MinSize(std::span<const ObjectPtr> objects) const {
  const float p = CurrentTheme().Size("padding");
  Size min;
  for (const auto& o : objects) {
    if (!o || !o->Visible()) continue;
    if (o == top || o == bottom || o == left || o == right) continue;
    Size m = o->MinSize();
    min.Width = std::max(min.Width, m.Width);
    min.Height = std::max(min.Height, m.Height);
  }
  for (const auto* side : {&left, &right}) {
    if (*side && (*side)->Visible()) {
      Size m = (*side)->MinSize();
      min.Width += m.Width + p;
      min.Height = std::max(min.Height, m.Height);
    }
  }
  for (const auto* side : {&top, &bottom}) {
    if (*side && (*side)->Visible()) {
      Size m = (*side)->MinSize();
      min.Width = std::max(min.Width, m.Width);
      min.Height += m.Height + p;
    }
  }
  return min;
}

std::shared_ptr<Container> NewOnResizeBorder(ObjectPtr top, ObjectPtr bottom, ObjectPtr left,
                                             ObjectPtr right, std::function<void(Size)> onResize,
                                             std::vector<ObjectPtr> further) {
  std::vector<ObjectPtr> objects;
  if (!(further.size() == 1 && !further[0])) objects = further;
  for (const auto* o : {&top, &bottom, &left, &right}) {
    if (*o) objects.push_back(*o);
  }
  auto layout = std::make_unique<BorderLayout>(top, bottom, left, right, std::move(onResize));
  return std::make_shared<Container>(std::move(layout), std::move(objects));
}

// ---- Split ----

DividerMeasures Measures(float s) { return {2 * s, 6 * s, 0.5f * s, 4 * s}; }

SplitLengths ComputeSplitLengths(float total, float lMin, float tMin, double offset,
                                 float thickness) {
  double available = static_cast<double>(total) - thickness;
  if (available <= 0) return {0, 0};
  double low = lMin / available;
  double high = 1 - tMin / available;
  double off;
  if (low <= high) {
    off = std::clamp(offset, low, high);
  } else {
    off = static_cast<double>(lMin) / (static_cast<double>(lMin) + tMin);
  }
  double lead = off * available;
  double trail = available - lead;
  return {static_cast<float>(lead), static_cast<float>(trail)};
}

Split::Split(bool horizontal, ObjectPtr leading, ObjectPtr trailing, double offset)
    : Offset(offset),
      Horizontal(horizontal),
      Leading(std::move(leading)),
      Trailing(std::move(trailing)) {}

float Split::Thickness() const { return Measures(CurrentTheme().Size("separator")).thickness; }

void Split::SetOffset(double offset) {
  if (offset == Offset) return;
  Offset = offset;
  Resize(size);
}

namespace {
Size minOf(const ObjectPtr& o) { return o ? o->MinSize() : Size{}; }
Size visibleMinOf(const ObjectPtr& o) { return o && o->Visible() ? o->MinSize() : Size{}; }
}  // namespace

Size Split::MinSize() const {
  // Hidden panes count here too, as the divider does.
  Size l = minOf(Leading), d = divider.MinSize(), t = minOf(Trailing);
  if (Horizontal) {
    return {l.Width + d.Width + t.Width, std::max({l.Height, d.Height, t.Height})};
  }
  return {std::max({l.Width, d.Width, t.Width}), l.Height + d.Height + t.Height};
}

void Split::Resize(Size s) {
  size = s;
  const float T = Thickness();
  if (Horizontal) {
    auto [lead, trail] = ComputeSplitLengths(s.Width, visibleMinOf(Leading).Width,
                                             visibleMinOf(Trailing).Width, Offset, T);
    if (Leading) {
      Leading->Move({0, 0});
      Leading->Resize({lead, s.Height});
    }
    divider.rect = {{lead, 0}, {T, s.Height}};
    if (Trailing) {
      Trailing->Move({lead + T, 0});
      Trailing->Resize({trail, s.Height});
    }
  } else {
    auto [lead, trail] = ComputeSplitLengths(s.Height, visibleMinOf(Leading).Height,
                                             visibleMinOf(Trailing).Height, Offset, T);
    if (Leading) {
      Leading->Move({0, 0});
      Leading->Resize({s.Width, lead});
    }
    divider.rect = {{0, lead}, {s.Width, T}};
    if (Trailing) {
      Trailing->Move({0, lead + T});
      Trailing->Resize({s.Width, trail});
    }
  }
}

// ---- divider ----

Size Divider::MinSize() const {
  DividerMeasures m = Measures(CurrentTheme().Size("separator"));
  return split->Horizontal ? Size{m.thickness, m.length} : Size{m.length, m.thickness};
}

Rect Divider::Grip(Size size) const {
  DividerMeasures m = Measures(CurrentTheme().Size("separator"));
  if (split->Horizontal) {
    return {{(m.thickness - m.handleThickness) / 2, (size.Height - m.handleLength) / 2},
            {m.handleThickness, m.handleLength}};
  }
  return {{(size.Width - m.handleLength) / 2, (m.thickness - m.handleThickness) / 2},
          {m.handleLength, m.handleThickness}};
}

void Divider::Dragged(Position pos, Position movement) {
  if (!startDragOff) {
    currentDragPos = {rect.pos.X + pos.X, rect.pos.Y + pos.Y};
    startDragOff = Position{pos.X - movement.X, pos.Y - movement.Y};
  } else {
    currentDragPos.X += movement.X;
    currentDragPos.Y += movement.Y;
  }
  const double T = split->Thickness();
  double offset, lower, upper;
  if (split->Horizontal) {
    double free = split->size.Width - T;
    offset = (currentDragPos.X - startDragOff->X) / free;
    lower = visibleMinOf(split->Leading).Width / free;
    upper = 1 - visibleMinOf(split->Trailing).Width / free;
  } else {
    double free = split->size.Height - T;
    offset = (currentDragPos.Y - startDragOff->Y) / free;
    lower = visibleMinOf(split->Leading).Height / free;
    upper = 1 - visibleMinOf(split->Trailing).Height / free;
  }
  if (offset < lower) offset = lower;
  if (offset > upper) offset = upper;
  split->SetOffset(offset);
}

void Divider::MouseIn() { hovered = true; }
void Divider::MouseOut() { hovered = false; }
Cursor Divider::GetCursor() const { return split->Horizontal ? Cursor::HResize : Cursor::VResize; }

// ---- MainThread ----

void MainThread::Post(std::function<void()> work) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    queue_.push_back(std::move(work));
    ++queued_;
    wake = wake_;
  }
  if (wake) wake();
}

void MainThread::RunAndWait(std::function<void()> work) {
  if (OnMainThread()) {
    work();
    return;
  }
  std::function<void()> wake;
  uint64_t ticket;
  std::unique_lock lock(mu_);
  if (stopped_) return;
  queue_.push_back(std::move(work));
  ticket = ++queued_;
  wake = wake_;
  lock.unlock();
  if (wake) wake();
  lock.lock();
  done_.wait(lock, [&] { return stopped_ || ran_ >= ticket; });
}

void MainThread::Drain() {
  std::unique_lock lock(mu_);
  if (!mainId_) mainId_ = std::this_thread::get_id();
  while (!queue_.empty() && !stopped_) {
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
    ++ran_;
    done_.notify_all();
  }
}

void MainThread::Stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  ran_ += queue_.size();
  queue_.clear();
  done_.notify_all();
}

void MainThread::SetWake(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

bool MainThread::OnMainThread() const {
  std::lock_guard lock(mu_);
  return mainId_ && *mainId_ == std::this_thread::get_id();
}

// ---- MultilineScrollable ----

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end > start) out.emplace_back(text.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

void MultilineScrollable::AddLine(const std::string& line) {
  main_->RunAndWait([this, &line] {
    for (auto& piece : SplitLines(line)) Lines.push_back(std::move(piece));
    if (maxLines > 0 && Lines.size() > static_cast<size_t>(maxLines)) {
      Lines = std::vector<std::string>(Lines.end() - maxLines, Lines.end());
    }
    std::shared_lock lock(scrollToBottomMux);
    if (scrollToBottom) scrollPending_ = true;
  });
}

void MultilineScrollable::SetScrollToBottom(bool on) {
  {
    std::unique_lock lock(scrollToBottomMux);
    scrollToBottom = on;
  }
  if (on) scrollPending_ = true;
}

}  // namespace omnix::gui::widgets
