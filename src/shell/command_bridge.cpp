/*
 * Takes a message from the page through its checks to one answer. on_message tests the view's
 * address, the token and the shape of the call, then hands the call to the shell requests or the
 * dispatcher together with a completion callback. A CallState shared by the handler and that
 * callback decides the way back: an answer that comes while the handler runs goes into the reply,
 * a later one reaches the page as a script call through AnswerTarget. install has to come before
 * any message, since it sets the view and the token that on_message reads.
 */
#include "shell/command_bridge.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/interface_origin.hpp"
#include "shell/gobject_ref.hpp"
#include "shell/main_thread.hpp"
#include "support/json.hpp"

namespace quorvanta::shell {
namespace {

constexpr char kForeignOrigin[] = "the command bridge answers only the Quorvanta interface";
constexpr char kMalformedCall[] = "malformed command call: expected {name, args}";

// The page's receiver of later answers, installed by the interface's bridge module.
constexpr char kDeliverAnswer[] =
    "const receive = globalThis.__quorvantaReceiveAnswer;"
    "if (typeof receive === 'function') receive(call, ok === 1, text);";

// Replies to the message with `value`, inside the message handler: the
// reply value is built in the message's own script context while the
// browser still holds it.
void reply_with(WebKitScriptMessageReply* reply, JSCValue* message, const Json& value) {
  const std::string text = support::json::to_compact_text(value);
  auto built = adopt_ref(jsc_value_new_from_json(jsc_value_get_context(message), text.c_str()));
  if (built) {
    webkit_script_message_reply_return_value(reply, built.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, "the answer is not valid JSON");
  }
}

void reply_now(WebKitScriptMessageReply* reply, JSCValue* message, const commands::Answer& answer) {
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    return;
  }
  // The wrapper keeps a result apart from a call number: a command whose result is 7 is replied to
  // with {"quorvantaAnswer":7}, while a call still waiting as number 7 gets {"quorvantaCall":7}.
  reply_with(reply, message, Json{{"quorvantaAnswer", *answer}});
}

// The web view a later answer goes to, held weakly: a closed window drops it.
class AnswerTarget {
 public:
  explicit AnswerTarget(WebKitWebView* web_view) { g_weak_ref_init(&web_view_, web_view); }
  // GLib records the address of the GWeakRef itself, so this object must stay where it was built.
  // CallState holds it through a shared_ptr, which leaves it in place.
  AnswerTarget(const AnswerTarget&) = delete;
  AnswerTarget& operator=(const AnswerTarget&) = delete;
  ~AnswerTarget() { g_weak_ref_clear(&web_view_); }

  // Main thread only.
  void deliver(std::uint64_t call, const commands::Answer& answer) {
    // g_weak_ref_get gives a strong reference or null, so the view cannot be finalised while the
    // script call is being made.
    auto web_view = adopt_ref(static_cast<WebKitWebView*>(g_weak_ref_get(&web_view_)));
    if (!web_view) return;
    // The view may have moved to another page since the call was made, so its address is tested
    // again before an answer is handed over.
    const char* page = webkit_web_view_get_uri(web_view.get());
    if (page == nullptr || !app::is_interface_uri(page)) return;
    const std::string text = answer ? support::json::to_compact_text(*answer) : answer.error();
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // Numbers and texts are what the page's arguments may be.
    g_variant_dict_insert(&arguments, "call", "d", static_cast<double>(call));
    g_variant_dict_insert(&arguments, "ok", "d", answer ? 1.0 : 0.0);
    g_variant_dict_insert(&arguments, "text", "s", text.c_str());
    // The arguments variant is floating and taken by the call.
    webkit_web_view_call_async_javascript_function(web_view.get(), kDeliverAnswer, -1,
                                                   g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

 private:
  GWeakRef web_view_;
};

// One call's answer as it travels: kept when it comes while the message
// handler still runs, delivered to the page when it comes later.
struct CallState {
  std::shared_ptr<AnswerTarget> target;
  std::uint64_t call = 0;
  // Needs no lock: on_message sets it on the main thread, and the completion callback reads it
  // only inside run_on_main_thread.
  bool handler_returned = false;
  std::optional<commands::Answer> early;
};

struct Call {
  std::string name;
  Json arguments;
};

// Copies the message out of the script context as JSON text, so the checks that follow work on
// plain data. A value that is not an object, such as [1, 2], gives nullopt, which on_message
// answers like a missing token.
std::optional<Json> read_message(JSCValue* message) {
  GCharPtr text(jsc_value_to_json(message, 0));
  if (!text) return std::nullopt;
  auto parsed = support::json::parse_strict(text.get());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// True when the message carries the page's token, which only the
// interface's top frame is given: a frame of another origin cannot read it.
bool carries_token(const Json& message, const std::string& token) {
  const auto found = message.find("token");
  if (found == message.end() || !found->is_string()) return false;
  const auto& text = found->get_ref<const std::string&>();
  if (text.size() != token.size()) return false;
  // Gathers the differences of all bytes instead of stopping at the first, so the time taken does
  // not tell how many leading bytes matched. The size check above keeps both indexes in range.
  unsigned char difference = 0;
  for (std::size_t index = 0; index < token.size(); ++index) {
    difference |= static_cast<unsigned char>(text[index] ^ token[index]);
  }
  return difference == 0;
}

// A missing "args" counts as no arguments: {"name": "a"} becomes a call with an empty object. An
// "args" that is present but not an object, such as null or [1], makes the call malformed.
std::optional<Call> read_call(const std::optional<Json>& parsed) {
  if (!parsed) return std::nullopt;
  const auto name = parsed->find("name");
  if (name == parsed->end() || !name->is_string()) return std::nullopt;
  const auto arguments = parsed->find("args");
  if (arguments == parsed->end()) return Call{name->get<std::string>(), Json::object()};
  if (!arguments->is_object()) return std::nullopt;
  return Call{name->get<std::string>(), std::move(*arguments)};
}

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from the bytes already filled.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      // Without a token no call could ever be answered.
      g_error("no random bytes for the command bridge's token: %s", g_strerror(errno));
    }
  }
  // Two hex digits a byte make 64 characters, with byte 10 written as "0a". They hold no quote or
  // backslash, so install can put the token inside a quoted script literal as it is.
  std::string token;
  for (const unsigned char byte : bytes) token += fmt::format("{:02x}", byte);
  return token;
}

}  // namespace

CommandBridge::CommandBridge(commands::Dispatcher& dispatcher, ShellRequests& requests)
    : dispatcher_(dispatcher), requests_(requests) {}

void CommandBridge::install(WebKitUserContentManager* manager, WebKitWebView* web_view) {
  web_view_ = web_view;
  token_ = random_token();
  // Doubled braces are fmt's escape for single ones. The property can be neither written nor
  // redefined, so a later script in the page cannot replace the token.
  const std::string source = fmt::format(
      "Object.defineProperty(globalThis, '{}', {{value: '{}', writable: false, configurable: false}});",
      kBridgeTokenName, token_);
  const char* const interface_pages[] = {kInterfacePages, nullptr};
  // Injection at document start puts the token in place before the page's own scripts run.
  auto script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, interface_pages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // Connected before the handler name is registered, so no message can arrive while nothing
  // listens.
  g_signal_connect(manager,
                   (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
}

// Each return path sends one reply first, and TRUE tells WebKit that the message was handled.
gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto& bridge = *static_cast<CommandBridge*>(self);
  const char* page = webkit_web_view_get_uri(bridge.web_view_);
  if (page == nullptr || !app::is_interface_uri(page)) {
    reply_now(reply, message, std::unexpected(std::string(kForeignOrigin)));
    return TRUE;
  }
  const auto parsed = read_message(message);
  if (!parsed || !carries_token(*parsed, bridge.token_)) {
    reply_now(reply, message, std::unexpected(std::string(kForeignOrigin)));
    return TRUE;
  }
  auto call = read_call(parsed);
  if (!call) {
    reply_now(reply, message, std::unexpected(std::string(kMalformedCall)));
    return TRUE;
  }
  auto state = std::make_shared<CallState>();
  state->target = std::make_shared<AnswerTarget>(bridge.web_view_);
  // Every call that passes the checks uses up a number, even one answered at once, so the numbers
  // the page sees can have gaps.
  state->call = bridge.next_call_++;
  // Called on the event loop's thread, this runs its task at once, finds the flag unset and stores
  // the answer in early. From a worker thread the task is queued, so it normally runs after the
  // handler is done and delivers to the page. It holds the state and not the bridge, so a late
  // answer does not touch the bridge.
  auto complete = [state](commands::Answer answer) {
    run_on_main_thread([state, answer = std::move(answer)]() mutable {
      if (!state->handler_returned) {
        state->early = std::move(answer);
      } else {
        state->target->deliver(state->call, answer);
      }
    });
  };
  // The prefix alone picks the receiver. Only the arguments are moved, because the name is still
  // needed for the unknown-command text.
  const bool taken =
      call->name.starts_with(kShellRequestPrefix)
          ? bridge.requests_.handle(call->name, call->arguments, complete)
          : bridge.dispatcher_.dispatch(call->name, std::move(call->arguments), complete);
  // Set before the reply is chosen, with both steps in one turn on the main thread, so no answer
  // falls in between: it is already in early, or it will be delivered after the page has been sent
  // its call number.
  state->handler_returned = true;
  if (!taken) {
    reply_now(reply, message,
              std::unexpected(commands::Dispatcher::unknown_command_text(call->name)));
  } else if (state->early) {
    reply_now(reply, message, *state->early);
  } else {
    reply_with(reply, message, Json{{"quorvantaCall", state->call}});
  }
  return TRUE;
}

}  // namespace quorvanta::shell
