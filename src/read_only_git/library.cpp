#include "read_only_git/library.hpp"

#include <mutex>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "read_only_git/read_watch.hpp"
#include "support/utf8.hpp"

namespace quorvanta::read_only_git::library {
namespace {

void initialize_once() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

}  // namespace

std::string error_text(int code) {
  const git_error* error = git_error_last();
  if (error != nullptr && error->message != nullptr && error->message[0] != '\0') {
    if (auto released = ReadWatch::released_reason(error->message)) return std::move(*released);
    return error->message;
  }
  return "libgit2 error " + std::to_string(code);
}

std::expected<Repository, std::string> open_repository(const std::filesystem::path& path) {
  // A repository whose automatic work is paused is not read here for it either.
  if (auto paused = git_command::automatic_work() ? git_command::repository_pause(path) : std::nullopt) {
    app_diagnostics::log("library_read_declined",
                         "repo=" + support::utf8::path_text(path) + " reason=" + *paused);
    return std::unexpected(std::move(*paused));
  }
  // The library parses the whole configuration as it opens: the program's own
  // read of one past what it reads on its own is declined from its size first.
  if (git_command::program_started()) {
    if (auto declined = git_command::known_declined_configuration(path)) {
      app_diagnostics::log("library_read_declined",
                           "repo=" + support::utf8::path_text(path) + " reason=" + *declined);
      return std::unexpected(std::move(*declined));
    }
  }
  initialize_once();
  // The library opens what it reads without asking what it is: the thread is
  // watched from the opening on, and released from a FIFO it waits on.
  auto watch = std::make_shared<ReadWatch>(path);
  git_repository* raw = nullptr;
  if (const int code = git_repository_open_ext(&raw, path.c_str(), 0, nullptr); code < 0) {
    return std::unexpected(error_text(code));
  }
  return Repository(raw, RepositoryCloser{std::move(watch)});
}

std::expected<Config, std::string> config_snapshot(git_repository* repository) {
  git_config* raw = nullptr;
  if (const int code = git_repository_config_snapshot(&raw, repository); code < 0) {
    return std::unexpected(error_text(code));
  }
  return Config(raw);
}

std::string hex(const git_oid& id) {
  char text[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(text, sizeof text, &id);
  return text;
}

}  // namespace quorvanta::read_only_git::library
