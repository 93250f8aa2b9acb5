#include "repository/inspection_readers.hpp"

#include <map>

#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository::inspection {

std::vector<std::string_view> output_lines(std::string_view text) { return support::split_lines(text); }

std::optional<CorePathLines> read_worktree_core_paths(std::string_view text) {
  const auto lines = output_lines(text);
  if (lines.size() != 4 || lines[0] != "false") return std::nullopt;
  return CorePathLines{false, std::string(lines[1]), std::string(lines[2]), std::string(lines[3])};
}

std::optional<CorePathLines> read_core_paths(std::string_view text) {
  const auto lines = output_lines(text);
  if (lines.size() != 3 || (lines[0] != "true" && lines[0] != "false")) return std::nullopt;
  return CorePathLines{lines[0] == "true", std::string(lines[1]), std::string(lines[2]),
                       std::nullopt};
}

ReferenceCounts count_references(std::string_view text) {
  ReferenceCounts counts;
  for (const auto line : output_lines(text)) {
    if (line.starts_with("refs/heads/")) ++counts.branches;
    if (line.starts_with("refs/tags/")) ++counts.tags;
  }
  return counts;
}

std::vector<RemoteSummary> read_remotes(std::string_view text) {
  std::map<std::string, RemoteSummary> remotes;
  for (auto line : output_lines(text)) {
    bool fetch = false;
    if (line.ends_with(" (fetch)")) {
      fetch = true;
      line.remove_suffix(8);
    } else if (line.ends_with(" (push)")) {
      line.remove_suffix(7);
    } else {
      continue;
    }
    // The name ends at the first white-space character.
    std::size_t offset = 0;
    std::size_t name_end = std::string_view::npos;
    std::size_t url_start = 0;
    while (offset < line.size()) {
      const auto decoded = support::utf8::decode_at(line, offset);
      if (decoded.valid && support::utf8::is_whitespace(decoded.code_point)) {
        name_end = offset;
        url_start = offset + decoded.length;
        break;
      }
      offset += decoded.length;
    }
    if (name_end == std::string_view::npos) continue;
    const auto name = line.substr(0, name_end);
    const auto url = support::utf8::trim(line.substr(url_start));
    if (name.empty() || url.empty()) continue;
    auto& remote =
        remotes.try_emplace(std::string(name), RemoteSummary{std::string(name)}).first->second;
    (fetch ? remote.fetch_url : remote.push_url) = std::string(url);
  }
  std::vector<RemoteSummary> ordered;
  ordered.reserve(remotes.size());
  for (auto& [name, remote] : remotes) ordered.push_back(std::move(remote));
  return ordered;
}

}  // namespace quorvanta::repository::inspection
