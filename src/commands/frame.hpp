#pragma once
// The routines every command handler shares, so that all commands answer in
// the same way: one JSON value, or one message text.

#include <chrono>
#include <concepts>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app_events/app_handle.hpp"
#include "commands/app_state.hpp"
#include "commands/registry.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::commands {

// Adds fixed guidance to failures caused by HTTPS credentials; any other
// message comes back unchanged, and a message is never enriched twice.
std::string enrich_error_message(std::string_view message);

// The display text of a failure.
inline std::string error_text(const repository::RepositoryError& error) { return error.message(); }
inline std::string error_text(std::string error) { return error; }

// A value as the JSON of an answer: nothing answers null.
template <typename T>
Json to_answer(T&& value) {
  return Json(std::forward<T>(value));
}

// A handler result as an answer, failures as their enriched text.
template <typename T, typename E>
Answer command_result(std::expected<T, E> result) {
  if (!result) return std::unexpected(enrich_error_message(error_text(std::move(result.error()))));
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return to_answer(std::move(*result));
  }
}

// A record as an answer's JSON, written by the `to_json` beside the record's
// type; null for work that answers nothing. A failure answers its text as it
// stands: the enrichment belongs to command_result.
template <typename Record, typename E>
Answer json_answer(std::expected<Record, E> result) {
  if (!result) return std::unexpected(error_text(std::move(result.error())));
  if constexpr (std::is_void_v<Record>) {
    return Json(nullptr);
  } else {
    return to_json(*result);
  }
}

namespace detail {
std::string abnormal_end_text(const std::exception_ptr& failure);
void log_store_operation(std::string_view label, std::string_view phase);
void log_store_operation_finished(std::string_view label,
                                  std::chrono::steady_clock::duration elapsed, bool success);
}  // namespace detail

// Runs a command's Git and file work and reports an abnormal end of it. The
// work returns std::expected<T, E> with E a RepositoryError or a message text.
// Asynchronous handlers already run on a worker pool (the blocking pool for
// the commands whose work may wait without bound), so the work runs on the
// calling pool thread.
template <typename Work>
Answer run_blocking(Work&& work) {
  try {
    return command_result(std::forward<Work>(work)());
  } catch (...) {
    return std::unexpected(detail::abnormal_end_text(std::current_exception()));
  }
}

// The locked repository store, or "repository settings are unavailable" once
// an operation ended abnormally while holding it (for the rest of the process).
using LockedRepositoryStore = support::PoisonableMutex<repository::RepositoryStore>::Guard;
std::expected<LockedRepositoryStore, std::string> repository_store(AppState& state);

// Runs work on the shared repository store, holding its lock for the whole
// operation, and records the operation's phases in the diagnostics log.
template <typename Work>
requires std::invocable<Work, repository::RepositoryStore&> Answer
run_repository_store_operation(app_events::AppHandle& app, std::string_view label, Work&& work) {
  const auto started = std::chrono::steady_clock::now();
  Answer answer = [&]() -> Answer {
    try {
      detail::log_store_operation(label, "started");
      AppState* state = app.state();
      if (state == nullptr) {
        return std::unexpected(enrich_error_message(std::string(detail::kStateUnavailable)));
      }
      auto store = repository_store(*state);
      if (!store) return std::unexpected(enrich_error_message(store.error()));
      detail::log_store_operation(label, "store_ready");
      return command_result(std::forward<Work>(work)(**store));
    } catch (...) {
      return std::unexpected(detail::abnormal_end_text(std::current_exception()));
    }
  }();
  detail::log_store_operation_finished(label, std::chrono::steady_clock::now() - started,
                                       answer.has_value());
  return answer;
}

}  // namespace quorvanta::commands
