#pragma once
// Delivers core's events to the page: from any thread, each event is carried
// to the main thread and handed to the page's listeners of that name. Events
// sent while no page is attached are dropped.

#include <webkit2/webkit2.h>

#include "app_events/event_sink.hpp"

namespace quorvanta::shell {

class WebViewEventSink final : public app_events::EventSink {
 public:
  WebViewEventSink();
  ~WebViewEventSink() override;
  WebViewEventSink(const WebViewEventSink&) = delete;
  WebViewEventSink& operator=(const WebViewEventSink&) = delete;

  // Sends later events to this web view, which the sink does not keep alive.
  void attach(WebKitWebView* web_view);

  void emit(std::string_view event, const Json& payload) override;

 private:
  GWeakRef web_view_;
};

}  // namespace quorvanta::shell
