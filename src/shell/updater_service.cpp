/*
 * Answers the updater's requests by decoding their arguments on the calling thread and posting the
 * work to a small thread pool. In handle, a known request ends either in `refuse`, which answers
 * at once, or in `run`, which moves the Completion into a pool task that answers with the work's
 * result. The pool has two threads, so two requests can run at the same time and finish out of
 * order.
 */
#include "shell/updater_service.hpp"

#include <asio/post.hpp>

#include <utility>

#include "shell/request_arguments.hpp"
#include "updater/installation.hpp"

namespace quorvanta::shell {
namespace {

// Success carries no value, so the page gets null for it.
commands::Answer json_answer(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(std::move(done.error()));
  return Json(nullptr);
}

}  // namespace

// `settings` is passed on without a move, because the body still reads the installation directory.
UpdaterService::UpdaterService(updater::UpdaterSettings settings) : updater_(settings) {
  updater::remove_leftover_stagings(settings.installation_directory);
}

// Tasks use updater_ through `this`, so they must finish before the members go. The join also lets
// queued tasks run, where the pool's own destructor would stop it first.
UpdaterService::~UpdaterService() { pool_.join(); }

bool UpdaterService::handle(std::string_view name, const Json& arguments, Completion done) {
  // Decodes on the main thread, then runs `work` on the pool.
  auto run = [this, &done](auto work) {
    // This moves `done` away, so a branch may call `run` or `refuse`, and just once.
    asio::post(pool_, [work = std::move(work), done = std::move(done)]() mutable { done(work()); });
  };
  auto refuse = [&done](std::string error) { done(std::unexpected(std::move(error))); };

  if (name == "shell:update_check") {
    auto source = argument<std::optional<std::string>>(name, arguments, "source");
    if (!source) {
      refuse(source.error());
      return true;
    }
    // A request without a source counts as a manual check.
    const auto parsed = updater::parse_check_source(source->value_or("manual"));
    if (!parsed) {
      refuse("unknown update check source: " + **source);
      return true;
    }
    run([this, parsed = *parsed]() -> commands::Answer { return updater_.check(parsed); });
  } else if (name == "shell:update_install") {
    run([this]() -> commands::Answer { return updater_.install(); });
  } else if (name == "shell:updater_state") {
    run([this]() -> commands::Answer { return updater_.state(); });
  } else if (name == "shell:set_usage_pings") {
    auto enabled = argument<bool>(name, arguments, "enabled");
    if (!enabled) {
      refuse(enabled.error());
      return true;
    }
    run([this, enabled = *enabled]() { return json_answer(updater_.set_usage_pings(enabled)); });
  } else if (name == "shell:usage_ping") {
    auto event = argument<std::string>(name, arguments, "event");
    if (!event) {
      refuse(event.error());
      return true;
    }
    // The event is moved into the task, since `arguments` belongs to the caller and may be gone
    // when the task runs.
    run([this, event = std::move(*event)]() -> commands::Answer {
      auto sent = updater_.send_usage_ping(event);
      if (!sent) return std::unexpected(sent.error());
      return Json(*sent);
    });
  } else if (name == "shell:send_feedback") {
    auto message = argument<std::string>(name, arguments, "message");
    if (!message) {
      refuse(message.error());
      return true;
    }
    run([this, message = std::move(*message)]() { return json_answer(updater_.send_feedback(message)); });
  } else {
    return false;
  }
  return true;
}

}  // namespace quorvanta::shell
