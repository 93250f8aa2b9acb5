#pragma once
// Routes each command call to its handler: synchronous commands on the
// calling (event-loop) thread, asynchronous ones on the worker pool. Each
// call gets exactly one answer through its reply.

#include <asio/thread_pool.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {

class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  Dispatcher(app::AppHandle& app, CommandRegistry registry, std::size_t worker_threads = 16);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Returns false when no command has exactly this name; nothing runs then and
  // the caller rejects the call. A synchronous command has answered when this
  // returns; an asynchronous one answers later from a pool thread.
  bool dispatch(std::string_view name, Json arguments, Reply reply);

  // Dispatches and waits for the answer; an unknown name answers
  // unknown_command_text. For tests and for the benchmark driver.
  Answer call(std::string_view name, Json arguments = Json::object());

  static std::string unknown_command_text(std::string_view name);

 private:
  app::AppHandle& app_;
  CommandRegistry registry_;
  asio::thread_pool pool_;
};

}  // namespace quorvanta::commands
