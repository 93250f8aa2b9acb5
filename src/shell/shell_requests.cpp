/*
 * Turns the page's named requests into dialogs, menu events or the end of the application, and
 * passes names it does not know to the updater. Dialog requests run in two stages: a decoder
 * builds a typed options struct from the JSON arguments, or an error text, then show_decoded
 * either opens the dialog or refuses with that text. The Completion is moved along the path taken,
 * so one place ends up answering it.
 */
#include "shell/shell_requests.hpp"

#include <array>
#include <utility>

#include "app/menu_events.hpp"
#include "commands/argument_decoding.hpp"
#include "shell/native_dialogs.hpp"
#include "shell/request_arguments.hpp"
#include "shell/updater_service.hpp"

namespace quorvanta::shell {
namespace {

// An optional argument that must be one of a few words.
template <typename T, std::size_t N>
std::expected<T, std::string> choice(std::string_view request, const Json& arguments,
                                     std::string_view key,
                                     const std::array<std::pair<std::string_view, T>, N>& words) {
  // Two layers: the outer value fails when the argument cannot be decoded, the inner one is empty
  // when no word was given.
  auto word = argument<std::optional<std::string>>(request, arguments, key);
  if (!word) return std::unexpected(word.error());
  // A missing word takes the table's first entry, so the order of a table decides its default.
  if (!*word) return words.front().second;
  for (const auto& [name, value] : words) {
    if (name == **word) return value;
  }
  // An unknown word is refused with the table's names: "fatal" for kMessageKinds gives "expected
  // one of info, warning, error". The comparison is exact, so "Info" is refused too.
  std::string expected;
  for (const auto& [name, value] : words) expected += (expected.empty() ? "" : ", ") + std::string(name);
  return std::unexpected(commands::detail::rejection_text(
      request, key, {commands::arguments::Failure::Invalid, "expected one of " + expected}));
}

// "info" has to stay first, as a request without `kind` gets the first entry.
constexpr std::array<std::pair<std::string_view, GtkMessageType>, 3> kMessageKinds = {{
    {"info", GTK_MESSAGE_INFO},
    {"warning", GTK_MESSAGE_WARNING},
    {"error", GTK_MESSAGE_ERROR},
}};

// A request without `buttons` gets the first entry, a single OK button.
constexpr std::array<std::pair<std::string_view, GtkButtonsType>, 3> kMessageButtons = {{
    {"ok", GTK_BUTTONS_OK},
    {"okCancel", GTK_BUTTONS_OK_CANCEL},
    {"yesNo", GTK_BUTTONS_YES_NO},
}};

// Decodes the arguments in turn and stops at the first that fails, so the page sees one error at a
// time. With {"multiple": true} the result is a file picker with the default title whose answer is
// a list.
std::expected<OpenDialogOptions, std::string> open_dialog_options(std::string_view request,
                                                                const Json& arguments) {
  auto directory = argument<std::optional<bool>>(request, arguments, "directory");
  if (!directory) return std::unexpected(directory.error());
  auto multiple = argument<std::optional<bool>>(request, arguments, "multiple");
  if (!multiple) return std::unexpected(multiple.error());
  auto title = argument<std::optional<std::string>>(request, arguments, "title");
  if (!title) return std::unexpected(title.error());
  // The values follow the order of the struct's members; the two bools could be swapped without a
  // compile error.
  return OpenDialogOptions{directory->value_or(false), multiple->value_or(false),
                           std::move(*title)};
}

std::expected<SaveDialogOptions, std::string> save_dialog_options(std::string_view request,
                                                                const Json& arguments) {
  auto title = argument<std::optional<std::string>>(request, arguments, "title");
  if (!title) return std::unexpected(title.error());
  auto default_name = argument<std::optional<std::string>>(request, arguments, "defaultName");
  if (!default_name) return std::unexpected(default_name.error());
  return SaveDialogOptions{std::move(*title), std::move(*default_name)};
}

std::expected<MessageDialogOptions, std::string> message_dialog_options(std::string_view request,
                                                                      const Json& arguments) {
  // Decoded as a plain string, not an optional one, so a request without a message is refused
  // before a box is shown.
  auto message = argument<std::string>(request, arguments, "message");
  if (!message) return std::unexpected(message.error());
  auto title = argument<std::optional<std::string>>(request, arguments, "title");
  if (!title) return std::unexpected(title.error());
  auto kind = choice(request, arguments, "kind", kMessageKinds);
  if (!kind) return std::unexpected(kind.error());
  auto buttons = choice(request, arguments, "buttons", kMessageButtons);
  if (!buttons) return std::unexpected(buttons.error());
  return MessageDialogOptions{std::move(*message), std::move(*title), *kind, *buttons};
}

// Shows the dialog when its options decoded, and refuses the request otherwise.
template <typename Options, typename Show>
void show_decoded(std::expected<Options, std::string> options, GtkWindow* parent, Show show,
                  Completion done) {
  if (!options) {
    done(std::unexpected(std::move(options.error())));
    return;
  }
  // `options` lives until this function returns, while `done` may be called much later, so `show`
  // has to take what it needs from the options before it returns.
  show(parent, *options, std::move(done));
}

}  // namespace

// The window comes through a function, asked anew for each dialog, because it can be destroyed
// while this object lives on. `app` and `updater` are kept as references and must outlive it.
ShellRequests::ShellRequests(std::function<GtkWindow*()> main_window,
                             std::function<void(Ending)> end, app_events::AppHandle& app,
                             UpdaterService& updater)
    : main_window_(std::move(main_window)), end_(std::move(end)), app_(app), updater_(updater) {}

// True means the name was recognised, not that the request succeeded: refused arguments also
// return true, and their error goes through `done`.
bool ShellRequests::handle(std::string_view name, const Json& arguments, Completion done) {
  if (name == "shell:open_dialog") {
    show_decoded(open_dialog_options(name, arguments), main_window_(), show_open_dialog,
                 std::move(done));
  } else if (name == "shell:save_dialog") {
    show_decoded(save_dialog_options(name, arguments), main_window_(), show_save_dialog,
                 std::move(done));
  } else if (name == "shell:message") {
    show_decoded(message_dialog_options(name, arguments), main_window_(), show_message_dialog,
                 std::move(done));
  } else if (name == "shell:exit" || name == "shell:relaunch") {
    // The page is answered first, because end_ closes the application.
    done(Json(nullptr));
    end_(name == "shell:exit" ? Ending::Exit : Ending::Relaunch);
  } else if (name == "shell:menu") {
    // The interface's own menu: its items go through the menu-event handler.
    auto identifier = argument<std::string>(name, arguments, "identifier");
    if (!identifier) {
      done(std::unexpected(identifier.error()));
    } else {
      // The null answer tells the page that the identifier was handed over; whether a menu item
      // has it is not checked here.
      app::handle_menu_event(app_, *identifier);
      done(Json(nullptr));
    }
  } else {
    // The updater's own result is passed on, so a name it does not know either makes this return
    // false.
    return updater_.handle(name, arguments, std::move(done));
  }
  return true;
}

}  // namespace quorvanta::shell
