#include "shell/web_context.hpp"

#include <cstdio>
#include <filesystem>

#include "support/private_tree.hpp"

namespace quorvanta::shell {
namespace {

// WebKit's own places for this program (its data and its caches), made (or
// repaired to be) its owner's alone before WebKit writes there: local storage
// holds what the page keeps between runs.
std::filesystem::path private_web_directory(const char* base) {
  const char* program = g_get_prgname();
  std::filesystem::path directory = std::filesystem::path(base) / (program ? program : "quorvanta");
  if (auto made = support::files::make_private_tree(directory); !made) {
    std::fprintf(stderr, "could not make the web data directory private: %s\n", made.error().c_str());
  }
  return directory;
}

}  // namespace

void keep_web_data_private() {
  (void)private_web_directory(g_get_user_data_dir());
  (void)private_web_directory(g_get_user_cache_dir());
}

namespace {

GObjectRef<WebKitWebsiteDataManager> private_data_manager() {
  const auto data = private_web_directory(g_get_user_data_dir());
  const auto cache = private_web_directory(g_get_user_cache_dir());
  auto* manager = g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                               data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  return adopt_ref(WEBKIT_WEBSITE_DATA_MANAGER(manager));
}

}  // namespace

GObjectRef<WebKitWebContext> create_web_context(const PageMemoryBound& bound) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, bound.limit_mb);
  // The strict share first: the conservative one must stay below it.
  webkit_memory_pressure_settings_set_strict_threshold(settings, bound.strict_share);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, bound.conservative_share);
  webkit_memory_pressure_settings_set_poll_interval(settings, bound.poll_seconds);
  const auto data_manager = private_data_manager();
  auto* context = g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings,
                               "website-data-manager", data_manager.get(), nullptr);
  webkit_memory_pressure_settings_free(settings);
  return adopt_ref(WEBKIT_WEB_CONTEXT(context));
}

}  // namespace quorvanta::shell
