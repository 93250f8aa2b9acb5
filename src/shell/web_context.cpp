#include "shell/web_context.hpp"

namespace quorvanta::shell {

GObjectRef<WebKitWebContext> create_web_context(const PageMemoryBound& bound) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, bound.limit_mb);
  // The strict share first: the conservative one must stay below it.
  webkit_memory_pressure_settings_set_strict_threshold(settings, bound.strict_share);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, bound.conservative_share);
  webkit_memory_pressure_settings_set_poll_interval(settings, bound.poll_seconds);
  auto* context = g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr);
  webkit_memory_pressure_settings_free(settings);
  return adopt_ref(WEBKIT_WEB_CONTEXT(context));
}

}  // namespace quorvanta::shell
