#include "commands/dispatcher.hpp"

#include <asio/post.hpp>

#include <future>

#include "commands/frame.hpp"
#include "git_command/run_origin.hpp"

namespace quorvanta::commands {
namespace {

Answer invoke_guarded(const RegisteredCommand& command, const Json& arguments,
                      app_events::AppHandle& app) {
  // The handler's Git runs are the user's or the program's own, as its row says.
  const git_command::ActingFor acting(command.row->origin);
  try {
    return command.invoke(arguments, app);
  } catch (...) {
    return std::unexpected(detail::abnormal_end_text(std::current_exception()));
  }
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
    reply(invoke_guarded(*command, arguments, app_));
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
