#include "shell/command_bridge.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app/interface_origin.hpp"
#include "shell/gobject_ref.hpp"
#include "shell/main_thread.hpp"
#include "support/json.hpp"

namespace quorvanta::shell {
namespace {

constexpr char kForeignOrigin[] = "the command bridge answers only the Quorvanta interface";
constexpr char kMalformedCall[] = "malformed command call: expected {name, args}";

// One call's reply handle. It is answered and released on the main thread;
// the pool may hold the last reference to this wrapper, never to the handle.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (reply_ == nullptr) return;
    run_on_main_thread([reply = reply_, context = context_] { release(reply, context); });
  }

  // Main thread only.
  void answer(const commands::Answer& answer) {
    if (reply_ == nullptr) return;
    if (answer) {
      const std::string text = support::json::to_compact_text(*answer);
      auto value = adopt_ref(jsc_value_new_from_json(context_, text.c_str()));
      if (value) {
        webkit_script_message_reply_return_value(reply_, value.get());
      } else {
        webkit_script_message_reply_return_error_message(reply_, "the answer is not valid JSON");
      }
    } else {
      webkit_script_message_reply_return_error_message(reply_, answer.error().c_str());
    }
    release(std::exchange(reply_, nullptr), std::exchange(context_, nullptr));
  }

 private:
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

struct Call {
  std::string name;
  Json arguments;
};

std::optional<Call> read_call(JSCValue* message) {
  GCharPtr text(jsc_value_to_json(message, 0));
  if (!text) return std::nullopt;
  auto parsed = support::json::parse_strict(text.get());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto name = parsed->find("name");
  if (name == parsed->end() || !name->is_string()) return std::nullopt;
  const auto arguments = parsed->find("args");
  if (arguments == parsed->end()) return Call{name->get<std::string>(), Json::object()};
  if (!arguments->is_object()) return std::nullopt;
  return Call{name->get<std::string>(), std::move(*arguments)};
}

}  // namespace

CommandBridge::CommandBridge(commands::Dispatcher& dispatcher, ShellRequests& requests)
    : dispatcher_(dispatcher), requests_(requests) {}

void CommandBridge::install(WebKitUserContentManager* manager, WebKitWebView* web_view) {
  web_view_ = web_view;
  g_signal_connect(manager,
                   (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto& bridge = *static_cast<CommandBridge*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

  const char* page = webkit_web_view_get_uri(bridge.web_view_);
  if (page == nullptr || !app::is_interface_uri(page)) {
    pending->answer(std::unexpected(std::string(kForeignOrigin)));
    return TRUE;
  }
  auto call = read_call(message);
  if (!call) {
    pending->answer(std::unexpected(std::string(kMalformedCall)));
    return TRUE;
  }
  auto answer_on_main_thread = [pending](commands::Answer answer) {
    run_on_main_thread([pending, answer = std::move(answer)] { pending->answer(answer); });
  };
  const bool taken =
      call->name.starts_with(kShellRequestPrefix)
          ? bridge.requests_.handle(call->name, call->arguments, answer_on_main_thread)
          : bridge.dispatcher_.dispatch(call->name, std::move(call->arguments),
                                        answer_on_main_thread);
  if (!taken) {
    pending->answer(std::unexpected(commands::Dispatcher::unknown_command_text(call->name)));
  }
  return TRUE;
}

}  // namespace quorvanta::shell
