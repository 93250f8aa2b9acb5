/*
 * Runs the three key commands through one wrapper: with_key_mutation takes the lock, runs the
 * command's steps and, when they succeed, builds the snapshot before letting go. Generating and
 * selecting store the key's path through update_tool_configuration, while removal edits the
 * configuration under its lock, since it writes only if the stored path names the application key.
 * The checks on files use lstat, so a symbolic link is judged as a link and not by its target. The
 * Git SSH observation is dropped after the configuration step has succeeded; a failure there
 * returns early and leaves it.
 */
#include "onboarding/app_key.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "git_authentication/git_authentication.hpp"
#include "onboarding/bounded_output.hpp"
#include "onboarding/ssh_keys.hpp"
#include "process_environment/process_environment.hpp"
#include "support/path_components.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::onboarding {
namespace {

constexpr auto kKeyGenerationDeadline = std::chrono::seconds(10);

std::string os_error(int error) { return support::system_error_text(error); }

// Absent entries are fine; the error is the examination's failure or `wrong`.
std::expected<void, std::string> absent_or(const std::filesystem::path& path, bool (*expected_kind)(mode_t),
                                           const char* wrong) {
  // lstat does not follow a final link, so a link to a directory or to a regular file fails both
  // kind checks below and gives `wrong`.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(os_error(errno));
  }
  if (!expected_kind(info.st_mode)) return std::unexpected(std::string(wrong));
  return {};
}

bool is_directory(mode_t mode) { return S_ISDIR(mode); }
bool is_regular(mode_t mode) { return S_ISREG(mode); }

bool entry_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
  // A file that is already gone counts as removed, so a removal that stopped halfway can be run
  // again.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected("Could not remove " + support::utf8::path_text(path) + ": " + os_error(errno));
}

// Holds KEY_MUTATION for a command.
template <typename Work>
std::expected<SetupSnapshot, std::string> with_key_mutation(Work work) {
  // The guard lives until the snapshot has been computed, so no other key command can slip in
  // between the change and the answer. For the same reason this calls setup_snapshot and not
  // query_setup, which would lock key_mutation a second time.
  auto held = key_mutation().lock();
  if (held.was_poisoned()) return std::unexpected(std::string(kPoisonedLock));
  if (auto done = work(); !done) return std::unexpected(done.error());
  return setup_snapshot();
}

}  // namespace

std::expected<void, std::string> restrict_private_key(const std::filesystem::path& path) {
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(os_error(errno));
  return {};
}

std::expected<std::filesystem::path, std::string> create_app_key(const std::filesystem::path& folder) {
  std::error_code error;
  // An existing folder is no error here, and neither is a link to one; the lstat below tells the
  // two apart. That check must precede chmod, which follows links and would change the mode of the
  // link's target.
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(os_error(error.value()));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(os_error(errno));
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(std::string("The Quorvanta SSH folder must be a directory, not a link"));
  }
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(os_error(errno));

  const auto key = folder / "github_ed25519";
  // Either file alone is enough to refuse: a lone public file may belong to a key kept elsewhere,
  // and ssh-keygen must not be started on a name in use.
  if (entry_exists(key) || entry_exists(public_key_path(key))) {
    return std::unexpected("A Quorvanta key already exists at " + support::utf8::path_text(key) +
                           ". Select that private key instead; setup will not overwrite it.");
  }
  const auto keygen = git_authentication::ssh_program("ssh-keygen");
  if (!keygen) return std::unexpected(std::string("OpenSSH ssh-keygen was not found"));
  auto command = process_environment::background_command(*keygen);
  command.arg("-q").arg("-t").arg("ed25519").arg("-N").arg("").arg("-C").arg("Quorvanta GitHub").arg("-f").arg(
      key.string());
  auto run = bounded_output(std::move(command), kKeyGenerationDeadline);
  if (!run) return std::unexpected(run.error());
  // A successful exit is not enough; public_key must also give a result for the new key before it
  // is accepted.
  if (!run->status.success() || !public_key(key)) {
    return std::unexpected(std::string("OpenSSH could not generate an Ed25519 key"));
  }
  // If the mode cannot be set, both new files are deleted, so no key with unconfirmed permissions
  // stays behind and a retry is not stopped by the existence check above.
  if (auto restricted = restrict_private_key(key); !restricted) {
    ::unlink(key.c_str());
    ::unlink(public_key_path(key).c_str());
    return std::unexpected(restricted.error());
  }
  return key;
}

std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string> app_key_removal_paths(
    const std::filesystem::path& ssh_dir) {
  const auto key = app_key_path(ssh_dir);
  const auto pub = public_key_path(key);
  // The folder is checked before the files, because lstat on a file inside would still follow a
  // link in the folder's place. A missing folder passes, and its files then pass as missing too.
  if (auto folder = absent_or(app_key_folder(ssh_dir), is_directory,
                              "The Quorvanta SSH key folder is not a regular directory");
      !folder) {
    return std::unexpected(folder.error());
  }
  for (const auto& file : {key, pub}) {
    if (auto checked = absent_or(file, is_regular, "The Quorvanta key files must be regular files"); !checked) {
      return std::unexpected(checked.error());
    }
  }
  return std::pair{key, pub};
}

std::expected<SetupSnapshot, std::string> generate_setup_ssh_key() {
  return with_key_mutation([]() -> std::expected<void, std::string> {
    auto ssh_dir = home_ssh_dir();
    if (!ssh_dir) return std::unexpected(ssh_dir.error());
    // The key is complete on disk before the configuration names it, so a failed generation leaves
    // the former selection as it was.
    auto key = create_app_key(app_key_folder(*ssh_dir));
    if (!key) return std::unexpected(key.error());
    auto selected = update_tool_configuration([&](tool_configuration::ToolConfig& config) -> std::expected<void, std::string> {
      config.github_ssh_key = *key;
      return {};
    });
    if (!selected) return selected;
    tool_compatibility::invalidate_git_ssh_observation();
    return {};
  });
}

std::expected<SetupSnapshot, std::string> select_setup_ssh_key(std::string_view path) {
  return with_key_mutation([path]() -> std::expected<void, std::string> {
    // Text of blanks alone trims to nothing, leaves `chosen` empty and so clears the selection.
    // Other text must first yield a public key, and a failure there returns before the
    // configuration is touched.
    const auto trimmed = support::utf8::trim(path);
    std::optional<std::filesystem::path> chosen;
    if (!trimmed.empty()) {
      chosen = std::filesystem::path(std::string(trimmed));
      if (auto checked = public_key_for_private_path(*chosen); !checked) return std::unexpected(checked.error());
    }
    auto selected = update_tool_configuration([&](tool_configuration::ToolConfig& config) -> std::expected<void, std::string> {
      config.github_ssh_key = chosen;
      return {};
    });
    if (!selected) return selected;
    tool_compatibility::invalidate_git_ssh_observation();
    return {};
  });
}

std::expected<SetupSnapshot, std::string> remove_setup_ssh_key() {
  return with_key_mutation([]() -> std::expected<void, std::string> {
    auto ssh_dir = home_ssh_dir();
    if (!ssh_dir) return std::unexpected(ssh_dir.error());
    auto paths = app_key_removal_paths(*ssh_dir);
    if (!paths) return std::unexpected(paths.error());

    auto state = tool_configuration::state();
    if (!state) return std::unexpected(state.error());
    {
      // This scope ends the configuration's lock before the files are deleted; key_mutation stays
      // held throughout.
      auto guard = state->get().lock();
      if (guard.was_poisoned()) return std::unexpected(std::string(kPoisonedLock));
      const auto& selected = guard->config.github_ssh_key;
      // A selection that names some other key is left alone, and nothing is written then.
      if (selected && support::same_components(*selected, paths->first)) {
        const auto saved = guard->config;
        guard->config.github_ssh_key.reset();
        // If the save fails, the copy goes back into memory and the command ends before any file
        // is deleted, so the configuration does not name a key that this command removed.
        if (auto written = tool_configuration::save(*guard); !written) {
          guard->config = saved;
          return std::unexpected(written.error());
        }
      }
    }
    tool_compatibility::invalidate_git_ssh_observation();
    // The private key goes first. If that fails, the public file stays and the error is returned,
    // though a cleared selection has already been saved.
    if (auto removed = remove_file(paths->first); !removed) return removed;
    return remove_file(paths->second);
  });
}

}  // namespace quorvanta::onboarding
