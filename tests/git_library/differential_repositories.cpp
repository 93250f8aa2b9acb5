/*
 * Builds the repositories on which the library readers and the command line are compared. Each
 * builder receives a fixture repository, drives real Git commands and direct file writes to reach
 * one particular shape, and returns the path to read, which for the libgit2 fixtures is a clone or
 * a copy and not the fixture's own repository. The table at the end pairs the builders with a name
 * and four expectations about what the library can serve. Several builders finish with the same
 * set of worktree changes so that status has something to report. Step order matters throughout,
 * since what is packed, pushed or staged depends on when it happens.
 */
#include "git_library/differential_repositories.hpp"

#include <filesystem>

#include "references/backward_dates_history.hpp"

namespace quorvanta::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// Where Debian's libgit2-fixtures package installs its examples; the rows built from fixtures need
// it to be present.
const fs::path kLibgit2Fixtures = "/usr/share/doc/libgit2-fixtures/examples";

// The explicit length 3 is needed because the literal starts with a NUL, at which a plain C string
// would end. That NUL is also what makes Git treat the file as binary: `png` becomes six bytes.
std::string binary(std::string_view text) { return std::string(text) + std::string("\0\x01\x02", 3); }

// Staged, unstaged and untracked changes on top of whatever a shape built.
void dirty_worktree(GitFixture& repo, const std::string& tracked) {
  write_file(repo.path() / "staged.txt", "one\ntwo\n");
  repo.git({"add", "staged.txt"});
  // `tracked` has to name a file in the checked-out commit, otherwise this would add a second
  // untracked file instead of an unstaged change.
  write_file(repo.path() / tracked, "changed\nlines\nhere\n");
  // The text has no final newline, so its last line is an incomplete one for a line counter.
  write_file(repo.path() / "notes" / "untracked.txt", "a\nb");
}

fs::path merges(GitFixture& repo) {
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  // Each branch starts at the same base and adds a file of its own, so the octopus merge meets no
  // conflict, which Git's octopus strategy could not resolve.
  for (const std::string branch : {"o1", "o2", "o3"}) {
    repo.git({"checkout", "-q", "-b", branch, base});
    repo.commit(branch, {{branch + ".txt", branch + "\n"}});
  }
  repo.git({"checkout", "-q", "main"});
  // Main still stands at base, an ancestor of the three branches; --no-ff keeps it as the first
  // parent, which gives a commit with four parents.
  repo.git({"merge", "-q", "--no-ff", "-m", "octopus", "o1", "o2", "o3"});
  // Criss-cross: x and y each merge the other's first commit.
  repo.git({"checkout", "-q", "-b", "x", base});
  const auto x1 = repo.commit("x1", {{"x.txt", "x\n"}});
  repo.git({"checkout", "-q", "-b", "y", base});
  const auto y1 = repo.commit("y1", {{"y.txt", "y\n"}});
  // Merges by commit id and not by branch name, because x1 and y1 must be the merged commits even
  // after the branches move on. The result is two merges with the same two parents in opposite
  // order.
  repo.git({"merge", "-q", "--no-ff", "-m", "y takes x1", x1});
  repo.git({"checkout", "-q", "x"});
  repo.git({"merge", "-q", "--no-ff", "-m", "x takes y1", y1});
  repo.git({"checkout", "-q", "main"});
  repo.git({"merge", "-q", "--no-ff", "-m", "main takes x", "x"});
  // At this point main already contains x, so main and y have two best common ancestors, x1 and
  // y1, and neither is an ancestor of the other.
  repo.git({"merge", "-q", "--no-ff", "-m", "main takes y", "y"});
  dirty_worktree(repo, "a.txt");
  return repo.path();
}

fs::path tags(GitFixture& repo) {
  repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"tag", "light"});
  repo.git({"tag", "-a", "-m", "annotated", "annotated"});
  repo.commit("second", {{"a.txt", "1\n2\n"}});
  repo.git({"tag", "-a", "-m", "release", "v2.0"});
  // A lightweight tag whose target is a tree, so a reader cannot assume that a tag leads to a
  // commit.
  repo.git({"tag", "tree-tag", "HEAD^{tree}"});
  // The same for an annotated tag: peeling it ends at the blob of a.txt.
  repo.git({"tag", "-a", "-m", "of a blob", "blob-tag", "HEAD:a.txt"});
  dirty_worktree(repo, "a.txt");
  return repo.path();
}

fs::path nested_tag(GitFixture& repo) {
  repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"tag", "-a", "-m", "inner", "inner"});
  // The target is the tag object `inner`, not its commit, so two steps of peeling are needed to
  // reach the commit.
  repo.git({"tag", "-a", "-m", "outer", "outer", "inner"});
  return repo.path();
}

fs::path remote_tracking(GitFixture& repo) {
  const auto origin = repo.root() / "origin.git";
  repo.git({"init", "-q", "--bare", origin.string()});
  repo.git({"remote", "add", "origin", origin.string()});
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  // Both branches are created before `shared`, so they stay at base while main moves one commit
  // ahead of them.
  repo.git({"branch", "feature"});
  repo.git({"branch", "diverged"});
  repo.commit("shared", {{"a.txt", "1\n2\n"}});
  repo.git({"push", "-q", "origin", "main", "feature", "diverged"});
  // Creates the symbolic reference origin/HEAD. It follows the push because origin/main must
  // already exist.
  repo.git({"remote", "set-head", "origin", "main"});
  // main: two commits ahead, the second a merge of a side branch.
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"side.txt", "s\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("ahead", {{"ahead.txt", "a\n"}});
  // Origin/main stays at `shared`, so main gains `ahead`, this merge and, through its second
  // parent, `side`: three commits by ancestry, two along first parents.
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  // feature: behind, origin/feature moved on through a merge.
  repo.git({"checkout", "-q", "-b", "remote-work", "origin/feature"});
  repo.commit("r1", {{"r1.txt", "r\n"}});
  repo.git({"checkout", "-q", "-b", "remote-side", base});
  repo.commit("r2", {{"r2.txt", "r\n"}});
  repo.git({"checkout", "-q", "remote-work"});
  repo.git({"merge", "-q", "--no-ff", "-m", "remote merge", "remote-side"});
  // Moves the remote's feature without touching the local branch, which stays at base and so lacks
  // r1, r2 and their merge: behind by three, ahead by none.
  repo.git({"push", "-q", "origin", "remote-work:feature"});
  repo.git({"checkout", "-q", "diverged"});
  repo.commit("local only", {{"d.txt", "d\n"}});
  // The remote branch now ends in r2 and the local one in `local only`, both directly on base: one
  // ahead and one behind.
  repo.git({"push", "-q", "origin", "remote-side:diverged", "--force"});
  repo.git({"checkout", "-q", "main"});
  repo.git({"fetch", "-q", "origin"});
  // Upstreams are set after the fetch, when the remote-tracking branches have their final
  // positions.
  for (const std::string branch : {"main", "feature", "diverged"}) {
    repo.git({"branch", "-q", "-u", "origin/" + branch, branch});
  }
  repo.git({"branch", "-q", "-u", "main", "side"});  // upstream is a local branch
  repo.git({"tag", "-a", "-m", "shared", "v1", base});
  repo.git({"push", "-q", "origin", "v1"});
  // ahead.txt exists on main alone, so this relies on main having been checked out again above.
  dirty_worktree(repo, "ahead.txt");
  return repo.path();
}

fs::path renames_binary_modes(GitFixture& repo) {
  repo.commit("files", {{"keep.txt", "k1\nk2\nk3\nk4\nk5\n"},
                        {"move.txt", "m1\nm2\nm3\nm4\nm5\n"},
                        {"edit.txt", "e1\ne2\ne3\ne4\ne5\ne6\n"},
                        {"empty.txt", ""},
                        {"tool.sh", "echo hi\n"},
                        {"gone.txt", "g\n"},
                        {"with space.txt", "s\n"},
                        {"image.bin", binary("png")}});
  repo.git({"mv", "move.txt", "moved.txt"});
  repo.git({"commit", "-q", "-m", "exact rename"});
  repo.git({"mv", "edit.txt", "edited.txt"});
  // Five three-byte lines survive, 15 bytes of a new size of 23, or about 65 percent. That is
  // above Git's default threshold of 50 percent, so the pair is found as a rename and not as a
  // deletion and an addition.
  write_file(repo.path() / "edited.txt", "e1\ne2\ne3\ne4\ne5\nchanged\n");
  repo.git({"add", "edited.txt"});
  repo.git({"commit", "-q", "-m", "rename with an edit"});
  // Both sides are the same empty blob, so this is an exact rename with no content to measure
  // similarity on.
  repo.git({"mv", "empty.txt", "still-empty.txt"});
  repo.git({"commit", "-q", "-m", "empty rename"});
  repo.commit("binary change", {{"image.bin", binary("gif")}});
  // Changes the mode in the index alone; the file on disk keeps its permissions.
  repo.git({"update-index", "--chmod=+x", "tool.sh"});
  repo.git({"commit", "-q", "-m", "mode change"});
  repo.git({"rm", "-q", "gone.txt"});
  repo.git({"commit", "-q", "-m", "deletion"});
  // keep.txt loses four lines in the same commit that adds its old content as copy.txt. Git's
  // ordinary copy detection considers files modified in that commit as sources, so copy.txt can be
  // traced back to keep.txt.
  repo.commit("copy of a modified file", {{"keep.txt", "k1\n"}, {"copy.txt", "k1\nk2\nk3\nk4\nk5\n"}});
  // The target is relative to the link's own directory; Git stores that text as the blob, with a
  // mode of its own.
  fs::create_symlink("keep.txt", repo.path() / "link");
  repo.git({"add", "link"});
  repo.git({"commit", "-q", "-m", "symbolic link"});
  repo.git({"mv", "image.bin", "picture.bin"});
  repo.git({"commit", "-q", "-m", "binary rename"});
  // HEAD~1 is the symbolic link commit. The spaces around the text make the readers agree on which
  // white space of a note is kept.
  repo.git({"notes", "add", "-m", "  a note  \n", "HEAD~1"});
  // Worktree: a binary change staged, a mode change and a deletion unstaged.
  write_file(repo.path() / "picture.bin", binary("jpeg"));
  repo.git({"add", "picture.bin"});
  fs::permissions(repo.path() / "keep.txt", fs::perms::owner_exec, fs::perm_options::add);
  fs::remove(repo.path() / "with space.txt");
  write_file(repo.path() / "copy.txt", "k1\nk2\n");
  return repo.path();
}

// Texts the readers must decode alike: bytes that are not UTF-8, a file of
// exactly the contents cap, one a byte over it whose last character the cut
// splits, and a name with a backslash in it.
fs::path undecodable_and_long_text(GitFixture& repo) {
  constexpr std::size_t kCap = 524'288;
  std::string lines;
  while (lines.size() + 64 < kCap - 1) lines += std::string(63, 'l') + "\n";
  // The loop stops at 8191 lines of 64 bytes, 524224 in total, and 63 more letters bring the text
  // to 524287, one byte under the cap.
  lines += std::string(kCap - 1 - lines.size(), 'm');
  // One more `m` makes wide.txt exactly 524288 bytes long, the largest size that needs no cut.
  repo.commit("texts", {{"latin1.txt", "caf\xE9\n\xFF\xFE\n"},
                        {"wide.txt", lines + "m"},
                        {"back\\slash.txt", "left\n"}});
  // The two bytes of the final character bring wide.txt to 524289, so a cut at the cap keeps the
  // first of them and drops the second. In latin1.txt a lone lead byte before a newline replaces
  // the earlier invalid pair.
  repo.commit("changed texts", {{"latin1.txt", "caf\xE9s\n\xC3\n"},
                                {"wide.txt", lines + "\xC3\xA9"},
                                {"back\\slash.txt", "right\n"}});
  return repo.path();
}

fs::path submodule(GitFixture& repo) {
  const auto commit = repo.commit("first", {{"a.txt", "1\n"}});
  // Mode 160000 marks a gitlink. It is written straight into the index with the repository's own
  // commit as target, so there is neither a .gitmodules file nor a submodule checkout at `module`.
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",module"});
  repo.git({"commit", "-q", "-m", "gitlink"});
  repo.commit("after", {{"b.txt", "2\n"}});
  return repo.path();
}

// Nothing is committed here, so HEAD names a branch that does not exist yet, and the staged file
// has no tree to be compared with but the empty one.
fs::path unborn(GitFixture& repo) {
  write_file(repo.path() / "new.txt", "n1\nn2\n");
  repo.git({"add", "new.txt"});
  write_file(repo.path() / "loose.txt", "l\n");
  return repo.path();
}

fs::path detached(GitFixture& repo) {
  repo.commit("first", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "1\n2\n"}, {"b.txt", "b\n"}});
  // HEAD moves back to the first commit while main keeps the second, so b.txt belongs to the
  // history but not to the checked-out commit.
  repo.git({"checkout", "-q", "--detach", "HEAD~1"});
  dirty_worktree(repo, "a.txt");
  // An untracked nested repository with a file of its own: "vendor/inner/".
  repo.git({"init", "-q", (repo.path() / "vendor" / "inner").string()});
  write_file(repo.path() / "vendor" / "inner" / "file.txt", "inner\n");
  return repo.path();
}

fs::path packed_and_loose(GitFixture& repo) {
  repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"branch", "packed"});
  repo.git({"branch", "moved-after-packing"});
  repo.git({"tag", "-a", "-m", "packed tag", "packed-tag"});
  // Moves the existing references into packed-refs and removes their loose files; what is created
  // or moved afterwards is loose again.
  repo.git({"pack-refs", "--all"});
  repo.commit("second", {{"a.txt", "2\n"}});
  repo.git({"branch", "loose"});
  // Leaves a loose file beside the stale packed entry of the same name. The loose value must win,
  // so a reader that trusts packed-refs would answer the first commit.
  repo.git({"branch", "-f", "moved-after-packing"});
  repo.git({"tag", "loose-tag"});
  return repo.path();
}

// Thousands of pull-request references beside a small history with a
// remote-tracking branch, a branch behind its upstream and a tag: half packed, half loose, one with a name
// that is not UTF-8, and a note. No listing shows them.
fs::path references_nobody_sees(GitFixture& repo) {
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  const auto second = repo.commit("second", {{"a.txt", "2\n"}});
  repo.git({"branch", "topic", base});
  // Writes the remote-tracking reference directly, without a remote being configured.
  repo.git({"update-ref", "refs/remotes/origin/main", base});
  repo.git({"branch", "-q", "-u", "main", "topic"});
  repo.git({"tag", "-a", "-m", "release", "v1", base});
  repo.git({"notes", "add", "-m", "a note", second});
  // Writes the loose reference file by hand, as an id and a newline: even numbers point at base
  // and odd ones at second.
  const auto pull = [&](int number, const std::string& kind) {
    write_file(repo.path() / ".git" / "refs" / "pull" / std::to_string(number) / kind,
               (number % 2 == 0 ? base : second) + "\n");
  };
  for (int number = 1; number <= 1500; ++number) pull(number, "merge");
  // Runs between the two loops on purpose: the 1500 `merge` references are packed, while the 1500
  // `head` ones written next stay loose.
  repo.git({"pack-refs", "--all"});
  for (int number = 1; number <= 1500; ++number) pull(number, "head");
  write_file(repo.path() / ".git" / "refs" / "pull" / "\xff" / "head", second + "\n");
  return repo.path();
}

// Lightweight tags on commits whose committer lines Git's listing cuts
// apart differently from a signature parser: no space before "<", spaces
// inside the brackets.
fs::path unusual_committer_lines(GitFixture& repo) {
  repo.commit("first", {{"a.txt", "1\n"}});
  // rev-parse ends its output with a newline; taking 40 characters leaves the bare object id,
  // which is needed inside the commit text below.
  const auto tree = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
  const std::pair<const char*, const char*> lines[] = {
      {"no-space", "NoSpace<nospace@example.com>"},
      {"spaced", "  Spaced  Name   <  spaced@example.com  >"}};
  for (const auto& [tag, committer] : lines) {
    write_file(repo.root() / tag, "tree " + tree + "\nauthor A <a@example.com> 1700000000 +0000\n" +
                                      "committer " + committer + " 1700000100 +0000\n\nodd committer\n");
    // --literally stores the object without the format checks that could reject such committer
    // lines.
    const auto commit = repo.git({"hash-object", "-t", "commit", "-w", "--literally",
                                  (repo.root() / tag).string()}).substr(0, 40);
    // These commits have no parents and no branch, so the tag is what makes them reachable.
    repo.git({"tag", tag, commit});
  }
  return repo.path();
}

fs::path dates_running_backwards(GitFixture& repo) {
  write_backward_dates_history(repo);
  return repo.path();
}

fs::path dates_running_backwards_with_graph(GitFixture& repo) {
  write_backward_dates_history(repo);
  repo.git({"commit-graph", "write", "--reachable"});
  // Runs after the commit graph has been written, so a walk has to combine commits listed in the
  // graph with commits that are not.
  append_commits(repo, "up2", 2, 1'600'000'000);
  return repo.path();
}

// The builder captures the fixture name by value because it is called long after this function has
// returned.
DifferentialRepository fixture_clone(std::string name, std::string fixture, bool references,
                                     bool status, bool changes, bool history) {
  return {std::move(name),
          [fixture](GitFixture& repo) {
            const auto clone = repo.root() / "clone";
            repo.git({"clone", "-q", libgit2_fixture_copy(repo, fixture).string(), clone.string()});
            return clone;
          },
          references, status, changes, history};
}

// Unlike the clone, this reads the copied repository itself, so the index and working files that
// the fixture ships are part of the comparison.
DifferentialRepository fixture_worktree(std::string name, std::string fixture, bool references,
                                        bool status, bool changes, bool history) {
  return {std::move(name),
          [fixture](GitFixture& repo) { return libgit2_fixture_copy(repo, fixture); },
          references, status, changes, history};
}

}  // namespace

fs::path libgit2_fixture_copy(GitFixture& repo, const std::string& name) {
  const auto target = repo.root() / "libgit2" / name;
  fs::create_directories(target.parent_path());
  // Copies links as links; following them would turn them into regular files and change what
  // status sees.
  fs::copy(kLibgit2Fixtures / name, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // Looks at the top level of the copy, and the existence test lets a fixture without some of
  // these names pass unchanged.
  for (const auto& [from, to] : {std::pair{".gitted", ".git"}, {"gitattributes", ".gitattributes"},
                                 {"gitignore", ".gitignore"}}) {
    if (fs::exists(target / from)) fs::rename(target / from, target / to);
  }
  return target;
}

const std::vector<DifferentialRepository>& differential_repositories() {
  // The four flags are references, status, changes and history, in the order of the struct's
  // fields. False demands a refusal: for NestedTag the library must decline the reference listing
  // yet serve the rest. The names become test names, so they must be unique and made of letters,
  // digits or underscores.
  static const std::vector<DifferentialRepository> repositories = {
      {"MergesOctopusCrissCross", merges, true, true, true, true},
      {"AnnotatedLightweightTags", tags, true, true, true, true},
      {"NestedTag", nested_tag, false, true, true, true},
      {"UnusualCommitterLines", unusual_committer_lines, true, true, true, true},
      {"RemoteTrackingAheadBehind", remote_tracking, true, true, true, true},
      {"RenamesBinaryModes", renames_binary_modes, true, true, true, true},
      {"UndecodableAndLongText", undecodable_and_long_text, true, true, true, true},
      {"Submodule", submodule, true, false, true, false},
      {"UnbornHead", unborn, true, true, false, true},
      {"DetachedHead", detached, true, true, true, true},
      {"PackedAndLooseRefs", packed_and_loose, true, true, true, true},
      {"ReferencesNobodySees", references_nobody_sees, true, true, true, true},
      {"DatesRunningBackwards", dates_running_backwards, true, true, true, true},
      {"DatesRunningBackwardsWithCommitGraph", dates_running_backwards_with_graph, true, true, true, true},
      fixture_clone("Libgit2TestrepoClone", "testrepo.git", false, true, true, false),
      fixture_clone("Libgit2TwowaymergeClone", "twowaymerge.git", true, true, true, true),
      fixture_worktree("Libgit2Status", "status", true, false, true, true),
      fixture_worktree("Libgit2Renames", "renames", true, true, true, true),
      fixture_worktree("Libgit2Typechanges", "typechanges", true, true, true, false),
  };
  return repositories;
}

}  // namespace quorvanta::testing
