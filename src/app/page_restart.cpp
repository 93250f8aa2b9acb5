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
  return "crashed";
}

std::string restart_page(PageEnd end) {
  const std::string reason(page_end_name(end));
  app_diagnostics::log("web_process_terminated", "reason=" + reason + " action=reload");
  return std::string(kInterfaceStartUri) + "?restarted=" + reason;
}

}  // namespace quorvanta::app
