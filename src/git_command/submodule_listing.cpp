#include "git_command/submodule_listing.hpp"

#include <optional>
#include <set>

#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "support/files.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGitlinkMode = "160000 ";

std::optional<std::string> gitdir_line(const fs::path& file) {
  const auto text = support::files::read_head(file, 4096);
  if (!text) return std::nullopt;
  std::string line = text->substr(0, text->find('\n'));
  constexpr std::string_view kPrefix = "gitdir: ";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line.substr(kPrefix.size());
}

}  // namespace

std::optional<fs::path> git_directory_of(const fs::path& work_tree) {
  const fs::path dot_git = work_tree / ".git";
  std::error_code error;
  if (fs::is_directory(dot_git, error)) return dot_git;  // a link to a folder too, as for Git
  if (!fs::is_regular_file(dot_git, error)) return std::nullopt;
  const auto named = gitdir_line(dot_git);
  if (!named || named->empty()) return std::nullopt;
  const fs::path directory = fs::path(*named).is_absolute() ? fs::path(*named) : work_tree / *named;
  if (!fs::is_directory(directory, error)) return std::nullopt;
  return directory;
}

std::expected<std::vector<std::string>, RepositoryError> populated_submodules(
    const fs::path& repository) {
  auto git = command();
  if (!git) return std::unexpected(std::move(git.error()));
  git->arg("-c").arg("core.fsmonitor=false").arg("-C").arg(repository.native());
  for (const char* argument : {"ls-files", "--stage", "-z"}) git->arg(argument);
  // Read while the configuration is read, before any setting of the
  // program's own work applies: held to the no-progress rule all the same,
  // in a group of its own, so that an index that waits on a FIFO (a split
  // index's shared part, say) ends it within seconds and leaves no child.
  git->no_progress = support::NoProgressRule{.window = no_progress_window()};
  auto output = support::run_process(*git);
  if (!output) return std::unexpected(RepositoryError::git_failed(output.error()));
  if (output->stuck) return std::unexpected(stuck_run(repository, "ls-files", output->waited_on));
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  // "<mode> <object> <stage>\t<path>\0"; a conflicted gitlink is listed per stage.
  std::set<std::string> paths;
  std::string_view rest = output->stdout_bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto record = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto tab = record.find('\t');
    if (tab == std::string_view::npos || !record.starts_with(kGitlinkMode)) continue;
    paths.emplace(record.substr(tab + 1));
  }
  std::vector<std::string> populated;
  for (const auto& path : paths) {
    if (git_directory_of(repository / path)) populated.push_back(path);
  }
  return populated;
}

}  // namespace quorvanta::git_command
