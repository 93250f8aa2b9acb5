#pragma once
// The command bridge: the page calls
//   window.webkit.messageHandlers.quorvanta.postMessage({name, args})
// and gets a promise of the answer. Names beginning "shell:" go to the
// window's own requests, every other name to the command dispatcher.
// Synchronous commands answer on the main thread before the call returns;
// asynchronous ones answer from the pool, carried back to the main thread.
// Only a page of the interface's own origin is answered.

#include <webkit2/webkit2.h>

#include "commands/dispatcher.hpp"
#include "shell/shell_requests.hpp"

namespace quorvanta::shell {

inline constexpr char kBridgeHandlerName[] = "quorvanta";

class CommandBridge {
 public:
  CommandBridge(commands::Dispatcher& dispatcher, ShellRequests& requests);
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // Starts answering the page shown in `web_view`, whose content manager is
  // `manager`. Both must outlive the bridge's use, which ends with the window.
  void install(WebKitUserContentManager* manager, WebKitWebView* web_view);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);

  commands::Dispatcher& dispatcher_;
  ShellRequests& requests_;
  WebKitWebView* web_view_ = nullptr;
};

}  // namespace quorvanta::shell
