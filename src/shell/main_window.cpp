/*
 * Builds the window with its one web view, limits where the view may navigate, and brings a page
 * back when its web process ends. The restart policy's verdict on such an end becomes a
 * PendingLoad, which a one-shot timer puts into the view; the navigation check tells the policy
 * when the user asks for the start page again. Once GTK destroys the window, on_destroy nulls the
 * widget pointers, and has_window, close, the timer and the destructor test them to learn that it
 * is gone.
 */
#include "shell/main_window.hpp"

#include <string_view>
#include <variant>

#include "app/interface_origin.hpp"
#include "app/page_restart.hpp"
#include "support/overloaded.hpp"
#include "app/window_events.hpp"
#include "shell/gobject_ref.hpp"
#include "shell/main_thread.hpp"

namespace quorvanta::shell {
namespace {

std::string no_window(std::string_view label) {
  return "no window labelled " + std::string(label);
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, WebKitWebContext* context,
                       app_events::AppHandle& app, bool controlled_by_automation)
    : app_(app) {
  // GTK holds its own reference to a top-level window until it is destroyed, so this pointer is
  // borrowed and good only until on_destroy.
  window_ = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window_, "Quorvanta");
  gtk_window_set_default_size(window_, 1280, 800);

  auto manager = adopt_ref(webkit_user_content_manager_new());
  // These properties can be set only while the view is being constructed, so they are passed here
  // and not through setters afterwards.
  auto* web_view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                "user-content-manager", manager.get(),
                                "is-controlled-by-automation", controlled_by_automation, nullptr);
  web_view_ = WEBKIT_WEB_VIEW(web_view);
  content_manager_ = manager.get();  // the web view holds it from here on
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));

  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

// The timer and the signal handlers carry this object as their data, so they must be gone before
// it is. The widgets may live on; after on_destroy the pointers are null and there is nothing left
// to disconnect.
MainWindow::~MainWindow() {
  if (pending_timer_ != 0) g_source_remove(pending_timer_);
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  if (web_view_ != nullptr) g_signal_handlers_disconnect_by_data(web_view_, this);
}

void MainWindow::open_interface(const app::WindowStart& start) {
  // Signal 0 stands for an ordinary start. Any other number, such as 11, loads the restart page
  // made for that signal.
  const std::string uri = start.restarted_after_signal == 0
                              ? std::string(app::kInterfaceStartUri)
                              : app::window_restart_page(start.restarted_after_signal);
  webkit_web_view_load_uri(web_view_, uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

void MainWindow::close() {
  // Destroying the widget runs on_destroy within this call, which nulls window_, so a second close
  // does nothing.
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool MainWindow::has_window(std::string_view label) const {
  return label == app_events::kMainWindowLabel && window_ != nullptr;
}

std::expected<void, std::string> MainWindow::show_window(std::string_view label) {
  if (!has_window(label)) return std::unexpected(no_window(label));
  // Shown, not presented: presenting would also un-minimise it.
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

std::expected<void, std::string> MainWindow::focus_window(std::string_view label) {
  if (!has_window(label)) return std::unexpected(no_window(label));
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  // The GdkWindow exists only once the window is realised; before that, only the focus inside the
  // window is set.
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_))) {
    gdk_window_focus(surface, GDK_CURRENT_TIME);
  }
  return {};
}

std::expected<void, std::string> MainWindow::request_close_window(std::string_view label) {
  if (!has_window(label)) return std::unexpected(no_window(label));
  // Closing destroys the web view through which the caller's answer travels, so it waits for an
  // idle turn and this method can return first. The task holds a bare pointer, so this object must
  // still exist when it runs.
  run_when_idle([this] { close(); });
  return {};
}

std::expected<void, std::string> MainWindow::minimize_window(std::string_view label) {
  if (!has_window(label)) return std::unexpected(no_window(label));
  gtk_window_iconify(window_);
  return {};
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  // Cleared before the event is passed on, so anything that asks has_window while handling it is
  // already told false.
  window.window_ = nullptr;
  window.web_view_ = nullptr;
  window.content_manager_ = nullptr;
  app::handle_window_event(window.app_, app_events::kMainWindowLabel, app::WindowEvent::Destroyed);
}

void MainWindow::on_web_process_terminated(WebKitWebView*,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  // Any reason other than the two tested below counts as a crash.
  app::PageEnd end = app::PageEnd::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = app::PageEnd::ExceededMemoryLimit;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) end = app::PageEnd::EndedOnRequest;
  // The repositories and everything Git holds live on this side; the page
  // reads them again as it starts, and says once that it was restarted.
  // Restarts are spaced, and a page that keeps ending is not started again
  // until the user asks.
  std::visit(support::Overloaded{
                 [&](const app::PageRestartPolicy::Restart& restart) {
                   window.load_after(restart.delay, PendingLoad{app::restart_page(end), {}});
                 },
                 [&](const app::PageRestartPolicy::Stop& stop) {
                   window.load_after(app::PageRestartPolicy::kFirstDelay,
                                     PendingLoad{app::kStoppedPageUri, app::stopped_page(end, stop.ends)});
                 }},
             window.restarts_.page_ended(app::PageRestartPolicy::Clock::now()));
}

// Whatever the page shows next is loaded from the main loop, never from the
// termination handler itself: a load started there makes WebKit launch the
// next web process while it is still taking the last one down.
void MainWindow::load_after(std::chrono::milliseconds delay, PendingLoad load) {
  // One load at most is pending. The older timer is removed first; otherwise it would fire at its
  // own time and show the newer load too early.
  if (pending_timer_ != 0) g_source_remove(pending_timer_);
  pending_ = std::move(load);
  pending_timer_ = g_timeout_add(static_cast<guint>(delay.count()), on_pending_timer, this);
}

gboolean MainWindow::on_pending_timer(gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  // The source ends when this function returns, so its id is forgotten first. With a stale id,
  // load_after or the destructor would try to remove a source that no longer exists.
  window.pending_timer_ = 0;
  // The window can be destroyed while the timer is still waiting, which leaves no view to load
  // into.
  if (window.web_view_ == nullptr) return G_SOURCE_REMOVE;
  // Empty html marks a load by address, as for a restart. Otherwise the text itself is shown, with
  // uri as its base address.
  if (window.pending_.html.empty()) {
    webkit_web_view_load_uri(window.web_view_, window.pending_.uri.c_str());
  } else {
    webkit_web_view_load_html(window.web_view_, window.pending_.html.c_str(), window.pending_.uri.c_str());
  }
  return G_SOURCE_REMOVE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  // Other decisions, such as those about a response, are left to WebKit's default: returning FALSE
  // means not handled here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new window is never opened; the page itself goes nowhere but the interface.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr ||
      !app::is_interface_uri(uri)) {
    // TRUE stops WebKit from applying its default after the navigation has been refused.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // "Load the view again" on the stopped page.
  auto& window = *static_cast<MainWindow*>(self);
  // Only the exact start address, asked for while restarts are stopped, reaches the policy; other
  // interface pages load without changing it. The navigation itself then goes ahead through the
  // FALSE below.
  if (window.restarts_.stopped() && std::string_view(uri) == app::kInterfaceStartUri) {
    window.restarts_.load_again();
  }
  return FALSE;
}

}  // namespace quorvanta::shell
