#pragma once
// The window's page after its web process ended: the diagnostics log records
// why, and the interface is loaded again into the same window from an address
// that tells the page, once, that it was restarted (the open repositories
// come back from the saved session).

#include <string>
#include <string_view>

namespace quorvanta::app {

// Why the page's process ended, as the web view reports it.
enum class PageEnd { Crashed, ExceededMemoryLimit, EndedOnRequest };

// "crashed", "exceeded_memory_limit" or "ended_on_request".
std::string_view page_end_name(PageEnd end);

// Logs the event "web_process_terminated" with the reason, and answers the
// interface's start address with "?restarted=" and the reason's name, which
// the page reads at start.
std::string restart_page(PageEnd end);

// Logs the event "window_process_restarted" with the signal that ended the
// window process before, and answers the interface's start address as
// `restart_page` does for a crashed page: the page says once that it was
// loaded again.
std::string window_restart_page(int signal);

// Logs the event "web_process_terminated" with the reason and "action=stopped",
// and answers the page the window shows instead of the interface: it says the
// view stopped after `ends` ends within a minute, and links to the interface's
// start address to load it again.
std::string stopped_page(PageEnd end, int ends);

// The address the stopped page is shown under; loading the start address
// from it is the user's request to load the view again.
inline constexpr char kStoppedPageUri[] = "quorvanta://app/?stopped";

}  // namespace quorvanta::app
