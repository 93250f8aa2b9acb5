// Commands through which the page keeps the commit composer's drafts beyond
// its window process (app_events/kept_drafts.hpp).

#include <cstdio>

#include "app_events/app_handle.hpp"
#include "commands/areas.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {

void register_composer_draft_commands(CommandRegistry& registry) {
  registry.add("kept_composer_drafts", [](app_events::AppHandle& app) -> Answer {
    const app_events::KeptDrafts* drafts = app.kept_drafts();
    // A missing store and a store with nothing kept both end as an empty optional, so the page
    // gets null in either case and no error.
    const auto kept = drafts == nullptr ? std::nullopt : drafts->kept();
    return kept ? Json(*kept) : Json(nullptr);
  });

  registry.add(
      "keep_composer_drafts",
      [](app_events::AppHandle& app, std::string snapshot) -> Answer {
        app_events::KeptDrafts* drafts = app.kept_drafts();
        if (drafts == nullptr) return Json(false);
        // A failed write is not an error answer: the reason goes to stderr and the page gets
        // false, the same as when there is no store at all. Only true means that the snapshot was
        // kept.
        if (auto kept = drafts->keep(snapshot); !kept) {
          std::fprintf(stderr, "the composer's drafts are not kept beyond this window's process: %s\n",
                       kept.error().c_str());
          return Json(false);
        }
        return Json(true);
      },
      "snapshot");
}

}  // namespace quorvanta::commands
