/*
 * Queues each event for the main thread, where it is passed to a JavaScript function in the
 * attached web view. The view is held by a weak reference, so once it is gone a queued event does
 * nothing.
 */
#include "shell/web_view_event_sink.hpp"

#include <string>

#include "shell/gobject_ref.hpp"
#include "shell/main_thread.hpp"
#include "support/json.hpp"

namespace quorvanta::shell {
namespace {

// The page's receiver, installed by the interface's bridge module.
constexpr char kDeliverEvent[] =
    "const receive = globalThis.__quorvantaReceiveEvent;"
    "if (typeof receive === 'function') receive(name, payload);";

}  // namespace

WebViewEventSink::WebViewEventSink() { g_weak_ref_init(&web_view_, nullptr); }

WebViewEventSink::~WebViewEventSink() { g_weak_ref_clear(&web_view_); }

void WebViewEventSink::attach(WebKitWebView* web_view) { g_weak_ref_set(&web_view_, web_view); }

void WebViewEventSink::emit(std::string_view event, const Json& payload) {
  // Name and payload become strings of the task's own, since the caller's may be gone when it
  // runs. The task also uses `this`, so the sink must outlive it.
  run_on_main_thread([this, name = std::string(event),
                      payload = support::json::to_compact_text(payload)] {
    // g_weak_ref_get gives a strong reference or null, so the view cannot vanish during the call;
    // adopt_ref takes that reference over and releases it afterwards.
    auto web_view = adopt_ref(static_cast<WebKitWebView*>(g_weak_ref_get(&web_view_)));
    if (!web_view) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", name.c_str());
    // The payload goes over as JSON text, so the page's receiver gets a string, not an object.
    g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
    // The arguments variant is floating and taken by the call.
    webkit_web_view_call_async_javascript_function(web_view.get(), kDeliverEvent, -1,
                                                   g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace quorvanta::shell
