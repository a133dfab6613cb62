#include "omnixserver/pkg/gui/window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <dlfcn.h>
#include <imgui.h>
#include <link.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/registry.h"
#include "omnixserver/pkg/gui/theme.h"

namespace omnix::gui {

namespace {

using widgets::ObjectPtr;
using widgets::Position;
using widgets::Size;

ImVec4 rgba(const Color& c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }

// A leaf of the window's geometry that draws itself at its place.
class Drawable : public widgets::Object {
 public:
  // Takes its minimum size from the current font (GUI thread, in a frame).
  virtual void Measure() {}
  virtual void Draw(ImVec2 at) = 0;
};

class Label final : public Drawable {
 public:
  explicit Label(std::string text) : text(std::move(text)) {}
  void Measure() override {
    ImVec2 s = ImGui::CalcTextSize(text.c_str());
    minSize = {s.x + 8, s.y + 6};
  }
  void Draw(ImVec2 at) override {
    ImGui::SetCursorScreenPos({at.x + 4, at.y + 3});
    ImGui::TextUnformatted(text.c_str());
  }
  std::string text;
};

// A thin line: vertical between status labels, horizontal above them.
class Line final : public Drawable {
 public:
  explicit Line(bool vertical) : vertical_(vertical) {
    float s = widgets::CurrentTheme().Size("separator");
    minSize = vertical ? Size{s, 0} : Size{0, s};
  }
  void Draw(ImVec2 at) override {
    ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + size.Width, at.y + size.Height},
                                              ImGui::GetColorU32(ImGuiCol_Separator));
  }

 private:
  bool vertical_;
};

// Text as the boxes show it: tabs to the next stop of 8, no carriage return.
std::string shown(const std::string& line) {
  std::string out;
  out.reserve(line.size() + 16);
  for (char c : line) {
    if (c == '\r') continue;
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A cell's text, cut with an ellipsis when it is wider than the cell.
void cellText(const std::string& text, float width) {
  if (ImGui::CalcTextSize(text.c_str()).x <= width) {
    ImGui::TextUnformatted(text.c_str());
    return;
  }
  const float dots = ImGui::CalcTextSize("...").x;
  size_t n = text.size();
  while (n > 0) {
    --n;
    // Cut at the start of a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    if (ImGui::CalcTextSize(text.data(), text.data() + n).x + dots <= width) break;
  }
  std::string cut = text.substr(0, n) + "...";
  ImGui::TextUnformatted(cut.c_str());
}

// A card holding a table: a header row and one row of labels per item.
class TableView final : public Drawable {
 public:
  TableView(const Column* columns, size_t count) : columns_(columns, columns + count) {}
  void Measure() override {
    // One cell: the placeholder of ten digits.
    ImVec2 s = ImGui::CalcTextSize("0123456789");
    minSize = {s.x, s.y * 2};
  }
  void Draw(ImVec2 at) override {
    ImGui::SetCursorScreenPos(at);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(255, 255, 255, 255));
    if (ImGui::BeginChild(static_cast<ImGuiID>(reinterpret_cast<uintptr_t>(this)),
                          {std::max(1.f, size.Width), std::max(1.f, size.Height)}, true)) {
      constexpr ImGuiTableFlags flags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                        ImGuiTableFlags_SizingFixedFit;
      if (ImGui::BeginTable("t", static_cast<int>(columns_.size()), flags)) {
        for (const auto& c : columns_) {
          ImGui::TableSetupColumn(c.header, ImGuiTableColumnFlags_WidthFixed, c.width);
        }
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableHeadersRow();
        for (const auto& row : rows) {
          ImGui::TableNextRow();
          for (size_t i = 0; i < row.size(); ++i) {
            ImGui::TableSetColumnIndex(static_cast<int>(i));
            cellText(row[i], ImGui::GetContentRegionAvail().x);
          }
        }
        ImGui::EndTable();
      }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }
  std::vector<std::vector<std::string>> rows;

 private:
  std::vector<Column> columns_;
};

// A card holding a line box.
class LinesView final : public Drawable {
 public:
  explicit LinesView(widgets::MultilineScrollable* box) : box_(box) {}
  void Draw(ImVec2 at) override {
    ImGui::SetCursorScreenPos(at);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(255, 255, 255, 255));
    if (ImGui::BeginChild(static_cast<ImGuiID>(reinterpret_cast<uintptr_t>(this)),
                          {std::max(1.f, size.Width), std::max(1.f, size.Height)}, true,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
      ImGuiListClipper clipper;
      clipper.Begin(static_cast<int>(box_->Lines.size()));
      while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
          ImGui::TextUnformatted(shown(box_->Lines[static_cast<size_t>(i)]).c_str());
        }
      }
      if (box_->TakeScrollRequest()) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }

 private:
  widgets::MultilineScrollable* box_;
};

// Objects stacked from the top at their minimum heights, spaced by padding.
class VBoxLayout final : public widgets::ObjectLayout {
 public:
  void Layout(std::span<const ObjectPtr> objects, Size size) override {
    const float p = widgets::CurrentTheme().Size("padding");
    float y = 0;
    for (const auto& o : objects) {
      if (!o->Visible()) continue;
      float h = o->MinSize().Height;
      o->Move({0, y});
      o->Resize({size.Width, h});
      y += h + p;
    }
  }
  Size MinSize(std::span<const ObjectPtr> objects) const override {
    const float p = widgets::CurrentTheme().Size("padding");
    Size min;
    int n = 0;
    for (const auto& o : objects) {
      if (!o->Visible()) continue;
      Size m = o->MinSize();
      if (n++) min.Height += p;
      min.Height += m.Height;
      min.Width = std::max(min.Width, m.Width);
    }
    return min;
  }
};

void measureTree(const ObjectPtr& o) {
  if (!o) return;
  if (auto* s = dynamic_cast<widgets::Split*>(o.get())) {
    measureTree(s->Leading);
    measureTree(s->Trailing);
  } else if (auto* c = dynamic_cast<widgets::Container*>(o.get())) {
    for (const auto& child : c->objects) measureTree(child);
  } else if (auto* d = dynamic_cast<Drawable*>(o.get())) {
    d->Measure();
  }
}

void drawDivider(widgets::Split& s, ImVec2 origin) {
  widgets::Divider& d = s.divider;
  ImVec2 at{origin.x + d.rect.pos.X, origin.y + d.rect.pos.Y};
  ImVec2 sz{std::max(1.f, d.rect.size.Width), std::max(1.f, d.rect.size.Height)};
  ImGui::SetCursorScreenPos(at);
  ImGui::PushID(&d);
  ImGui::InvisibleButton("divider", sz);
  bool hovered = ImGui::IsItemHovered();
  if (hovered != d.hovered) hovered ? d.MouseIn() : d.MouseOut();
  if (ImGui::IsItemActive()) {
    ImVec2 m = ImGui::GetIO().MousePos, delta = ImGui::GetIO().MouseDelta;
    if (delta.x != 0 || delta.y != 0 || !d.startDragOff) {
      d.Dragged({m.x - at.x, m.y - at.y}, {delta.x, delta.y});
    }
  }
  if (ImGui::IsItemDeactivated()) d.DragEnd();
  if (hovered || ImGui::IsItemActive()) {
    ImGui::SetMouseCursor(d.GetCursor() == widgets::Cursor::HResize ? ImGuiMouseCursor_ResizeEW
                                                                    : ImGuiMouseCursor_ResizeNS);
  }
  ImGui::PopID();
  // Invisible against the window until the pointer is over it.
  auto* dl = ImGui::GetWindowDrawList();
  ImU32 bg = d.hovered ? ImGui::GetColorU32(ImGuiCol_ButtonHovered)
                       : ImGui::GetColorU32(ImGuiCol_WindowBg);
  dl->AddRectFilled(at, {at.x + d.rect.size.Width, at.y + d.rect.size.Height}, bg);
  widgets::Rect g = d.Grip(d.rect.size);
  ImVec2 g0{at.x + g.pos.X, at.y + g.pos.Y};
  dl->AddRectFilled(g0, {g0.x + g.size.Width, g0.y + g.size.Height},
                    ImGui::GetColorU32(ImGuiCol_Text));
}

void drawTree(const ObjectPtr& o, ImVec2 origin) {
  if (!o || !o->Visible()) return;
  ImVec2 at{origin.x + o->pos.X, origin.y + o->pos.Y};
  if (auto* s = dynamic_cast<widgets::Split*>(o.get())) {
    drawTree(s->Leading, at);
    drawTree(s->Trailing, at);
    drawDivider(*s, at);
  } else if (auto* c = dynamic_cast<widgets::Container*>(o.get())) {
    for (const auto& child : c->objects) drawTree(child, at);
  } else if (auto* d = dynamic_cast<Drawable*>(o.get())) {
    d->Draw(at);
  }
}

// Calls into GLFW from other threads only while the window lives.
struct Waker {
  std::mutex mu;
  bool alive = false;
  void Wake() {
    std::lock_guard lock(mu);
    if (alive) glfwPostEmptyEvent();
  }
};

#if defined(__SANITIZE_ADDRESS__)
// Keeps the OpenGL driver's modules loaded past glfwTerminate, so that the
// leak checker at exit can name the module of what the driver leaves behind
// (its suppressions match module names; an unloaded module has none).
void pinDriverModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string_view::npos ||
            name.find("libLLVM") != std::string_view::npos ||
            name.find("libGLX_mesa") != std::string_view::npos) {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
#else
void pinDriverModules() {}
#endif

void glfwError(int code, const char* text) { log::Debug().Msgf("GLFW error %d: %s", code, text); }

}  // namespace

bool OpenDisplay() {
  glfwSetErrorCallback(glfwError);
  return glfwInit() == GLFW_TRUE;
}

class OmnixWindow::Impl {
 public:
  // ---- set up by Init ----
  std::shared_ptr<helpers::Channel<std::string>> logCh;
  connections::Connections* conns = nullptr;
  std::string version;

  widgets::MainThread main;
  std::shared_ptr<Waker> waker = std::make_shared<Waker>();
  GLFWwindow* win = nullptr;

  mutable std::shared_mutex visibleMux;
  bool visible = false;

  // ---- widgets (GUI thread) ----
  std::shared_ptr<Label> timeWidget, versionWidget, memoryWidget, portWidget, routinesWidget;
  std::shared_ptr<TableView> filesTable, connectionsTable;
  std::unique_ptr<widgets::MultilineScrollable> logBox, jobBox;
  std::shared_ptr<widgets::Split> outerSplit;
  ObjectPtr root;
  bool askQuit = false;
  bool quit = false;
  std::atomic<bool> quitRequested{false};

  // ---- updaters ----
  std::mutex doneMu;
  std::condition_variable doneCv;
  bool done = false;
  std::vector<std::thread> threads;

  // The log-and-jobs updater's buffers, filled by its two channel readers.
  std::mutex bufMu;
  std::condition_variable bufCv;
  std::string logBuf, jobBuf;
  bool channelClosed = false;

  // Waits for the time; true when the window has stopped meanwhile.
  bool waitDone(std::chrono::milliseconds d) {
    std::unique_lock lock(doneMu);
    return doneCv.wait_for(lock, d, [&] { return done; });
  }

  bool IsVisible() const {
    std::shared_lock lock(visibleMux);
    return visible;
  }
  void setVisible(bool v) {
    std::unique_lock lock(visibleMux);
    visible = v;
  }

  // ---- status bar ----
  ObjectPtr statusBarWidget() {
    timeWidget = std::make_shared<Label>("");
    versionWidget = std::make_shared<Label>("");
    memoryWidget = std::make_shared<Label>("");
    portWidget = std::make_shared<Label>("");
    routinesWidget = std::make_shared<Label>("");
    updateStatusBar();
    std::vector<ObjectPtr> row{
        timeWidget,    std::make_shared<Line>(true), versionWidget, std::make_shared<Line>(true),
        memoryWidget,  std::make_shared<Line>(true), portWidget,    std::make_shared<Line>(true),
        routinesWidget};
    auto rowBox =
        std::make_shared<widgets::Container>(std::make_unique<StatusBarLayout>(), std::move(row));
    std::vector<ObjectPtr> box{std::make_shared<Line>(false), rowBox};
    return std::make_shared<widgets::Container>(std::make_unique<VBoxLayout>(), std::move(box));
  }

  // Fills all five labels; queued, not waited for.
  void updateStatusBar() {
    std::string clock = ClockText(std::chrono::system_clock::now());
    std::string memory = MemoryText(MemoryBytes());
    std::string tasks = TaskCountText(TaskCount());
    std::string port = PortText(conns ? conns->Port() : 0);
    std::string ver = VersionText(version);
    main.Post([this, clock, memory, tasks, port, ver] {
      timeWidget->text = clock;
      memoryWidget->text = memory;
      routinesWidget->text = tasks;
      portWidget->text = port;
      versionWidget->text = ver;
    });
  }

  // ---- content ----
  ObjectPtr tableWidget(const char* heading, std::shared_ptr<TableView> table) {
    auto head = widgets::NewPadded(std::make_shared<Label>(heading), 0, -6, 0, -6);
    return widgets::NewOnResizeBorder(head, nullptr, nullptr, nullptr, nullptr, {table});
  }

  ObjectPtr boxWidget(const char* heading, widgets::MultilineScrollable* box, float top,
                      float bottom) {
    auto card = widgets::NewPadded(std::make_shared<LinesView>(box), top, 0, bottom, 0);
    return widgets::NewOnResizeBorder(std::make_shared<Label>(heading), nullptr, nullptr, nullptr,
                                      nullptr, {card});
  }

  void makeUI() {
    auto status = statusBarWidget();
    filesTable = std::make_shared<TableView>(kEventColumns.data(), kEventColumns.size());
    connectionsTable =
        std::make_shared<TableView>(kConnectionColumns.data(), kConnectionColumns.size());
    logBox = std::make_unique<widgets::MultilineScrollable>(kBoxLines, true, &main);
    jobBox = std::make_unique<widgets::MultilineScrollable>(kBoxLines, true, &main);

    auto upper = std::make_shared<widgets::Split>(
        true, widgets::NewPadded(tableWidget("Events", filesTable), 0, 4, 8, 0),
        widgets::NewPadded(tableWidget("Connections", connectionsTable), 0, 0, 8, 4), 0.5);
    auto lower = std::make_shared<widgets::Split>(false, boxWidget("Log", logBox.get(), 0, 4),
                                                  boxWidget("Jobs", jobBox.get(), 4, 8), 0.5);
    outerSplit = std::make_shared<widgets::Split>(false, upper, lower, kTablesShare);
    auto padded = widgets::NewPadded(outerSplit, 0, 10, 0, 10);
    root = widgets::NewOnResizeBorder(nullptr, status, nullptr, nullptr, [](Size) {}, {padded});
  }

  // ---- quitting ----
  void doQuit() {
    hideNow();
    quit = true;
  }
  void quitHandler() {
    if (events::Events().GetEventCount() > 0) {
      askQuit = true;
      return;
    }
    doQuit();
  }
  void hideNow() {
    if (win) glfwHideWindow(win);
    setVisible(false);
  }

  void frame() {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImVec2 display = ImGui::GetIO().DisplaySize;
    measureTree(root);
    root->Resize({display.x, display.y});

    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(display);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##content", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);
    drawTree(root, {0, 0});

    if (askQuit) {
      ImGui::OpenPopup(kTitle);
      askQuit = false;
    }
    ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    if (ImGui::BeginPopupModal(kTitle, nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
      ImGui::TextUnformatted(kQuitQuestion);
      if (ImGui::Button("Yes", {80, 0})) {
        ImGui::CloseCurrentPopup();
        doQuit();
      }
      ImGui::SameLine();
      if (ImGui::Button("No", {80, 0})) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    ImGui::End();

    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(win, &w, &h);
    glViewport(0, 0, w, h);
    ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(win);
  }

  void applyTheme() {
    auto theme = std::make_shared<OmnixTheme>();
    widgets::SetCurrentTheme(theme);
    ImGui::StyleColorsLight();
    ImGuiStyle& st = ImGui::GetStyle();
    Color bg;
    if (theme->Color("background", Variant::Light, bg)) {
      st.Colors[ImGuiCol_WindowBg] = rgba(bg);
      st.Colors[ImGuiCol_PopupBg] = rgba(bg);
    }
    st.ScrollbarSize = theme->Size("scrollBar");
    st.ScrollbarRounding = theme->Size("scrollBarRadius");
    st.FrameBorderSize = theme->Size("inputBorder");
    st.FrameRounding = theme->Size("inputRadius");
    st.ItemSpacing = {theme->Size("innerPadding"), theme->Size("lineSpacing")};
    st.CellPadding = {theme->Size("innerPadding"), 1};
    st.ChildRounding = theme->Size("selectionRadius");
    // Text size in points at 96 dpi.
    const float px = theme->Size("text") * 4 / 3;
    ImGuiIO& io = ImGui::GetIO();
    const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::error_code ec;
    if (std::filesystem::exists(sans, ec)) {
      io.Fonts->AddFontFromFileTTF(sans, px);
    } else {
      io.Fonts->AddFontDefault();
    }
  }

  // ---- updaters ----
  void runUpdaterEventsAndConnections() {
    if (waitDone(std::chrono::seconds(1))) return;
    for (int64_t k = 1;; ++k) {
      if (waitDone(std::chrono::milliseconds(500))) return;
      TickWork work = TickAction(k, IsVisible());
      std::optional<std::vector<std::vector<std::string>>> files, connRows;
      std::optional<std::array<std::string, 2>> figures;
      if (work == TickWork::Events) {
        files.emplace();
        for (const auto& f : events::Events().GetFiles()) {
          auto cells = EventCells(f);
          files->emplace_back(cells.begin(), cells.end());
        }
      } else if (work == TickWork::Connections && conns) {
        connRows.emplace();
        for (const auto& c : conns->GetConnections()) {
          auto cells = ConnectionCells(c);
          connRows->emplace_back(cells.begin(), cells.end());
        }
      } else if (work == TickWork::Memory) {
        figures = std::array<std::string, 2>{MemoryText(MemoryBytes()), TaskCountText(TaskCount())};
      }
      std::string clock = ClockText(std::chrono::system_clock::now());
      main.RunAndWait([&] {
        if (files) filesTable->rows = std::move(*files);
        if (connRows) connectionsTable->rows = std::move(*connRows);
        if (figures) {
          memoryWidget->text = (*figures)[0];
          routinesWidget->text = (*figures)[1];
        }
        timeWidget->text = clock;
      });
    }
  }

  void addToLogBox(std::string& buf) {
    if (buf.empty()) return;
    std::string text;
    text.swap(buf);
    std::erase(text, '\0');
    logBox->AddLine(text);
  }
  void addToJobBox(std::string& buf) {
    if (buf.empty()) return;
    std::string text;
    text.swap(buf);
    jobBox->AddLine(text);
  }

  void endChannels() {
    {
      std::lock_guard lock(bufMu);
      channelClosed = true;
    }
    bufCv.notify_all();
  }

  void runUpdaterLogAndJobs() {
    if (waitDone(std::chrono::seconds(1))) return;
    auto jobCh = conns ? conns->GetJobInfoChannel() : nullptr;
    // The channels are read as they fill, so that a burst between two ticks
    // finds room; the tick below hands what was read to the boxes.
    std::thread logReader, jobReader;
    if (logCh) {
      logReader = std::thread([this] {
        while (auto text = logCh->Receive()) {
          if (auto line = LogLine(*text)) {
            std::lock_guard lock(bufMu);
            logBuf += *line;
          }
        }
        endChannels();
      });
    }
    if (jobCh) {
      jobReader = std::thread([this, jobCh] {
        while (auto j = jobCh->Receive()) {
          std::string line = JobLine(*j);
          std::lock_guard lock(bufMu);
          jobBuf += line;
        }
        endChannels();
      });
    }
    for (;;) {
      if (waitDone(std::chrono::milliseconds(100))) break;
      std::string logs, jobs;
      {
        std::lock_guard lock(bufMu);
        if (channelClosed) break;
        logs.swap(logBuf);
        jobs.swap(jobBuf);
      }
      addToLogBox(logs);
      addToJobBox(jobs);
    }
    // The readers end when the program closes the channels at shutdown.
    if (logReader.joinable()) logReader.join();
    if (jobReader.joinable()) jobReader.join();
  }
};

OmnixWindow::OmnixWindow() : impl_(std::make_unique<Impl>()) {}

OmnixWindow::~OmnixWindow() { Join(); }

errors::Error OmnixWindow::Init(std::shared_ptr<helpers::Channel<std::string>> logCh,
                                connections::Connections* conns, std::string version) {
  try {
    impl_->logCh = std::move(logCh);
    impl_->conns = conns;
    impl_->version = std::move(version);
  } catch (const std::exception& e) {
    log::Error().Msgf("Panic recover in mw.Init:\n%s", e.what());
  }
  return {};
}

void OmnixWindow::RunGUI(std::shared_ptr<helpers::Channel<int>> signals) {
  Impl& m = *impl_;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  m.win = glfwCreateWindow(kWindowWidth, kWindowHeight, kTitle, nullptr, nullptr);
  if (!m.win) {
    log::Error().Msg("error starting GUI: no window");
    glfwTerminate();
    // Without a window the program waits for a termination signal alone.
    if (signals) signals->Receive();
    return;
  }
  glfwMakeContextCurrent(m.win);
  glfwSwapInterval(0);
  glfwSetWindowUserPointer(m.win, &m);
  // There is no tray here to bring a hidden window back, so the close button
  // quits (asking first while events are open) instead of hiding.
  glfwSetWindowCloseCallback(m.win, [](GLFWwindow* w) {
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    static_cast<Impl*>(glfwGetWindowUserPointer(w))->quitHandler();
  });

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  m.applyTheme();
  ImGui_ImplGlfw_InitForOpenGL(m.win, true);
  ImGui_ImplOpenGL2_Init();

  {
    std::lock_guard lock(m.waker->mu);
    m.waker->alive = true;
  }
  m.main.SetWake([w = m.waker] { w->Wake(); });
  m.main.Drain();  // marks this thread as the GUI thread
  m.makeUI();
  m.setVisible(true);

  m.threads.emplace_back([&m] { m.runUpdaterEventsAndConnections(); });
  m.threads.emplace_back([&m] { m.runUpdaterLogAndJobs(); });
  std::thread signalTask;
  if (signals) {
    signalTask = std::thread([&m, signals] {
      if (signals->Receive()) {
        m.quitRequested = true;
        m.waker->Wake();
      }
    });
  }

  while (!m.quit && !m.quitRequested) {
    m.main.Drain();
    m.frame();
    glfwWaitEventsTimeout(0.25);
  }

  // Ends the updaters' waits; work they still hand over is dropped.
  {
    std::lock_guard lock(m.doneMu);
    m.done = true;
  }
  m.doneCv.notify_all();
  m.main.Stop();
  if (signals) signals->Close();
  if (signalTask.joinable()) signalTask.join();
  {
    std::lock_guard lock(m.waker->mu);
    m.waker->alive = false;
  }
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  pinDriverModules();
  glfwDestroyWindow(m.win);
  m.win = nullptr;
  glfwTerminate();
  m.setVisible(false);
}

void OmnixWindow::Join() {
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
}

void OmnixWindow::HideMainWindow() {
  impl_->main.Post([m = impl_.get()] { m->hideNow(); });
}

void OmnixWindow::ShowMainWindow() {
  impl_->main.Post([m = impl_.get()] {
    if (m->win) glfwShowWindow(m->win);
    m->setVisible(true);
  });
}

bool OmnixWindow::IsVisible() const { return impl_->IsVisible(); }

}  // namespace omnix::gui
