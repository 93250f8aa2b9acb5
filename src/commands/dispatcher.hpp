#pragma once
// Routes each command call to its handler: synchronous commands on the
// calling (event-loop) thread, asynchronous ones on one of two worker pools,
// the blocking pool for the commands whose table row marks their work as
// blocking and the asynchronous pool for the rest. Each call gets exactly one
// answer through its reply. Each handler runs acting for the user or for the
// program, as its table row says (git_command/run_origin.hpp). Both pools
// are bounded and are joined, every task in them answered, before the
// dispatcher goes. A read the program asks of a repository on its own runs
// once at a time for each command and repository: a further ask waits for
// the one running (its Git runs are bounded), or is told it still runs.

#include <asio/thread_pool.hpp>
#include <functional>
#include <string>
#include <string_view>

#include "app_events/app_handle.hpp"
#include "commands/registry.hpp"
#include "support/read_turns.hpp"

namespace quorvanta::commands {

class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  static constexpr std::size_t kAsyncWorkers = 16;
  static constexpr std::size_t kBlockingWorkers = 64;

  Dispatcher(app_events::AppHandle& app, CommandRegistry registry,
             std::size_t async_workers = kAsyncWorkers,
             std::size_t blocking_workers = kBlockingWorkers);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Returns false when no command has exactly this name; nothing runs then and
  // the caller rejects the call. A synchronous command has answered when this
  // returns; an asynchronous one answers later from a thread of its pool.
  bool dispatch(std::string_view name, Json arguments, Reply reply);

  // Dispatches and waits for the answer; an unknown name answers
  // unknown_command_text. For tests and for the benchmark driver.
  Answer call(std::string_view name, Json arguments = Json::object());

  static std::string unknown_command_text(std::string_view name);

 private:
  app_events::AppHandle& app_;
  CommandRegistry registry_;
  support::ReadTurns reads_;
  asio::thread_pool async_pool_;
  asio::thread_pool blocking_pool_;
};

}  // namespace quorvanta::commands
