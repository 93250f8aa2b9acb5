#include "references/commit_header.hpp"

#include <string>

namespace quorvanta::references::library {
namespace {

constexpr std::size_t kHexLength = GIT_OID_HEXSZ;

// The next line of the header without its line feed; none at the end of the
// text or when no line feed ends it.
std::optional<std::string_view> next_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const auto line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

// "<field> <40 hexadecimal digits>".
bool is_id_line(std::string_view line, std::string_view field) {
  if (line.size() != field.size() + kHexLength || !line.starts_with(field)) return false;
  git_oid id{};
  return git_oid_fromstrn(&id, line.data() + field.size(), kHexLength) == 0;
}

// A signature line's text after its field name, through libgit2's parser.
// Text holding a NUL would be cut short there, so it is left to the full read.
Signature parse_signature(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return nullptr;
  const std::string terminated(text);
  git_signature* parsed = nullptr;
  if (git_signature_from_buffer(&parsed, terminated.c_str()) < 0) return nullptr;
  return Signature(parsed);
}

}  // namespace

Signature committer_from_header(std::string_view raw) {
  constexpr std::string_view kTree = "tree ";
  constexpr std::string_view kParent = "parent ";
  constexpr std::string_view kAuthor = "author ";
  constexpr std::string_view kCommitter = "committer ";

  auto line = next_line(raw);
  if (!line || !is_id_line(*line, kTree)) return nullptr;
  line = next_line(raw);
  while (line && line->starts_with(kParent)) {
    if (!is_id_line(*line, kParent)) return nullptr;
    line = next_line(raw);
  }
  // One author line at least; the parser reads (and checks) every one of them.
  if (!line || !line->starts_with(kAuthor)) return nullptr;
  while (line && line->starts_with(kAuthor)) {
    if (!parse_signature(line->substr(kAuthor.size()))) return nullptr;
    line = next_line(raw);
  }
  if (!line || !line->starts_with(kCommitter)) return nullptr;
  return parse_signature(line->substr(kCommitter.size()));
}

std::optional<PersonTexts> committer_texts_as_git_lists_them(std::string_view raw) {
  constexpr std::string_view kCommitter = "committer ";
  for (auto line = next_line(raw); line && !line->empty(); line = next_line(raw)) {
    if (!line->starts_with(kCommitter)) continue;
    const auto rest = line->substr(kCommitter.size());
    const auto name_end = rest.find(" <");
    PersonTexts texts{name_end == std::string_view::npos ? std::string_view() : rest.substr(0, name_end), {}};
    const auto open = rest.find('<');
    const auto close = open == std::string_view::npos ? open : rest.find('>', open);
    if (close != std::string_view::npos) texts.email = rest.substr(open, close - open + 1);
    return texts;
  }
  return std::nullopt;
}

}  // namespace quorvanta::references::library
