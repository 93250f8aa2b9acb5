#include "references/branch_counts.hpp"

#include <bit>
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

constexpr std::uint64_t kLocalMarks = 0x5555555555555555ULL;  // even bits: the branch's marks

struct IdHash {
  std::size_t operator()(const CommitId& id) const {
    std::size_t hash;
    std::memcpy(&hash, id.data(), sizeof hash);
    return hash;
  }
};

struct Node {
  CommitId id{};
  std::uint32_t level = 0;  // 0 until known
  bool parents_known = false;
  std::vector<std::uint32_t> parents;  // node indexes
  std::vector<std::uint64_t> marks;    // two bits per pair: branch, upstream
  bool queued = false;
  bool taken = false;
};

// The commits met so far, each with its parents and level once asked for.
class CommitNodes {
 public:
  CommitNodes(git_repository* repository, std::optional<GraphReader> graph)
      : repository_(repository), graph_(std::move(graph)) {}

  Node& operator[](std::uint32_t index) { return nodes_[index]; }

  // The node of `id` with its parents and level known.
  std::expected<std::uint32_t, RepositoryError> known(const CommitId& id) {
    const std::uint32_t first = slot(id);
    std::vector<std::uint32_t> pending{first};
    while (!pending.empty()) {
      const std::uint32_t index = pending.back();
      if (nodes_[index].level != 0) {
        pending.pop_back();
        continue;
      }
      if (!nodes_[index].parents_known) {
        if (auto read = read_parents(index); !read) return Decline(std::move(read.error()));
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
      if (!ready) continue;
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
    const auto [found, added] = index_.try_emplace(id, static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(Node{.id = id});
    return found->second;
  }

  std::expected<void, RepositoryError> read_parents(std::uint32_t index) {
    const CommitId id = nodes_[index].id;
    std::vector<CommitId> parents;
    std::uint32_t level = 0;
    auto in_graph = graph_ ? graph_->find(id) : std::optional<commit_graph::GraphCommit>{};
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
    std::vector<std::uint32_t> parent_nodes;
    parent_nodes.reserve(parents.size());
    for (const auto& parent : parents) parent_nodes.push_back(slot(parent));
    nodes_[index].parents = std::move(parent_nodes);
    nodes_[index].parents_known = true;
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
  if (const int code = git_oid_fromstrn(&oid, hex.data(), hex.size()); code < 0 || hex.size() != 40) {
    return Decline(error(code < 0 ? code : GIT_EINVALID));
  }
  CommitId id;
  std::memcpy(id.data(), oid.id, id.size());
  return id;
}

// Whether some pair reaches the commit from one side only.
bool one_sided(const std::vector<std::uint64_t>& marks) {
  for (const std::uint64_t word : marks) {
    if (((word ^ (word >> 1)) & kLocalMarks) != 0) return true;
  }
  return false;
}

bool marked(const std::vector<std::uint64_t>& marks, std::size_t bit) {
  return (marks[bit / 64] >> (bit % 64) & 1) != 0;
}

}  // namespace

std::expected<std::vector<AheadBehind>, RepositoryError> count_pairs(
    git_repository* repository, const std::vector<CountedPair>& pairs) {
  std::vector<AheadBehind> counts(pairs.size());
  if (pairs.empty()) return counts;
  const std::size_t words = (pairs.size() * 2 + 63) / 64;
  CommitNodes nodes(repository, GraphReader::open(gl::common_directory(repository) / "objects"));

  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // level, node
  std::priority_queue<Entry> queue;
  std::size_t one_sided_queued = 0;
  // Adds marks to a node not taken yet, queueing it on its first marks.
  const auto mark = [&](std::uint32_t index,
                        const std::vector<std::uint64_t>& added) -> std::expected<void, RepositoryError> {
    Node& node = nodes[index];
    // Only a graph whose levels do not rise from parent to child leads here.
    if (node.taken) return Decline(error("Commit levels out of order"));
    const bool was_one_sided = node.queued && one_sided(node.marks);
    if (node.marks.empty()) node.marks.assign(words, 0);
    for (std::size_t word = 0; word < words; ++word) node.marks[word] |= added[word];
    if (!node.queued) {
      node.queued = true;
      queue.emplace(node.level, index);
    }
    const bool now_one_sided = one_sided(node.marks);
    if (now_one_sided && !was_one_sided) ++one_sided_queued;
    if (!now_one_sided && was_one_sided) --one_sided_queued;
    return {};
  };

  std::vector<std::pair<std::uint32_t, std::uint32_t>> tips;  // branch, upstream nodes
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    auto local_id = parse(pairs[pair].local);
    if (!local_id) return Decline(std::move(local_id.error()));
    auto upstream_id = parse(pairs[pair].upstream);
    if (!upstream_id) return Decline(std::move(upstream_id.error()));
    auto local = nodes.known(*local_id);
    if (!local) return Decline(std::move(local.error()));
    auto upstream = nodes.known(*upstream_id);
    if (!upstream) return Decline(std::move(upstream.error()));
    std::vector<std::uint64_t> marks(words, 0);
    marks[pair * 2 / 64] |= std::uint64_t{1} << (pair * 2 % 64);
    if (auto added = mark(*local, marks); !added) return Decline(std::move(added.error()));
    marks.assign(words, 0);
    marks[pair * 2 / 64] |= std::uint64_t{2} << (pair * 2 % 64);
    if (auto added = mark(*upstream, marks); !added) return Decline(std::move(added.error()));
    tips.emplace_back(*local, *upstream);
  }

  while (one_sided_queued > 0 && !queue.empty()) {
    const std::uint32_t index = queue.top().second;
    queue.pop();
    // Every commit above this one was taken, so its marks are final.
    nodes[index].taken = true;
    const std::vector<std::uint64_t> marks = nodes[index].marks;
    if (one_sided(marks)) --one_sided_queued;
    for (std::size_t word = 0; word < words; ++word) {
      for (std::uint64_t behind = (marks[word] >> 1) & ~marks[word] & kLocalMarks; behind != 0;
           behind &= behind - 1) {
        auto& count = counts[(word * 64 + static_cast<std::size_t>(std::countr_zero(behind))) / 2].second;  // behind
        if (count == std::numeric_limits<std::uint32_t>::max()) {
          return Decline(error("Behind count overflow"));
        }
        ++count;
      }
    }
    const std::vector<std::uint32_t> parents = nodes[index].parents;
    for (const std::uint32_t parent : parents) {
      auto known = nodes.known(nodes[parent].id);
      if (!known) return Decline(std::move(known.error()));
      if (auto added = mark(parent, marks); !added) return Decline(std::move(added.error()));
    }
  }

  // Ahead: the branch's first parents up to the first commit the upstream
  // reaches. The walk took every commit of that line the upstream lacks.
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    std::uint32_t current = tips[pair].first;
    for (;;) {
      if (nodes[current].marks.empty()) return Decline(error("Ahead count left the walk"));
      if (marked(nodes[current].marks, pair * 2 + 1)) break;
      auto& ahead = counts[pair].first;
      if (ahead == std::numeric_limits<std::uint32_t>::max()) return Decline(error("Ahead count overflow"));
      ++ahead;
      if (nodes[current].parents.empty()) break;
      current = nodes[current].parents.front();
    }
  }
  return counts;
}

}  // namespace quorvanta::references::library
