// The event server's desktop window.
//
// Shows the open events, the client connections, the log, the jobs as they
// arrive and a status bar. It only shows: the one thing it changes is the
// end of the program's run loop (quitting, or a termination signal), after
// which the program shuts the server down.
//
// The window runs on the main thread (GLFW requires it); two updater tasks
// gather the figures and hand every widget change to the main thread.
// Without a display the program never makes one and runs headless.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/channel.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/gui/view.h"
#include "omnixserver/pkg/gui/widgets/widgets.h"
#include "omnixserver/pkg/server/connections/connections.h"

namespace omnix::gui {

// The window opens at this size, the divider between the tables and the
// boxes at this share of the height.
inline constexpr int kWindowWidth = 1000;
inline constexpr int kWindowHeight = 500;
inline constexpr double kTablesShare = 0.35;
inline constexpr const char* kTitle = "Omnix Server";
inline constexpr const char* kQuitQuestion =
    "Connections still open. Are you sure you would like to close Omnix Server?";

// Whether a display can be opened (GLFW initialises). Leaves GLFW
// initialised when it can; call on the main thread.
bool OpenDisplay();

class OmnixWindow {
 public:
  OmnixWindow();
  ~OmnixWindow();
  OmnixWindow(const OmnixWindow&) = delete;
  OmnixWindow& operator=(const OmnixWindow&) = delete;

  // Keeps the log channel (JSON log texts), the connection list and the
  // version text and makes the status bar. Never fails.
  errors::Error Init(std::shared_ptr<helpers::Channel<std::string>> logCh,
                     connections::Connections* conns, std::string version);
  // Builds the window and runs it on the calling (main) thread until the
  // user quits or a value arrives on signals. OpenDisplay must have
  // succeeded.
  void RunGUI(std::shared_ptr<helpers::Channel<int>> signals);
  // Waits for the updaters; call after the server's shutdown closed the job
  // channel and the program closed the log channel.
  void Join();

  void HideMainWindow();
  void ShowMainWindow();
  bool IsVisible() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace omnix::gui
