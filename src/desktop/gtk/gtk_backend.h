// The window backend for real use: GTK 3 windows with WebKitGTK 4.1 web views.
//
// Pages come from our own URI scheme (the asset protocol); a page calls commands through a
// script message handler with reply, and its promise settles with the answer; events reach
// page listeners through script evaluation, one script per page and loop turn for all the
// events waiting. A hidden window's page loads when it is first shown. Every toolkit call
// runs on the main thread
// (the one that created the backend). Only pages of our own scheme may call commands, and
// a navigation to any other address is refused.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "core/error.h"
#include "desktop/backend.h"

namespace launcher::desktop {

struct GtkOptions {
  // A script run in every page after the bridge is installed (used by tests).
  std::string extra_user_script;
  // The web inspector (for development).
  bool developer_extras = false;
  // Lets WebKitWebDriver drive the main window (for tests): its web view is created under
  // automation, and the page's console goes to standard output. Off in a normal start.
  bool automation = false;
  // The name the automation session reports; a WebDriver client asks for it as browserName.
  std::string application_name;
};

class GtkBackend : public Backend {
 public:
  // Opens the display; fails when there is none.
  static Result<std::shared_ptr<GtkBackend>> create(GtkOptions options = {});
  ~GtkBackend() override;

  Status open(BackendHost& host, const AppDescription& description) override;
  int run() override;
  void quit(int code) override;
  bool on_main_thread() const override;
  bool post(std::function<void()> fn) override;
  Status window_op(std::string_view label, WindowOp op) override;
  void deliver(Event event) override;
  std::optional<std::string> pick_folder(std::optional<std::string> start) override;

  // Runs `body` as an async function in the page of window `label` and gives its result
  // as JSON text (an awaited promise gives its value). For tests and tooling; any thread
  // but the main thread may wait on the future.
  std::future<Result<std::string>> call_page_function(std::string label, std::string body);

  struct Impl;

 private:
  explicit GtkBackend(GtkOptions options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::desktop
