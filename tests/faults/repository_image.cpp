/*
 * Records what a Git repository holds before a command runs and reports what is missing once the
 * command's process was killed. take_image collects commits, blob ids, stash contents and small
 * file texts, and allowed_losses picks from that image what a scenario may lose. check_after_kill
 * checks the program's own files, reopens the repository in a child process and then compares the
 * image with kept_state. Place labels such as "working-tree file a.txt" tie these steps together,
 * so the code that builds them and the allowances that name them must agree on the exact wording.
 */
#include "faults/repository_image.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "commands/app_state.hpp"
#include "faults/forked_child.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;

// Empty parts are dropped: "a\n\nb" gives {"a", "b"}. Through lines_of this means that blank lines
// are never part of a line check.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Regular files of the working tree, relative, outside .git.
std::vector<std::string> worktree_files(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // In the main working tree .git is a directory that must not be walked; in a linked one it is
    // a file, which the same test leaves out.
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_symlink() && it->is_regular_file()) {
      files.push_back(fs::relative(it->path(), root).string());
    }
  }
  return files;
}

std::map<std::string, std::string> worktree_blobs(const FaultRepository& repository,
                                                  const fs::path& worktree) {
  std::map<std::string, std::string> blobs;
  const auto files = worktree_files(worktree);
  if (files.empty()) return blobs;
  // The bytes are hashed as they are on disk, and without -w nothing is written to the object
  // store, so measuring a file does not keep its content alive.
  std::vector<std::string> arguments = {"hash-object", "--no-filters", "--"};
  for (const auto& file : files) arguments.push_back((worktree / file).string());
  const auto ids = split(repository.git(arguments), '\n');
  // hash-object answers one id per line in argument order, which pairs ids[i] with files[i]. Files
  // with equal bytes share an id, and the first one's place is kept.
  for (std::size_t i = 0; i < ids.size() && i < files.size(); ++i) {
    blobs.emplace(ids[i], "working-tree file " + files[i]);
  }
  return blobs;
}

// The working trees of the repository: its own and every linked one.
std::vector<fs::path> worktrees(const FaultRepository& repository) {
  std::vector<fs::path> found;
  for (const auto& line : split(repository.git({"worktree", "list", "--porcelain"}), '\n')) {
    // Git still lists a linked worktree whose directory was deleted; it has no files to read. The
    // 9 is the length of "worktree ".
    if (line.starts_with("worktree ") && fs::is_directory(line.substr(9))) {
      found.emplace_back(line.substr(9));
    }
  }
  return found;
}

// The text of each working-tree file up to 64 KiB, by where it was.
std::map<std::string, std::string> worktree_texts(const fs::path& worktree) {
  constexpr std::uintmax_t kLargest = 64 * 1024;
  std::map<std::string, std::string> texts;
  for (const auto& file : worktree_files(worktree)) {
    // A file of exactly 65536 bytes is still taken. A larger one gets no entry, so allowed_losses
    // finds no staying lines for it.
    if (fs::file_size(worktree / file) <= kLargest) {
      texts.emplace("working-tree file " + file, read_file(worktree / file));
    }
  }
  return texts;
}

std::vector<std::string> lines_of(const std::string& text) { return split(text, '\n'); }

std::map<std::string, std::string> index_blobs(const FaultRepository& repository) {
  std::map<std::string, std::string> blobs;
  for (const auto& record : split(repository.git({"ls-files", "-s", "-z"}), '\0')) {
    // <mode> SP <id> SP <stage> TAB <path>
    const auto tab = record.find('\t');
    const auto fields = split(record.substr(0, tab), ' ');
    // A submodule entry (160000) carries a commit id of another repository, not a blob of this
    // one. A conflicted path has one record per stage, and each differing blob gets its own entry.
    if (fields.size() == 3 && fields[0] != "160000") {
      blobs.emplace(fields[1], "index entry " + record.substr(tab + 1));
    }
  }
  return blobs;
}

// The blobs of a commit's tree by path (links and submodules left out).
std::map<std::string, std::string> tree_blobs(const FaultRepository& repository,
                                              const std::string& commit) {
  std::map<std::string, std::string> blobs;
  for (const auto& record : split(repository.git({"ls-tree", "-r", "-z", commit}), '\0')) {
    // <mode> SP <type> SP <id> TAB <path>
    const auto tab = record.find('\t');
    const auto fields = split(record.substr(0, tab), ' ');
    // Submodules have the type "commit", but a symbolic link is stored as a blob and only its mode
    // 120000 tells it apart.
    if (fields.size() == 3 && fields[1] == "blob" && fields[0] != "120000") {
      blobs.emplace(record.substr(tab + 1), fields[2]);
    }
  }
  return blobs;
}

// A stash entry: its commit (the working tree), the commit it was made on,
// its index commit and, with untracked files, their commit.
struct StashEntry {
  std::string commit;
  std::vector<std::string> parents;
};

std::vector<StashEntry> stash_entries(const FaultRepository& repository) {
  std::vector<StashEntry> entries;
  // The entries are refs/stash's log: without it there is none to ask Git for.
  if (!fs::exists(repository.path() / ".git" / "logs" / "refs" / "stash")) return entries;
  for (const auto& line : split(repository.git({"stash", "list", "--format=%H %P"}), '\n')) {
    auto ids = split(line, ' ');
    // An entry without a parent is passed over, so callers may use parents[0] unchecked.
    if (ids.size() < 2) continue;
    entries.push_back({ids[0], {ids.begin() + 1, ids.end()}});
  }
  return entries;
}

// What the stash entries saved beyond the commits they were made on.
std::map<std::string, std::string> stashed_contents(const FaultRepository& repository) {
  std::map<std::string, std::string> stashed;
  for (const auto& entry : stash_entries(repository)) {
    const auto base = tree_blobs(repository, entry.parents[0]);
    const auto add_changed = [&](const std::string& commit, std::string_view place) {
      for (const auto& [path, id] : tree_blobs(repository, commit)) {
        const auto in_base = base.find(path);
        // If a stash changed a.txt and left b.txt alone, only a.txt is recorded. A deletion leaves
        // no entry, because the path is absent from the stash's tree.
        if (in_base != base.end() && in_base->second == id) continue;
        stashed.emplace(fmt::format("stash {} {} {}", entry.commit, place, path), id);
      }
    };
    add_changed(entry.commit, "working-tree file");
    if (entry.parents.size() > 1) add_changed(entry.parents[1], "index entry");
    if (entry.parents.size() > 2) add_changed(entry.parents[2], "untracked file");
  }
  return stashed;
}

// A fresh process opens the repository the way the window does after a
// restart; answers the problems it met.
std::vector<std::string> reopen_problems(const FaultRepository& repository) {
  // The child does not share its memory with this process, so its findings come back through this
  // file.
  const auto report = repository.root() / "reopen.json";
  // An old report must go first, or it would pass for the answer of a child that died before
  // writing its own.
  fs::remove(report);
  const auto config = repository.config();
  const auto path = repository.path_text();
  run_in_child([&] {
    ::unsetenv("QUORVANTA_GIT");
    Json problems = Json::array();
    if (auto configured = git_operation_log::configure(config / "git-operation-log.json");
        !configured) {
      problems.push_back("the operation log does not load: " + configured.error());
    }
    auto app = std::make_unique<TestApp>();
    app->handle.register_state(
        std::make_unique<commands::AppState>(config / "repositories.json", std::nullopt));
    if (auto opened = app->call("open_repository", {{"path", path}}); !opened) {
      problems.push_back("the repository does not open: " + opened.error());
    }
    if (auto status = app->call("query_working_tree_status", {{"path", path}, {"generation", 1}});
        !status) {
      problems.push_back("the status does not read: " + status.error());
    }
    if (auto stashes = app->call("list_stashes", {{"path", path}}); !stashes) {
      problems.push_back("the stash list does not read: " + stashes.error());
    }
    if (auto plan = app->call("plan_operation_recovery", {{"path", path}}); !plan) {
      // This error is the normal answer for a repository at rest, so it is no problem to report.
      if (!plan.error().ends_with("there is no recoverable Git operation in progress")) {
        problems.push_back("no recovery plan: " + plan.error());
      }
    } else if ((*plan)["state"] != "clean" && !(*plan)["canAbort"].get<bool>() &&
               !(*plan)["canContinue"].get<bool>()) {
      // Reached with, say, the state "merge" and both flags false. One true flag is enough to
      // pass, since the user can then still end the operation.
      problems.push_back("an operation is left in progress with no way out: " + plan->dump());
    }
    // Error texts may hold bytes that are not UTF-8, and "replace" keeps dump from throwing on
    // them. The temporary stream closes at the end of this statement, which matters because _exit
    // runs no destructors.
    std::ofstream(report) << problems.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fflush(nullptr);
    ::_exit(0);
  });
  if (!fs::exists(report)) return {"the reopening process ended without a report"};
  return Json::parse(read_file(report)).get<std::vector<std::string>>();
}

// The program's own files hold a whole document (the old or the new one).
std::vector<std::string> kept_file_problems(const FaultRepository& repository) {
  std::vector<fs::path> files = {repository.config() / "repositories.json",
                                 repository.config() / "git-operation-log.json",
                                 repository.config() / "onboarding.json"};
  const auto own = repository.path() / ".git" / "quorvanta";
  if (fs::is_directory(own)) {
    for (const auto& entry : fs::directory_iterator(own)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
  }
  std::vector<std::string> problems;
  for (const auto& file : files) {
    if (!fs::exists(file)) continue;
    // accept parses without throwing, and an empty or cut-off file fails it. Files that do not
    // exist were passed over above.
    if (!Json::accept(read_file(file))) {
      problems.push_back(fmt::format("{} holds no whole document", file.string()));
    }
  }
  // The diagnostics switch holds one word.
  if (const auto switch_file = repository.config() / "app-diagnostics-enabled";
      fs::exists(switch_file) && read_file(switch_file) != "true" &&
      read_file(switch_file) != "false") {
    problems.push_back(fmt::format("{} holds neither true nor false", switch_file.string()));
  }
  return problems;
}

}  // namespace

RepositoryImage take_image(const FaultRepository& repository) {
  RepositoryImage image;
  // Reflogs are not read here, while kept_state does read them: a commit that moves from a
  // reference to a reflog is not counted as lost.
  for (auto& id : split(repository.git({"rev-list", "--all"}), '\n')) image.commits.insert(id);
  image.contents = index_blobs(repository);
  // merge keeps the entry already there when two ids are equal. An unmodified a.txt has one blob
  // in both places and stays "index entry a.txt"; the working-tree label is left for content the
  // index lacks. An allowed place has to use the label that wins.
  image.contents.merge(worktree_blobs(repository, repository.path()));
  image.stashed = stashed_contents(repository);
  image.texts = worktree_texts(repository.path());
  return image;
}

Json to_json(const RepositoryImage& image) {
  return {{"commits", image.commits},
          {"contents", image.contents},
          {"stashed", image.stashed},
          {"texts", image.texts}};
}

RepositoryImage image_from_json(const Json& json) {
  RepositoryImage image;
  image.commits = json["commits"].get<std::set<std::string>>();
  image.contents = json["contents"].get<std::map<std::string, std::string>>();
  image.stashed = json["stashed"].get<std::map<std::string, std::string>>();
  image.texts = json["texts"].get<std::map<std::string, std::string>>();
  return image;
}

KeptState kept_state(const FaultRepository& repository) {
  KeptState kept;
  for (auto& id : split(repository.git({"rev-list", "--all", "--reflog"}), '\n')) {
    kept.commits.insert(id);
  }
  for (const auto& line :
       split(repository.git({"rev-list", "--objects", "--all", "--reflog", "--indexed-objects"}),
             '\n')) {
    // A line is an id, or an id, a space and a path; without a space the whole line is taken.
    // Commit and tree ids get in too, which does no harm in a set that is only searched for blob
    // ids.
    kept.blobs.insert(line.substr(0, line.find(' ')));
  }
  // Linked worktrees count too, so changes moved there from the main working tree are still kept.
  for (const auto& worktree : worktrees(repository)) {
    for (const auto& [id, where] : worktree_blobs(repository, worktree)) {
      kept.blobs.insert(id);
      kept.at_hand.insert(id);
    }
  }
  for (const auto& [id, where] : index_blobs(repository)) kept.at_hand.insert(id);
  // Every object of the stash entries' trees, in one run.
  std::vector<std::string> arguments = {"rev-list", "--objects", "--no-walk"};
  for (const auto& entry : stash_entries(repository)) {
    arguments.push_back(entry.commit);
    // The first parent is left out: it is ordinary history, and its blobs would make content look
    // at hand that no stash saved. From {base, index, untracked} the last two are added.
    arguments.insert(arguments.end(), entry.parents.begin() + 1, entry.parents.end());
  }
  // The first three words are fixed. Without a stash entry no revision follows them, and rev-list
  // fails when it has none.
  if (arguments.size() > 3) {
    for (const auto& line : split(repository.git(arguments), '\n')) {
      kept.at_hand.insert(line.substr(0, line.find(' ')));
    }
  }
  return kept;
}

// Commits and contents are held against the wide sets, which include reflog history. Stashed
// content is held against the narrower at_hand, so a stash whose content survives only in a reflog
// commit counts as lost. staying_lines is left empty here.
Losses losses(const RepositoryImage& before, const KeptState& after) {
  Losses lost;
  for (const auto& id : before.commits) {
    if (!after.commits.contains(id)) lost.commits.insert(id);
  }
  for (const auto& [id, where] : before.contents) {
    if (!after.blobs.contains(id)) lost.contents.emplace(id, where);
  }
  for (const auto& [where, id] : before.stashed) {
    if (!after.at_hand.contains(id)) lost.stashed.emplace(where, id);
  }
  return lost;
}

AllowedCommits read_allowance(const FaultRepository& repository, const AllowedLosses& may_lose) {
  AllowedCommits read;
  if (!may_lose.commits.empty()) {
    std::vector<std::string> arguments = {"rev-list"};
    arguments.insert(arguments.end(), may_lose.commits.begin(), may_lose.commits.end());
    // For "stash@{0}" with "^stash@{0}^1" this gives the stash commit with its index and untracked
    // commits, while the commit it was made on and all before it stay protected.
    for (auto& id : split(repository.git(arguments), '\n')) read.commits.insert(id);
  }
  // Once the newest entry is dropped, stash@{0} names another one, so the commit id is stored
  // instead.
  for (const auto& stash : may_lose.stashes) read.stashes.insert(repository.id(stash));
  return read;
}

Losses allowed_losses(const RepositoryImage& before, const AllowedLosses& may_lose,
                      AllowedCommits commits) {
  Losses allowed{
      .commits = std::move(commits.commits), .contents = {}, .stashed = {}, .staying_lines = {}};
  for (const auto& [id, where] : before.contents) {
    if (may_lose.places.contains(where)) allowed.contents.emplace(id, where);
    const auto going = may_lose.lines.find(where);
    if (going == may_lose.lines.end()) continue;
    // Removing one line changes the blob id, so the whole content has to be allowed. The lines
    // that must stay are checked by their text in unexpected_losses.
    allowed.contents.emplace(id, where);
    const auto text = before.texts.find(where);
    if (text == before.texts.end()) continue;
    auto& staying = allowed.staying_lines[where];
    for (auto& line : lines_of(text->second)) {
      // With the text "one\ntwo\nthree" and "two" allowed to go, "one" and "three" stay.
      if (!going->second.contains(line)) staying.push_back(std::move(line));
    }
  }
  for (const auto& [where, id] : before.stashed) {
    for (const auto& stash : commits.stashes) {
      if (where.starts_with("stash " + stash + " ")) allowed.stashed.emplace(where, id);
    }
  }
  return allowed;
}

std::vector<std::string> unexpected_losses(const FaultRepository& repository,
                                           const RepositoryImage& before, const Losses& allowed) {
  std::vector<std::string> violations;
  // A failure to read the repository becomes a violation as well, instead of ending the check.
  try {
    const auto lost = losses(before, kept_state(repository));
    for (const auto& id : lost.commits) {
      if (!allowed.commits.contains(id)) {
        violations.push_back("commit " + id + " is no longer reachable");
      }
    }
    for (const auto& [id, where] : lost.contents) {
      if (!allowed.contents.contains(id)) {
        violations.push_back(fmt::format("the content of {} ({}) is lost", where, id));
      }
    }
    for (const auto& [id, where] : lost.contents) {
      const auto staying = allowed.staying_lines.find(where);
      if (staying == allowed.staying_lines.end()) continue;
      // The keys of staying_lines come from the image's texts, so they begin with this label and
      // cutting it off leaves the relative path.
      const auto file = repository.path() / where.substr(std::string_view("working-tree file ").size());
      // A deleted file counts as having no lines, so each staying line is reported.
      const auto now = fs::exists(file) ? lines_of(read_file(file)) : std::vector<std::string>{};
      for (const auto& line : staying->second) {
        // Order and repeats are not compared: one equal line anywhere in the file is enough.
        if (std::ranges::find(now, line) == now.end()) {
          violations.push_back(fmt::format("the line \"{}\" of {} is lost", line, where));
        }
      }
    }
    for (const auto& [where, id] : lost.stashed) {
      // The match is by place, not by blob id, so allowing one stash entry does not excuse the
      // same content missing from another.
      if (!allowed.stashed.contains(where)) {
        violations.push_back(fmt::format(
            "the content of {} ({}) is in no stash entry, index or working tree", where, id));
      }
    }
  } catch (const std::exception& error) {
    violations.push_back(std::string("the repository does not read: ") + error.what());
  }
  return violations;
}

std::vector<std::string> check_after_kill(const FaultRepository& repository,
                                          const RepositoryImage& before, const Losses& allowed) {
  // Losses are read once a new process has opened the repository, as the
  // user meets it after a restart; the program's own files before that.
  auto violations = kept_file_problems(repository);
  // Reopening can change the repository: its list_stashes call is the stash read that puts a
  // half-renamed entry back in the list. Losses read before it would report that entry.
  for (auto& problem : reopen_problems(repository)) violations.push_back(std::move(problem));
  for (auto& loss : unexpected_losses(repository, before, allowed)) violations.push_back(std::move(loss));
  return violations;
}

}  // namespace quorvanta::testing::faults
