#pragma once
// The command bridge: the page calls
//   window.webkit.messageHandlers.quorvanta.postMessage({name, args, token})
// and gets a promise of the answer. Names beginning "shell:" go to the
// window's own requests, every other name to the command dispatcher.
// A command that answers before the message handler returns (a synchronous
// one, or a refusal) is answered in the message's reply as
// {"quorvantaAnswer": …}. Any other call is replied to at once with
// {"quorvantaCall": n}, and its answer,
// once the pool has it, is carried to the main thread and handed to the
// page's __quorvantaReceiveAnswer(n, ok, text) as JSON text or the failure's
// message. So no reply handle and no script value of the browser is kept
// past the handler: the browser's script context for messages is released
// and replaced whenever it idles, and a value built later in a released
// context is one the browser no longer owns. Only a page of the interface's
// own origin is answered: the view's page must be the interface, and the
// message must carry the token that only the interface's top frame is given
// (as globalThis.__quorvantaBridgeToken, by a script the window adds to the
// interface's pages), so that a frame of another origin inside the page is
// refused too.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "commands/dispatcher.hpp"
#include "shell/shell_requests.hpp"

namespace quorvanta::shell {

inline constexpr char kBridgeHandlerName[] = "quorvanta";
inline constexpr char kBridgeTokenName[] = "__quorvantaBridgeToken";
// The pages the token is given to.
inline constexpr char kInterfacePages[] = "quorvanta://app/*";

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
  // Main thread only, like every message.
  std::string token_;
  // Numbers the calls answered later; main thread only.
  std::uint64_t next_call_ = 1;
};

}  // namespace quorvanta::shell
