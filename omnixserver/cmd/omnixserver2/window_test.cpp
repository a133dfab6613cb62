// The program with and without a display. Under a virtual X display (the
// test is run by xvfb-run, which sets OMNIX_XVFB) the program opens its
// window: the test finds it, reads its pixels back and asks it to close the
// way a window manager does. Without a display it must serve headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "omnixserver/cmd/omnixserver2/test_client.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Client;
using testclient::Job;
using testclient::Program;

const std::string kExe = OMNIX_SERVER_EXE;

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls until the check holds or the time is up: the X server and the
// program's frames offer nothing to wait on from here.
template <class F>
bool Eventually(F check, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return check();
}

// The pixels of a window.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned long> px;  // 0xRRGGBB
  int Brightness(int x, int y) const {
    unsigned long p = px[static_cast<size_t>(y) * width + x];
    return static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
  }
  // Pixels darker than text grey in the rectangle.
  int Dark(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < height; ++y) {
      for (int x = x0; x < x1 && x < width; ++x) n += Brightness(x, y) < 100;
    }
    return n;
  }
};

class XDisplay {
 public:
  XDisplay() : d_(XOpenDisplay(nullptr)) {}
  ~XDisplay() {
    if (d_) XCloseDisplay(d_);
  }
  explicit operator bool() const { return d_ != nullptr; }

  // The top-level window with the title; 0 when there is none.
  Window Find(const std::string& title) { return find(DefaultRootWindow(d_), title); }

  std::optional<Shot> Take(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return std::nullopt;
    XImage* img = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return std::nullopt;
    Shot s{a.width, a.height, {}};
    s.px.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x)
        s.px[static_cast<size_t>(y) * a.width + x] = XGetPixel(img, x, y);
    }
    XDestroyImage(img);
    return s;
  }

  // What a window manager sends when the user clicks the close button.
  void RequestClose(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &ev);
    XFlush(d_);
  }

 private:
  Window find(Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d_, w, &name) && name) {
      bool same = title == name;
      XFree(name);
      if (same) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d_, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = find(children[i], title);
    if (children) XFree(children);
    return found;
  }

  Display* d_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("omnix_window_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (const char* d = std::getenv("DISPLAY")) display_ = d;
  }
  void TearDown() override {
    if (program_ && !program_->Exited(std::chrono::milliseconds(0))) {
      program_->Signal(SIGTERM);
      EXPECT_TRUE(program_->Exited(std::chrono::seconds(20)));
      EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
    }
    program_.reset();
    if (display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display_.c_str(), 1);
    }
    fs::remove_all(dir_);
  }
  void Start() {
    port_ = testclient::FreePort();
    std::vector<std::string> args = {"-port=" + std::to_string(port_), "-address=127.0.0.1",
                                     "-eventDir=" + (dir_ / "events").string(),
                                     "-workingDir=" + dir_.string()};
    program_ = std::make_unique<Program>(kExe, args, dir_.string());
    ASSERT_TRUE(program_->WaitListening(port_)) << FileBytes(dir_ / "stderr.txt");
  }
  // Skips unless a virtual display was set up for this test.
  bool NeedsDisplay() {
    if (!std::getenv("OMNIX_XVFB") || display_.empty()) {
      return false;
    }
    return true;
  }
  // Opens an event over a connection that stays bound to it.
  void OpenEvent(Client& c) {
    auto a = c.Call(Job{1, 8, 2, {"race.omnix", "0"}, "", ""});
    ASSERT_EQ(a.result, 0) << a.data;
  }

  fs::path dir_;
  std::string display_;
  int port_ = 0;
  std::unique_ptr<Program> program_;
};

#define SKIP_WITHOUT_XVFB()                                                                \
  if (!NeedsDisplay()) {                                                                   \
    GTEST_SKIP() << "no virtual display: this test runs under xvfb-run (install the xvfb " \
                    "package and run it through ctest)";                                   \
  }

// The region of the events table below its header row, and a spot of the
// window's margin beside the tables (window background).
constexpr int kRowsX0 = 12, kRowsX1 = 490, kRowsY0 = 48, kRowsY1 = 130;
constexpr int kMarginX = 3, kMarginY = 100;

TEST_F(WindowTest, WindowShowsAnOpenEventAndAsksBeforeQuitting) {
  SKIP_WITHOUT_XVFB();
  XDisplay x;
  ASSERT_TRUE(x) << "cannot open " << display_;
  Start();
  Window w = 0;
  ASSERT_TRUE(Eventually([&] { return (w = x.Find("Omnix Server")) != 0; }))
      << FileBytes(dir_ / "stderr.txt");
  // Drawn once its margin shows the theme's background.
  std::optional<Shot> shot;
  ASSERT_TRUE(Eventually([&] {
    shot = x.Take(w);
    return shot && shot->Brightness(kMarginX, kMarginY) > 240;
  }));
  EXPECT_EQ(shot->width, 1000);
  EXPECT_EQ(shot->height, 500);
  EXPECT_EQ(shot->Dark(kRowsX0, kRowsY0, kRowsX1, kRowsY1), 0);

  Client c(port_);
  OpenEvent(c);
  // The events table is refreshed every two seconds: the event's row shows.
  EXPECT_TRUE(Eventually([&] {
    shot = x.Take(w);
    return shot && shot->Dark(kRowsX0, kRowsY0, kRowsX1, kRowsY1) > 30;
  }));

  // Closing with an open event asks first: the question's modal dims the
  // window, and the program goes on serving.
  x.RequestClose(w);
  EXPECT_TRUE(Eventually([&] {
    shot = x.Take(w);
    return shot && shot->Brightness(kMarginX, kMarginY) < 220;
  }));
  EXPECT_FALSE(program_->Exited(std::chrono::milliseconds(500)));
  auto a = c.Call(Job{21, 1, 3, {"data/count"}, "", ""});
  EXPECT_EQ(a.result, 1) << a.data;

  // A termination signal still ends it in order.
  program_->Signal(SIGTERM);
  ASSERT_TRUE(program_->Exited(std::chrono::seconds(20)));
  EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
  EXPECT_NE(
      FileBytes(dir_ / ("logfile" + std::to_string(port_) + ".txt")).find("Omnix Server closed"),
      std::string::npos);
}

TEST_F(WindowTest, ClosingWithoutOpenEventsQuitsAtOnce) {
  SKIP_WITHOUT_XVFB();
  XDisplay x;
  ASSERT_TRUE(x);
  Start();
  Window w = 0;
  ASSERT_TRUE(Eventually([&] { return (w = x.Find("Omnix Server")) != 0; }));
  ASSERT_TRUE(Eventually([&] {
    auto shot = x.Take(w);
    return shot && shot->Brightness(kMarginX, kMarginY) > 240;
  }));
  x.RequestClose(w);
  ASSERT_TRUE(program_->Exited(std::chrono::seconds(20)));
  EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
}

TEST_F(WindowTest, WithoutDisplayTheServerRunsHeadless) {
  // No display at all, and a display that cannot be opened.
  for (const char* display : {static_cast<const char*>(nullptr), ":9876"}) {
    SCOPED_TRACE(display ? display : "(none)");
    if (display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    Start();
    {
      Client c(port_);
      OpenEvent(c);
      auto a = c.Call(Job{21, 1, 3, {"data/count"}, "", ""});
      EXPECT_EQ(a.result, 1) << a.data;
    }
    program_->Signal(SIGTERM);
    ASSERT_TRUE(program_->Exited(std::chrono::seconds(20)));
    EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
    program_.reset();
    fs::remove_all(dir_ / "events");
  }
}

}  // namespace
}  // namespace omnix::omnixserver2
