/*
 * Lists a repository's branches and tags through libgit2. collect takes the shown references,
 * looks up what they point at, and writes local branches and tags as record text while remote
 * branches become finished structs. The texts are then parsed, with branch counts and remote tags
 * added, and the three lists are joined and sorted. branches_counted_in_process enters at the
 * counting step with records from its caller. Both start with open_plain_history, because the
 * later steps take commits and parents as stored. A decline from a step is passed up and ends the
 * call, so no partial list is returned.
 */
#include "references/library_references.hpp"

#include <map>

#include "git_library/git_library.hpp"
#include "read_only_git/shown_references.hpp"
#include "references/branch_counts.hpp"
#include "references/collect_references.hpp"
#include "references/commit_header.hpp"
#include "references/count_memo.hpp"
#include "references/remote_tags.hpp"
#include "repository/kept_references.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references::library {
namespace {

namespace gl = git_library;
using Decline = std::unexpected<RepositoryError>;

// The trailing slash belongs to the prefix: a name such as "refs/headsman" must not match, and
// cutting by the prefix's size leaves the short name without a leading slash.
constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kTags = "refs/tags/";
constexpr std::string_view kRemotes = "refs/remotes/";
constexpr std::string_view kAmbiguous = "Ambiguous short reference names require CLI";

// The names of a directory's entries; none when it cannot be listed.
std::optional<std::unordered_set<std::string>> entry_names(const std::filesystem::path& directory) {
  std::unordered_set<std::string> names;
  // The error_code overloads keep an unreadable directory from throwing. A failed open or
  // increment ends the loop, so the check after it is what tells a complete set from one cut
  // short.
  std::error_code error;
  std::filesystem::directory_iterator entry(directory, error);
  for (const std::filesystem::directory_iterator end; !error && entry != end; entry.increment(error)) {
    names.insert(entry->path().filename().native());
  }
  if (error) return std::nullopt;
  return names;
}

// `%(refname:short)` keeps a name whole only when none of Git's other
// revision rules would find another reference under the short name; then it
// writes e.g. "heads/main". Such names are left to Git. The references of the
// shown namespaces are known; one outside them ("refs/pull/1" against a
// branch "pull/1") is looked up only when refs/ holds its first name at all.
class ShortNames {
 public:
  // Members are initialised in the order they are declared below, not in the order of this list.
  // The two directories must stay declared before the sets computed from them.
  ShortNames(git_repository* repository, std::unordered_set<std::string> shown_names)
      : repository_(repository),
        git_directory_(gl::git_directory(repository)),
        common_directory_(gl::common_directory(repository)),
        shown_names_(std::move(shown_names)),
        other_top_level_names_(
            read_only_git::other_top_level_names(git_directory_, common_directory_)),
        git_directory_entries_(entry_names(git_directory_)),
        common_directory_entries_(entry_names(common_directory_)) {}

  // Gives the short name or declines. The checks run from cheap to costly: text tests, then the
  // set of shown names, then a reference lookup, then the file system.
  std::expected<std::string, RepositoryError> unambiguous(std::string_view full_name) const {
    auto name = short_name(full_name);
    if (!name) return name;
    // A branch "refs/heads/tags/v1" shortens to "tags/v1", which Git could also read as the tag
    // v1. Declining here also keeps "refs/" + text, further down, from pointing back into a shown
    // namespace.
    if (name->starts_with("heads/") || name->starts_with("tags/") ||
        name->starts_with("remotes/")) {
      return Decline(error(std::string(kAmbiguous)));
    }
    // Git abbreviates refs/remotes/<remote>/HEAD to the remote's name.
    if (full_name.starts_with(kRemotes) && full_name.ends_with("/HEAD")) {
      return Decline(error(std::string(kAmbiguous)));
    }
    const std::string& text = *name;
    // For refs/tags/v1 the text is "v1"; if refs/heads/v1 is shown as well, the name is declined.
    // One candidate can be the reference itself, so it is compared with full_name first. The
    // "/HEAD" candidate covers a branch "origin" beside refs/remotes/origin/HEAD.
    for (const auto& candidate : {std::string(kTags) + text, std::string(kHeads) + text,
                                  std::string(kRemotes) + text,
                                  std::string(kRemotes) + text + "/HEAD"}) {
      if (candidate != full_name && shown_names_.contains(candidate)) {
        return Decline(error(std::string(kAmbiguous)));
      }
    }
    // A failed lookup is passed on as an error and not taken for "no such reference", since that
    // would let an ambiguous name through.
    auto elsewhere = exists_outside_shown("refs/" + text);
    if (!elsewhere) return Decline(std::move(elsewhere.error()));
    if (*elsewhere) return Decline(error(std::string(kAmbiguous)));
    if (names_a_file(text)) return Decline(error(std::string(kAmbiguous)));
    return name;
  }

 private:
  // Whether "refs/<text>" names a reference outside the shown namespaces
  // (texts starting with "heads/", "tags/" or "remotes/" are declined before).
  std::expected<bool, RepositoryError> exists_outside_shown(const std::string& full_name) const {
    // Drops "refs/", five characters, which the one caller has just put in front. "refs/pull/1"
    // leaves "pull/1", whose first component "pull" decides whether a lookup is worth making.
    const auto below = std::string_view(full_name).substr(5);
    if (!other_top_level_names_.contains(std::string(read_only_git::first_component(below)))) {
      return false;
    }
    git_reference* raw = nullptr;
    const int code = git_reference_lookup(&raw, repository_, full_name.c_str());
    const gl::Reference found(raw);
    // Not found is an answer here, not a failure: the first component exists under refs/ but this
    // reference does not. Other negative codes decline.
    if (code == GIT_ENOTFOUND) return false;
    if (code < 0) return Decline(error(code));
    return true;
  }

  // Whether "<git directory>/<text>" (or the common directory's) exists, as
  // for HEAD or FETCH_HEAD. Only a text whose first component is one of the
  // directories' own entries (listed once) costs a look at the file system.
  bool names_a_file(const std::string& text) const {
    // Joining an empty text to a directory names the directory itself, which exists, so without
    // this line an empty text would count as a file.
    if (text.empty()) return false;
    const std::string first(read_only_git::first_component(text));
    const auto listed = [&first](const std::optional<std::unordered_set<std::string>>& entries) {
      // A directory whose entries could not be listed counts as possibly holding the name, so the
      // file system is asked instead of the name being passed unchecked.
      return !entries || entries->contains(first);
    };
    // The look is skipped only when both directories lack the first component. In a linked
    // worktree they differ, and a name found in either one makes the text ambiguous.
    if (!listed(git_directory_entries_) && !listed(common_directory_entries_)) return false;
    return gl::entry_exists(git_directory_ / text) || gl::entry_exists(common_directory_ / text);
  }

  // Borrowed, not owned: the repository must stay open as long as this object is used for lookups.
  git_repository* repository_;
  std::filesystem::path git_directory_;
  std::filesystem::path common_directory_;
  // Full names such as "refs/heads/main", not short ones; the candidates in unambiguous are built
  // to match.
  std::unordered_set<std::string> shown_names_;
  std::unordered_set<std::string> other_top_level_names_;
  // No value means that the directory could not be listed, which differs from an empty set.
  std::optional<std::unordered_set<std::string>> git_directory_entries_;
  std::optional<std::unordered_set<std::string>> common_directory_entries_;
};

// Copies the name out, because the library's text belongs to the reference and goes away with it.
// Git does not require reference names to be UTF-8, hence the check.
std::expected<std::string, RepositoryError> reference_name(const git_reference* reference) {
  const std::string_view name = git_reference_name(reference);
  if (!support::utf8::is_valid(name)) {
    return Decline(error("invalid UTF-8 in reference name"));
  }
  return std::string(name);
}

// A shown reference: its name, whether it is symbolic, and the id of the
// object it resolves to.
struct Listed {
  std::string name;
  bool symbolic = false;
  // Kept in binary form, ready for object lookups; gl::hex turns it into text where a record needs
  // it.
  git_oid target{};
};

// The object a reference points at, and its id as text.
struct Resolved {
  gl::Object object;
  std::string id;
};

// Accepts an object of whatever type. Callers that need a commit or a tag must check the type
// before they cast.
std::expected<Resolved, RepositoryError> look_up(git_repository* repository, const git_oid& target) {
  git_object* object = nullptr;
  if (const int code = git_object_lookup(&object, repository, &target, GIT_OBJECT_ANY); code < 0) {
    return Decline(error(code));
  }
  return Resolved{gl::Object(object), gl::hex(target)};
}

// One walk of the shown namespaces, each reference resolved to a direct one.
std::expected<std::vector<Listed>, RepositoryError> walk_shown_references(git_repository* repository) {
  auto references = read_only_git::shown_references(repository);
  if (!references) return Decline(error(std::move(references.error())));
  std::vector<Listed> listed;
  listed.reserve(references->size());
  for (const auto& reference : *references) {
    auto name = reference_name(reference.get());
    if (!name) return Decline(std::move(name.error()));
    git_reference* direct_raw = nullptr;
    // Follows a symbolic reference to the direct one behind it. One that leads nowhere fails here
    // and declines the whole listing.
    if (const int code = git_reference_resolve(&direct_raw, reference.get()); code < 0) {
      return Decline(error(code));
    }
    const gl::Reference direct(direct_raw);
    const git_oid* target = git_reference_target(direct.get());
    if (target == nullptr) return Decline(error("Missing reference target"));
    // The symbolic flag is read from the original reference, as the resolved one is always direct.
    // The target comes from the resolved one and is copied before that is freed.
    listed.push_back({std::move(*name), git_reference_symbolic_target(reference.get()) != nullptr, *target});
  }
  return listed;
}

// The references the repository summary read a moment ago, when their files
// did not change since; otherwise one walk of their own.
std::expected<std::vector<Listed>, RepositoryError> shown_references(git_repository* repository) {
  const auto kept = repository::kept_references::reuse(gl::common_directory(repository));
  if (!kept) return walk_shown_references(repository);
  std::vector<Listed> listed;
  listed.reserve(kept->size());
  for (const auto& reference : *kept) {
    git_oid target{};
    // The library also accepts an id shorter than full length and fills it up with zeros, so a
    // successful parse is not enough and the length is checked too. One bad entry drops the list
    // built so far and walks the references afresh.
    if (const int code = git_oid_fromstrn(&target, reference.target.data(), reference.target.size());
        code < 0 || reference.target.size() != GIT_OID_HEXSZ) {
      return walk_shown_references(repository);
    }
    listed.push_back({reference.name, reference.symbolic_target.has_value(), target});
  }
  return listed;
}

// Gives the upstream's short name, or an empty text when the branch has none configured. An
// upstream that is configured but has no reference declines.
std::expected<std::string, RepositoryError> upstream_field(git_repository* repository,
                                                           git_config* config,
                                                           const std::string& branch,
                                                           const ShortNames& names) {
  git_reference* local_raw = nullptr;
  if (const int code = git_branch_lookup(&local_raw, repository, branch.c_str(), GIT_BRANCH_LOCAL);
      code < 0) {
    return Decline(error(code));
  }
  const gl::Reference local(local_raw);
  git_reference* upstream_raw = nullptr;
  const int code = git_branch_upstream(&upstream_raw, local.get());
  const gl::Reference upstream(upstream_raw);
  // The upstream's name must pass the same ambiguity rules as a listed name, because it is written
  // into the record in short form.
  if (code == 0) {
    auto name = reference_name(upstream.get());
    if (!name) return name;
    return names.unambiguous(*name);
  }
  if (code != GIT_ENOTFOUND) return Decline(error(code));
  // Taken before the configuration is read: a further failing library call would replace the
  // stored error message, and this text is the reason given below.
  const std::string lookup_error = read_only_git::library::error_text(code);
  // Git still names an upstream that is configured but has no reference.
  git_config_entry* merge_raw = nullptr;
  // For a branch "topic" the key is "branch.topic.merge". If it is absent, the branch has no
  // upstream and the field stays empty. A key that is present, or an error in reading it, declines
  // with the first lookup's text.
  const int merge_code =
      git_config_get_entry(&merge_raw, config, ("branch." + branch + ".merge").c_str());
  const gl::ConfigEntry merge(merge_raw);
  if (merge_code == GIT_ENOTFOUND) return std::string();
  return Decline(error(lookup_error));
}

// What collect gathers in its loop. Branches and tags stay text until the loop ends, since parsing
// the branches needs the full list of remote branches.
struct Texts {
  std::string local_branches;
  std::string tags;
  std::vector<RepositoryReference> remote_branches;
};

std::expected<void, RepositoryError> add_remote_branch(Texts& texts, const std::string& name,
                                                       std::string display_name,
                                                       const Resolved& resolved) {
  // Gives three texts (seconds, name, bracketed e-mail), empty ones if the object is no commit, so
  // the indexes 0 to 2 below are valid in either case.
  auto author = commit_signature(resolved.object.get(), CommitPerson::Author);
  if (!author) return Decline(std::move(author.error()));
  RepositoryReference reference;
  reference.full_name = name;
  reference.display_name = std::move(display_name);
  reference.target = resolved.id;
  reference.kind = ReferenceKind::Remote;
  reference.local = false;
  auto head = commit_head_metadata((*author)[0], (*author)[1], (*author)[2]);
  reference.head_authored_at = head.authored_at;
  reference.head_author_name = std::move(head.author_name);
  reference.head_author_email = std::move(head.author_email);
  texts.remote_branches.push_back(std::move(reference));
  return {};
}

using Odb = std::unique_ptr<git_odb, gl::Deleter<git_odb_free>>;
using OdbObject = std::unique_ptr<git_odb_object, gl::Deleter<git_odb_object_free>>;

// A lightweight tag's committer fields: those of the commit it names (read
// from the commit's header alone), three empty texts for any other object.
std::expected<std::vector<std::string>, RepositoryError> lightweight_tag_committer(
    git_repository* repository, git_odb_object* raw, const git_oid& target) {
  if (git_odb_object_type(raw) == GIT_OBJECT_COMMIT) {
    // A view into the raw object's own buffer, without a copy. It is valid as long as the caller
    // holds that object, which add_tag does for the whole call.
    const std::string_view text(static_cast<const char*>(git_odb_object_data(raw)), git_odb_object_size(raw));
    auto fields = [&]() -> std::expected<std::vector<std::string>, RepositoryError> {
      // The short way parses the committer from the header alone. If that gives nothing, the
      // commit is looked up and parsed by the library.
      if (const auto committer = committer_from_header(text)) return signature(committer.get());
      auto resolved = look_up(repository, target);
      if (!resolved) return Decline(std::move(resolved.error()));
      return commit_signature(resolved->object.get(), CommitPerson::Committer);
    }();
    if (!fields) return fields;
    // The name and e-mail as Git's listing cuts them from the line, which
    // differs from the library's parse where the line is unusual (no space
    // before "<", spaces inside the brackets).
    if (const auto texts = committer_texts_as_git_lists_them(text)) {
      // These texts come straight from the header and have not passed the check in signature, so
      // they are checked again before they replace the name and e-mail. The time in field 0 stays
      // as parsed.
      if (!support::utf8::is_valid(texts->name) || !support::utf8::is_valid(texts->email)) {
        return Decline(error("invalid UTF-8 in signature"));
      }
      (*fields)[1] = std::string(texts->name);
      (*fields)[2] = std::string(texts->email);
    }
    return fields;
  }
  // Any other object is read whole.
  auto resolved = look_up(repository, target);
  if (!resolved) return Decline(std::move(resolved.error()));
  // For a tree or blob this gives three empty texts, so the record keeps its number of fields.
  return commit_signature(resolved->object.get(), CommitPerson::Committer);
}

// Appends nine fields to the three that add_tag has set: pointed id, "tag", three for the tagger,
// three empty committer fields and the pointed type. The order and number must match the
// lightweight form there.
std::expected<void, RepositoryError> add_annotated_tag_fields(git_repository* repository, git_odb* odb,
                                                              const git_oid& target,
                                                              std::vector<std::string>& fields) {
  auto resolved = look_up(repository, target);
  if (!resolved) return Decline(std::move(resolved.error()));
  // The cast holds because add_tag calls this only after the raw read has reported a tag object.
  const auto* tag = reinterpret_cast<const git_tag*>(resolved->object.get());
  // Only the pointed object's type is needed: its header, not its contents.
  std::size_t size = 0;
  git_object_t pointed_type = GIT_OBJECT_INVALID;
  if (const int code = git_odb_read_header(&size, &pointed_type, odb, git_tag_target_id(tag)); code < 0) {
    return Decline(error(code));
  }
  // With a tag that points at another tag, the header read here describes the inner tag and not
  // the object finally reached, so Git is left to peel it.
  if (pointed_type == GIT_OBJECT_TAG) {
    return Decline(error("Nested tag peeling requires CLI semantics"));
  }
  fields.push_back(gl::hex(*git_tag_target_id(tag)));
  fields.push_back("tag");
  // A tag object may lack a tagger line, and the library then returns null. Three empty texts hold
  // the places.
  if (const git_signature* tagger = git_tag_tagger(tag)) {
    auto texts_of = signature(tagger);
    if (!texts_of) return Decline(std::move(texts_of.error()));
    fields.insert(fields.end(), texts_of->begin(), texts_of->end());
  } else {
    fields.insert(fields.end(), {"", "", ""});
  }
  fields.insert(fields.end(), {"", "", ""});
  fields.emplace_back(git_object_type2string(pointed_type));
  return {};
}

// A tag's record. The object is read raw first: a lightweight tag needs no
// more of it than its type and, for a commit, the committer line.
std::expected<void, RepositoryError> add_tag(git_repository* repository, git_odb* odb, Texts& texts,
                                             const std::string& name, std::string display_name,
                                             const git_oid& target) {
  git_odb_object* raw_object = nullptr;
  if (const int code = git_odb_read(&raw_object, odb, &target); code < 0) return Decline(error(code));
  const OdbObject raw(raw_object);
  // Both kinds of tag end up with twelve fields. A lightweight one adds five, three for the
  // committer and one empty: 3 + 5 + 3 + 1. An annotated one adds nine: 3 + 9.
  std::vector<std::string> fields{name, std::move(display_name), gl::hex(target)};
  if (git_odb_object_type(raw.get()) != GIT_OBJECT_TAG) {
    auto committer = lightweight_tag_committer(repository, raw.get(), target);
    if (!committer) return Decline(std::move(committer.error()));
    fields.insert(fields.end(), {"", "commit", "", "", ""});
    fields.insert(fields.end(), committer->begin(), committer->end());
    fields.emplace_back("");
  } else if (auto annotated = add_annotated_tag_fields(repository, odb, target, fields); !annotated) {
    return annotated;
  }
  auto line = record(fields);
  if (!line) return Decline(std::move(line.error()));
  texts.tags += *line;
  return {};
}

// The local branches with their counts. The pairs to count are found by
// reading the records once; the first pair not counted before starts the
// one walk that counts them all.
std::expected<std::vector<RepositoryReference>, RepositoryError> branches_with_counts(
    git_repository* repository, const std::filesystem::path& path, std::string_view records,
    const std::vector<RepositoryReference>& remote_branches) {
  // Filled by a first parse whose result is thrown away. The counts of 0 and 0 it returns are
  // placeholders; the parse serves to collect the pairs and to stop early on records that do not
  // parse.
  std::vector<CountedPair> pairs;
  const auto record_pair = [&](std::string_view local, std::optional<std::string_view> upstream)
      -> std::expected<AheadBehind, RepositoryError> {
    // A branch level with its upstream needs no walk: both counts are 0. counted_pair makes the
    // same test, and the two must agree, or a pair would be asked for that was not collected.
    if (upstream && *upstream != local) pairs.push_back({std::string(local), std::string(*upstream)});
    return AheadBehind{0, 0};
  };
  if (auto read = parse_reference_records_with_counts(ReferenceKind::Branch, records,
                                                      remote_branches, record_pair);
      !read) {
    return read;
  }
  // Stays empty until counted_pair is first called with a pair that differs, and holds the counts
  // of all collected pairs from then on. If no such call comes, no walk is made.
  std::optional<std::map<std::pair<std::string, std::string>, AheadBehind>> counted;
  const auto counted_pair = [&](std::string_view local, std::optional<std::string_view> upstream)
      -> std::expected<AheadBehind, RepositoryError> {
    if (!upstream || *upstream == local) return AheadBehind{0, 0};
    if (!counted) {
      auto counts = count_pairs(repository, pairs);
      if (!counts) return Decline(std::move(counts.error()));
      counted.emplace();
      for (std::size_t index = 0; index < pairs.size(); ++index) {
        // Counts are matched to pairs by index. Two branches at the same commit with the same
        // upstream commit may give the same pair twice; emplace keeps the first entry.
        counted->emplace(std::pair{pairs[index].local, pairs[index].upstream}, (*counts)[index]);
      }
    }
    const auto found = counted->find({std::string(local), std::string(*upstream)});
    // Not reached while both parses see the same records and remote branches. It declines rather
    // than reporting a count of zero.
    if (found == counted->end()) return Decline(error("Branch counts missing a pair"));
    return found->second;
  };
  // The callback holds references to pairs and counted, which is sound because the parse finishes
  // before this function's locals are gone.
  return parse_reference_records_with_counts(ReferenceKind::Branch, records, remote_branches,
                                             remembering_counts(path, CountingReader::Library, counted_pair));
}

}  // namespace

RepositoryError error(std::string reason) { return gl::refusal(std::move(reason)); }

RepositoryError error(int library_code) { return gl::library_failure(library_code); }

// "refs/remotes/origin/main" becomes "origin/main": the remote's name stays in. No ambiguity is
// checked here; ShortNames does that.
std::expected<std::string, RepositoryError> short_name(std::string_view full_name) {
  for (const auto prefix : {kHeads, kTags, kRemotes}) {
    if (full_name.starts_with(prefix)) return std::string(full_name.substr(prefix.size()));
  }
  return Decline(error("Unsupported reference namespace"));
}

// {"a", "", "b"} becomes a, U+001F, U+001F, b, NUL. Empty fields keep their place, so positions
// hold for the parser.
std::expected<std::string, RepositoryError> record(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    // A separator inside a value would shift the fields after it, and a line break could be taken
    // for a record's edge. There is no escape form, so such a value declines.
    if (fields[index].find_first_of("\n\r\x1f") != std::string::npos) {
      return Decline(error("Unsupported reference metadata encoding"));
    }
    if (index > 0) line.push_back('\x1f');
    line += fields[index];
  }
  // The listing's records end with NUL, as the command line asks Git for.
  line.push_back('\0');
  return line;
}

// Null name or e-mail counts as empty. The brackets are added even then, so an empty e-mail gives
// "<>", unlike the empty text commit_signature gives for an object that is no commit. The time
// zone offset is left out.
std::expected<std::vector<std::string>, RepositoryError> signature(const git_signature* signature) {
  const std::string_view name = signature->name ? signature->name : "";
  const std::string_view email = signature->email ? signature->email : "";
  if (!support::utf8::is_valid(name) || !support::utf8::is_valid(email)) {
    return Decline(error("invalid UTF-8 in signature"));
  }
  return std::vector<std::string>{std::to_string(signature->when.time), std::string(name),
                                  "<" + std::string(email) + ">"};
}

std::expected<std::vector<std::string>, RepositoryError> commit_signature(const git_object* object,
                                                                          CommitPerson person) {
  // Three texts and not an empty vector, because callers index 0 to 2 or append them as three
  // fields. The check also makes the cast below valid.
  if (git_object_type(object) != GIT_OBJECT_COMMIT) return std::vector<std::string>(3);
  const auto* commit = reinterpret_cast<const git_commit*>(object);
  return signature(person == CommitPerson::Author ? git_commit_author(commit)
                                                  : git_commit_committer(commit));
}

namespace {

// The repository, when its commits' parents are those Git walks: no shallow
// or grafted history, SHA-1 objects, no replacement references (a
// replacement reference anywhere hands the whole listing to Git).
std::expected<std::pair<gl::Repository, gl::Config>, RepositoryError> open_plain_history(
    const std::filesystem::path& path) {
  // Hands back the open repository together with its configuration; the caller keeps the pair
  // alive while it uses pointers taken from them.
  auto repository = gl::open_for_reading(path);
  if (!repository) return Decline(std::move(repository.error()));
  git_repository* repo = repository->get();
  const auto common = gl::common_directory(repo);
  // The presence of either file is enough to decline, whatever it holds. Both are looked for in
  // the common directory, which linked worktrees share.
  if (gl::entry_exists(common / "shallow") || gl::entry_exists(common / "info" / "grafts")) {
    return Decline(error("Shallow/grafted traversal requires CLI"));
  }
  auto config = gl::configuration(repo);
  if (!config) return Decline(std::move(config.error()));
  if (auto sha1 = gl::require_sha1(config->get(), "Unsupported object format"); !sha1) {
    return Decline(std::move(sha1.error()));
  }
  auto replaced = gl::has_replacement_references(repo);
  if (!replaced) return Decline(std::move(replaced.error()));
  if (*replaced) return Decline(error("Replacement objects require CLI traversal"));
  return std::pair{std::move(*repository), std::move(*config)};
}

}  // namespace

std::expected<std::vector<RepositoryReference>, RepositoryError> branches_counted_in_process(
    const std::filesystem::path& path, std::string_view local_branch_records,
    const std::vector<RepositoryReference>& remote_branches) {
  // The opened pair stays in scope until the counting returns, as the raw repository pointer
  // passed on is borrowed from it.
  auto opened = open_plain_history(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return branches_with_counts(opened->first.get(), path, local_branch_records, remote_branches);
}

std::expected<std::vector<RepositoryReference>, RepositoryError> collect(
    const std::filesystem::path& path) {
  auto opened = open_plain_history(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  git_repository* repo = opened->first.get();
  auto& config = opened->second;

  // Only the namespaces the listing shows are read.
  auto references = shown_references(repo);
  if (!references) return Decline(std::move(references.error()));
  // Gathered in full before the first name is checked: a tag that comes late in the list can make
  // an early branch's name ambiguous.
  std::unordered_set<std::string> names;
  names.reserve(references->size());
  for (const auto& reference : *references) names.insert(reference.name);
  const ShortNames short_names(repo, std::move(names));

  git_odb* raw_odb = nullptr;
  if (const int code = git_repository_odb(&raw_odb, repo); code < 0) return Decline(error(code));
  const Odb odb(raw_odb);

  Texts texts;
  // Declines when two references end up with one short name. This includes skipped remote HEADs,
  // whose names do not go through the checks in ShortNames.
  std::unordered_set<std::string> seen_short_names;
  for (const auto& reference : *references) {
    const std::string& name = reference.name;
    // A remote's symbolic HEAD is not listed, but its short name still counts.
    const bool skipped_remote_head = name.starts_with(kRemotes) && reference.symbolic;
    // unambiguous declines a name under refs/remotes/ that ends in "/HEAD". Asking it about a
    // symbolic remote HEAD would hand over every repository that has one, though the entry is not
    // even listed.
    auto display_name = skipped_remote_head ? short_name(name) : short_names.unambiguous(name);
    if (!display_name) return Decline(std::move(display_name.error()));
    if (!seen_short_names.insert(*display_name).second) {
      return Decline(error(std::string(kAmbiguous)));
    }
    const bool remote = name.size() > 12 && name.starts_with(kRemotes);
    const bool local = !remote && name.size() >= 11 && name.starts_with(kHeads);
    // What is left is a tag, since short_name has already declined names outside the three
    // namespaces. The display name can be moved away because the loop continues at once.
    if (!remote && !local) {
      if (auto added = add_tag(repo, odb.get(), texts, name, std::move(*display_name), reference.target);
          !added) {
        return Decline(std::move(added.error()));
      }
      continue;
    }
    // Comes before the skip below, so a remote HEAD whose object cannot be read still declines the
    // listing.
    auto resolved = look_up(repo, reference.target);
    if (!resolved) return Decline(std::move(resolved.error()));

    if (remote) {
      if (skipped_remote_head) continue;
      if (auto added = add_remote_branch(texts, name, std::move(*display_name), *resolved);
          !added) {
        return Decline(std::move(added.error()));
      }
    } else {
      // The display name serves as the branch name for the lookup: for a local branch it is
      // exactly the full name without "refs/heads/".
      auto upstream = upstream_field(repo, config.get(), *display_name, short_names);
      if (!upstream) return Decline(std::move(upstream.error()));
      auto author = commit_signature(resolved->object.get(), CommitPerson::Author);
      if (!author) return Decline(std::move(author.error()));
      // Seven fields: full name, short name, commit id, upstream, then the author's seconds, name
      // and e-mail. The upstream is empty when none is configured.
      auto line = record({name, *display_name, resolved->id, *upstream, (*author)[0], (*author)[1],
                          (*author)[2]});
      if (!line) return Decline(std::move(line.error()));
      texts.local_branches += *line;
    }
  }

  // Must run before the remote branches are moved into the result, since the branch parser reads
  // them.
  auto branches = branches_with_counts(repo, path, texts.local_branches, texts.remote_branches);
  if (!branches) return Decline(std::move(branches.error()));
  // Without tag records there is nothing to compare, so remote tags are not collected.
  const RemoteTagMap remote_tags =
      texts.tags.empty() ? RemoteTagMap{} : collect_remote_tags_with(path, query_remote_tags);
  auto tags = parse_tag_records(texts.tags, remote_tags);
  if (!tags) return Decline(std::move(tags.error()));

  std::vector<RepositoryReference> result = std::move(texts.remote_branches);
  result.reserve(result.size() + branches->size() + tags->size());
  std::ranges::move(*branches, std::back_inserter(result));
  std::ranges::move(*tags, std::back_inserter(result));
  // The lists were appended as remote branches, local branches, tags; the sort sets the final
  // order across all three.
  sort_references(result);
  return result;
}

}  // namespace quorvanta::references::library
