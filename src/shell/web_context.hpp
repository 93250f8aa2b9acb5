#pragma once
// The web context the window's page runs in.

#include <webkit2/webkit2.h>

#include "shell/gobject_ref.hpp"

namespace quorvanta::shell {

// The page's memory bound: WebKit's own memory-pressure handler in the page's
// process releases caches, drawing memory and collected script objects once
// the process uses more than a share of it (conservative, then strict).
struct PageMemoryBound {
  unsigned limit_mb = 0;
  double conservative_share = 0;
  double strict_share = 0;
  unsigned poll_seconds = 0;
};

// What the page holds after a long history has been read and drawn stays
// under this bound: about 130 MB before WebKit starts giving memory back,
// 200 MB before it gives back all it can.
inline constexpr PageMemoryBound kPageMemoryBound{400, 0.33, 0.5, 10};

// WebKit's data and cache directories of this program made their owner's
// alone again: 0700, and 0600 for every file WebKit wrote into them during a
// run (it creates them with the usual modes). The web context does it as it
// is made; the end of a run does it once more.
void keep_web_data_private();

// A web context whose page processes keep to `bound`, its website data in
// directories that are their owner's alone.
GObjectRef<WebKitWebContext> create_web_context(const PageMemoryBound& bound = kPageMemoryBound);

}  // namespace quorvanta::shell
