#pragma once
// The application window labelled "main": a GTK window holding the web view
// that shows the interface. The web view goes only to the interface's own
// origin. Destroying the window runs the window-event handler, which stops
// the sessions. When the page's web process ends, the interface is loaded
// again into the same window, spaced and limited (app/page_restart_policy).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "app_events/app_handle.hpp"
#include "app/page_restart_policy.hpp"
#include "app/window_supervisor.hpp"
#include "app_events/window_control.hpp"

namespace quorvanta::shell {

class MainWindow final : public app_events::WindowControl {
 public:
  // `controlled_by_automation` marks the web view as one a WebDriver session drives.
  MainWindow(GtkApplication* application, WebKitWebContext* context, app_events::AppHandle& app,
             bool controlled_by_automation);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Null once the window is destroyed.
  [[nodiscard]] GtkWindow* window() const { return window_; }
  [[nodiscard]] WebKitWebView* web_view() const { return web_view_; }
  [[nodiscard]] WebKitUserContentManager* content_manager() const { return content_manager_; }

  // Loads the interface and shows the window; after a crashed window
  // process, the page is told it was restarted.
  void open_interface(const app::WindowStart& start);
  // Destroys the window; the application ends when no window is left.
  void close();

  // Only the window labelled "main" exists here; this program shows no splash screen.
  [[nodiscard]] bool has_window(std::string_view label) const override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> request_close_window(std::string_view label) override;
  std::expected<void, std::string> minimize_window(std::string_view label) override;

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_web_process_terminated(WebKitWebView* web_view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  // The next page to show: the interface at `uri`, or `html` shown under `uri`.
  struct PendingLoad {
    std::string uri;
    std::string html;
  };
  static gboolean on_pending_timer(gpointer self);
  void load_after(std::chrono::milliseconds delay, PendingLoad load);

  app_events::AppHandle& app_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  app::PageRestartPolicy restarts_;
  guint pending_timer_ = 0;  // a load waiting for its delay
  PendingLoad pending_;
};

}  // namespace quorvanta::shell
