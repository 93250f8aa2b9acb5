/*
 * Parses the two ids of a pair, has CommitNodes resolve both tips, then lets count_pair walk down
 * from them, asking CommitNodes for further commits as it meets them. Nodes are named by their
 * index in one vector that grows during the walks and serves all pairs. A node must have gone
 * through known() before its level is used to queue it. A failure anywhere ends the whole call, so
 * a partial list of counts is not returned.
 */
#include "references/branch_counts.hpp"

#include <cstring>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>

#include "commit_graph/graph_reader.hpp"
#include "git_library/git_library.hpp"
#include "references/library_references.hpp"

namespace quorvanta::references::library {
namespace {

namespace gl = git_library;
using commit_graph::CommitId;
using commit_graph::GraphReader;
using Decline = std::unexpected<RepositoryError>;

// Object ids are digests and so evenly spread already; their leading bytes do as the hash.
struct IdHash {
  std::size_t operator()(const CommitId& id) const {
    std::size_t hash;
    std::memcpy(&hash, id.data(), sizeof hash);
    return hash;
  }
};

// With parents_known set and level still 0, the parents have been read but their own levels are
// awaited.
struct Node {
  CommitId id{};
  std::uint32_t level = 0;  // 0 until known
  bool parents_known = false;
  std::vector<std::uint32_t> parents;  // node indexes
};

// The commits met so far, each with its parents and level once asked for.
class CommitNodes {
 public:
  CommitNodes(git_repository* repository, std::optional<GraphReader> graph)
      : repository_(repository), graph_(std::move(graph)) {}

  // The reference holds only until the next call of known(), which may add nodes and so move them
  // all.
  Node& operator[](std::uint32_t index) { return nodes_[index]; }

  // The node of `id` with its parents and level known.
  std::expected<std::uint32_t, RepositoryError> known(const CommitId& id) {
    // Goes depth first with a stack of its own, so a long history cannot exhaust the call stack.
    // For a root A and its child B, both outside the graph: B pushes A, A gets level 1 and is
    // popped, then B is met again and gets 2.
    const std::uint32_t first = slot(id);
    std::vector<std::uint32_t> pending{first};
    while (!pending.empty()) {
      const std::uint32_t index = pending.back();
      // Two children can push the same parent before it is settled; the later visit ends here.
      if (nodes_[index].level != 0) {
        pending.pop_back();
        continue;
      }
      if (!nodes_[index].parents_known) {
        if (auto read = read_parents(index); !read) return Decline(std::move(read.error()));
        // A level from the graph settles the commit at once. Its parents have only been given
        // nodes and are read when a walk gets to them.
        if (nodes_[index].level != 0) continue;
      }
      // Outside the graph a level is one above the highest parent's.
      std::uint32_t highest = 0;
      bool ready = true;
      for (const std::uint32_t parent : nodes_[index].parents) {
        if (nodes_[parent].level == 0) {
          ready = false;
          pending.push_back(parent);
        } else {
          highest = std::max(highest, nodes_[parent].level);
        }
      }
      // The maximum is not complete until every parent has a level, so the node waits below its
      // parents on the stack.
      if (!ready) continue;
      // Checked before adding one, as the sum would wrap to 0, which stands for an unknown level.
      if (highest == std::numeric_limits<std::uint32_t>::max()) {
        return Decline(error("History too deep to count"));
      }
      nodes_[index].level = highest + 1;
      pending.pop_back();
    }
    return first;
  }

 private:
  std::uint32_t slot(const CommitId& id) {
    // The size before the push is the index the new node gets, so index_ and nodes_ must grow
    // together.
    const auto [found, added] = index_.try_emplace(id, static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(Node{.id = id});
    return found->second;
  }

  std::expected<void, RepositoryError> read_parents(std::uint32_t index) {
    const CommitId id = nodes_[index].id;
    std::vector<CommitId> parents;
    std::uint32_t level = 0;
    auto in_graph = graph_ ? graph_->find(id) : std::optional<commit_graph::GraphCommit>{};
    // A graph that cannot be read declines; a commit it does not hold, or having no graph, is an
    // empty answer and leads to the library lookup below.
    if (!in_graph) return Decline(error(std::move(in_graph.error())));
    if (*in_graph) {
      level = (*in_graph)->level;
      parents = std::move((*in_graph)->parents);
    } else {
      git_oid oid;
      std::memcpy(oid.id, id.data(), id.size());
      git_commit* raw = nullptr;
      if (const int code = git_commit_lookup(&raw, repository_, &oid); code < 0) {
        return Decline(error(code));
      }
      const gl::Commit commit(raw);
      const unsigned count = git_commit_parentcount(commit.get());
      for (unsigned parent = 0; parent < count; ++parent) {
        CommitId parent_id;
        std::memcpy(parent_id.data(), git_commit_parent_id(commit.get(), parent)->id, parent_id.size());
        parents.push_back(parent_id);
      }
    }
    // Gathered aside and stored by index afterwards: slot() may reallocate nodes_, so no reference
    // into it may live across this loop.
    std::vector<std::uint32_t> parent_nodes;
    parent_nodes.reserve(parents.size());
    for (const auto& parent : parents) parent_nodes.push_back(slot(parent));
    nodes_[index].parents = std::move(parent_nodes);
    nodes_[index].parents_known = true;
    // Still 0 for a commit read through the library, which tells known() to work the level out.
    nodes_[index].level = level;
    return {};
  }

  git_repository* repository_;
  std::optional<GraphReader> graph_;
  std::vector<Node> nodes_;
  std::unordered_map<CommitId, std::uint32_t, IdHash> index_;
};

std::expected<CommitId, RepositoryError> parse(const std::string& hex) {
  git_oid oid;
  // git_oid_fromstrn also takes a shorter prefix, so "abc" would parse; the length check turns it
  // into GIT_EINVALID.
  if (const int code = git_oid_fromstrn(&oid, hex.data(), hex.size()); code < 0 || hex.size() != 40) {
    return Decline(error(code < 0 ? code : GIT_EINVALID));
  }
  CommitId id;
  std::memcpy(id.data(), oid.id, id.size());
  return id;
}

// Single bits, so a commit met from both sides holds 1 | 2 = 3.
constexpr std::uint8_t kBranchReaches = 1;
constexpr std::uint8_t kUpstreamReaches = 2;
constexpr std::uint8_t kBothReach = kBranchReaches | kUpstreamReaches;

bool one_sided(std::uint8_t marks) { return marks == kBranchReaches || marks == kUpstreamReaches; }

// One pair's walk: marks of the commits met, taken in falling level.
std::expected<AheadBehind, RepositoryError> count_pair(CommitNodes& nodes, std::uint32_t local,
                                                       std::uint32_t upstream) {
  struct Walked {
    std::uint8_t marks = 0;
    bool taken = false;
  };
  std::unordered_map<std::uint32_t, Walked> walked;
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // level, node
  // The largest pair comes first, hence the highest level. Ties fall to the larger node index,
  // which does not matter: commits of one level are not ancestors of each other.
  std::priority_queue<Entry> queue;
  // Queued commits holding exactly one mark. At zero, whatever is left is reached by both sides
  // and can change neither count.
  std::size_t one_sided_queued = 0;
  const auto mark = [&](std::uint32_t index, std::uint8_t added) -> std::expected<void, RepositoryError> {
    const auto [found, first] = walked.try_emplace(index);
    Walked& node = found->second;
    // Only a graph whose levels do not rise from parent to child leads here.
    if (node.taken) return Decline(error("Commit levels out of order"));
    // The tally follows changes of state, not calls: marks going from 0 to 1 add one, from 1 to 3
    // take one off, and from 1 to 1 change nothing.
    const bool was_one_sided = one_sided(node.marks);
    node.marks |= added;
    if (first) queue.emplace(nodes[index].level, index);
    if (one_sided(node.marks) && !was_one_sided) ++one_sided_queued;
    if (!one_sided(node.marks) && was_one_sided) --one_sided_queued;
    return {};
  };
  if (auto added = mark(local, kBranchReaches); !added) return Decline(std::move(added.error()));
  if (auto added = mark(upstream, kUpstreamReaches); !added) return Decline(std::move(added.error()));

  AheadBehind counts{0, 0};
  // Say tips L and U (level 2) share the parent M (level 1). Taking U makes behind 1 and gives M
  // mark 2; taking L raises M to 3. The tally is then 0, and the walk stops with M still queued.
  while (one_sided_queued > 0 && !queue.empty()) {
    const std::uint32_t index = queue.top().second;
    queue.pop();
    // Every commit above this one was taken, so its marks are final.
    Walked& node = walked[index];
    node.taken = true;
    const std::uint8_t marks = node.marks;
    if (one_sided(marks)) --one_sided_queued;
    // Ahead is not counted here: it follows first parents alone and needs the finished marks, so
    // it has its own loop below.
    if (marks == kUpstreamReaches) {
      if (counts.second == std::numeric_limits<std::uint32_t>::max()) {
        return Decline(error("Behind count overflow"));
      }
      ++counts.second;
    }
    // A copy, because known() may move the nodes while this list is being read.
    const std::vector<std::uint32_t> parents = nodes[index].parents;
    for (const std::uint32_t parent : parents) {
      // The parent's level must be known before mark() queues it by that level.
      if (auto known = nodes.known(nodes[parent].id); !known) return Decline(std::move(known.error()));
      if (auto added = mark(parent, marks); !added) return Decline(std::move(added.error()));
    }
  }

  // Ahead: the branch's first parents up to the first commit the upstream
  // reaches. The walk took every commit of that line the upstream lacks.
  for (std::uint32_t current = local;;) {
    const auto found = walked.find(current);
    if (found == walked.end()) return Decline(error("Ahead count left the walk"));
    if ((found->second.marks & kUpstreamReaches) != 0) break;
    if (counts.first == std::numeric_limits<std::uint32_t>::max()) {
      return Decline(error("Ahead count overflow"));
    }
    ++counts.first;
    // Reached when the first-parent line ends at a root the upstream does not reach, as with
    // unrelated histories; the whole line is then ahead.
    if (nodes[current].parents.empty()) break;
    current = nodes[current].parents.front();
  }
  return counts;
}

}  // namespace

std::expected<std::vector<AheadBehind>, RepositoryError> count_pairs(
    git_repository* repository, const std::vector<CountedPair>& pairs) {
  std::vector<AheadBehind> counts;
  counts.reserve(pairs.size());
  if (pairs.empty()) return counts;
  // Linked worktrees share one object store, which lies in the common directory, not in their own.
  CommitNodes nodes(repository, GraphReader::open(gl::common_directory(repository) / "objects"));
  for (const auto& pair : pairs) {
    auto local_id = parse(pair.local);
    if (!local_id) return Decline(std::move(local_id.error()));
    auto upstream_id = parse(pair.upstream);
    if (!upstream_id) return Decline(std::move(upstream_id.error()));
    auto local = nodes.known(*local_id);
    if (!local) return Decline(std::move(local.error()));
    auto upstream = nodes.known(*upstream_id);
    if (!upstream) return Decline(std::move(upstream.error()));
    auto counted = count_pair(nodes, *local, *upstream);
    if (!counted) return Decline(std::move(counted.error()));
    counts.push_back(*counted);
  }
  return counts;
}

}  // namespace quorvanta::references::library
