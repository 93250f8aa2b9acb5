#include "commands/dispatcher.hpp"

#include <asio/post.hpp>

#include <fmt/format.h>

#include <chrono>
#include <future>

#include "commands/frame.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/repository_key.hpp"
#include "git_command/run_origin.hpp"

namespace quorvanta::commands {
namespace {

constexpr std::chrono::seconds kTurnWait{60};

Answer invoke_guarded(const RegisteredCommand& command, const Json& arguments,
                      app_events::AppHandle& app) {
  // The handler's Git runs are the user's, or the program's reads of what the
  // user looks at, as its row says; a handler whose arguments name a poll or
  // an automatic run says so itself.
  const git_command::ActingFor acting(command.row->origin == git_command::RunOrigin::User
                                          ? git_command::RunOrigin::User
                                          : git_command::RunOrigin::View);
  try {
    return command.invoke(arguments, app);
  } catch (...) {
    return std::unexpected(detail::abnormal_end_text(std::current_exception()));
  }
}

// The repository a read the program asks on its own is about: its `path`,
// one key for each spelling that names it alike. None for anything else.
std::optional<std::string> own_read_key(const RegisteredCommand& command, const Json& arguments) {
  // The store's operations take their turns at the store's own lock.
  if (command.row->origin != git_command::RunOrigin::Program || command.row->work == CommandWork::Blocking ||
      !arguments.is_object()) {
    return std::nullopt;
  }
  const auto path = arguments.find("path");
  if (path == arguments.end() || !path->is_string()) return std::nullopt;
  return std::string(command.row->name) + '\0' + git_command::repository_key(path->get<std::string>());
}

// Runs the command once its repository's read of this kind is not running.
Answer invoke_in_turn(const RegisteredCommand& command, const Json& arguments, app_events::AppHandle& app,
                      support::ReadTurns& reads) {
  const auto key = own_read_key(command, arguments);
  if (!key) return invoke_guarded(command, arguments, app);
  // A stuck read is stopped within the no-progress window; a slow one that
  // works is waited for this long before the same read is declined.
  const auto path = arguments["path"].get<std::string>();
  const bool paused_before = git_command::repository_pause(path).has_value();
  auto turn = reads.take(*key, true, kTurnWait);
  // The read waited for was stopped as stuck: its answer stands for this one
  // too, instead of a second wait on the same file.
  if (auto paused = paused_before ? std::nullopt : git_command::repository_pause(path)) {
    return std::unexpected(std::move(*paused));
  }
  if (!turn) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(turn.error().running_for).count();
    return std::unexpected(fmt::format("This repository's {} is still being read, for {} s now, so it was not asked again",
                                       command.row->name, seconds));
  }
  return invoke_guarded(command, arguments, app);
}

}  // namespace

Dispatcher::Dispatcher(app_events::AppHandle& app, CommandRegistry registry,
                       std::size_t async_workers, std::size_t blocking_workers)
    : app_(app),
      registry_(std::move(registry)),
      async_pool_(async_workers),
      blocking_pool_(blocking_workers) {}

Dispatcher::~Dispatcher() {
  // Every posted task answers before the registry and the handle go.
  async_pool_.join();
  blocking_pool_.join();
}

bool Dispatcher::dispatch(std::string_view name, Json arguments, Reply reply) {
  const RegisteredCommand* command = registry_.find(name);
  if (command == nullptr) return false;
  if (command->row->mode == CommandMode::Sync) {
    reply(invoke_guarded(*command, arguments, app_));
    return true;
  }
  auto& pool = command->row->work == CommandWork::Blocking ? blocking_pool_ : async_pool_;
  asio::post(pool, [this, command, arguments = std::move(arguments), reply = std::move(reply)] {
    reply(invoke_in_turn(*command, arguments, app_, reads_));
  });
  return true;
}

Answer Dispatcher::call(std::string_view name, Json arguments) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  const bool taken = dispatch(name, std::move(arguments),
                              [promise](Answer result) { promise->set_value(std::move(result)); });
  if (!taken) return std::unexpected(unknown_command_text(name));
  return answer.get();
}

std::string Dispatcher::unknown_command_text(std::string_view name) {
  return "unknown command: " + std::string(name);
}

}  // namespace quorvanta::commands
