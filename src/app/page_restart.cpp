/*
 * Turns the end of a web or window process into one diagnostics line and a string for the window:
 * an address to load, or a finished HTML page. Nothing here counts ends or loads anything; the
 * count for the stopped page comes in as an argument.
 */
#include "app/page_restart.hpp"

#include "app/interface_origin.hpp"
#include "app_diagnostics/app_diagnostics.hpp"

namespace quorvanta::app {

std::string_view page_end_name(PageEnd end) {
  switch (end) {
    case PageEnd::Crashed:
      return "crashed";
    case PageEnd::ExceededMemoryLimit:
      return "exceeded_memory_limit";
    case PageEnd::EndedOnRequest:
      return "ended_on_request";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer, which then
  // counts as a crash.
  return "crashed";
}

std::string restart_page(PageEnd end) {
  const std::string reason(page_end_name(end));
  app_diagnostics::log("web_process_terminated", "reason=" + reason + " action=reload");
  // The names hold only lowercase letters and underscores, so they go into the query unescaped, as
  // in "?restarted=exceeded_memory_limit".
  return std::string(kInterfaceStartUri) + "?restarted=" + reason;
}

std::string window_restart_page(int signal) {
  app_diagnostics::log("window_process_restarted", "signal=" + std::to_string(signal));
  // The signal number goes to the log only; the page is told "crashed" whatever the signal was.
  return std::string(kInterfaceStartUri) + "?restarted=" + std::string(page_end_name(PageEnd::Crashed));
}

std::string stopped_page(PageEnd end, int ends) {
  const std::string reason(page_end_name(end));
  app_diagnostics::log("web_process_terminated",
                       "reason=" + reason + " action=stopped ends=" + std::to_string(ends));
  // Styles are inline, so the page needs no other resource. Only a number and a constant are
  // inserted, so nothing needs HTML escaping.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quorvanta</title><style>"
         "body{font:14px system-ui,sans-serif;margin:0;display:grid;place-items:center;"
         "height:100vh;background:#1e1f22;color:#dfe1e5}main{max-width:32em}"
         "a{display:inline-block;margin-top:1em;padding:.4em 1em;border-radius:4px;"
         "background:#3574f0;color:#fff;text-decoration:none}</style></head><body><main>"
         "<h1>The view stopped</h1><p>The window's page ended " +
         std::to_string(ends) +
         " times within a minute, so it was not started again. Your repositories and "
         "everything Git holds are unchanged.</p><a href=\"" +
         std::string(kInterfaceStartUri) + "\">Load the view again</a></main></body></html>";
}

}  // namespace quorvanta::app
