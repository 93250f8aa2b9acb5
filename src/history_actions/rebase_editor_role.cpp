#include "history_actions/rebase_editor_role.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "history_actions/interactive_rebase.hpp"
#include "history_actions/todo_items.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history_actions {
namespace {

using Refusal = std::string;

// Does not return. The message goes straight to standard error in one write, and the non-zero exit
// status is what tells Git that the edit failed.
[[noreturn]] void give_up(std::string_view line, const Refusal& text) {
  const auto message = fmt::format("{}{}\n", line, text);
  (void)!::write(STDERR_FILENO, message.data(), message.size());
  std::exit(1);
}

// An environment variable that must be valid UTF-8 when present.
std::expected<std::optional<std::string>, Refusal> variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable is a success without a value, which callers can tell apart from bad text. A
  // variable set to nothing counts as present.
  if (value == nullptr) return std::optional<std::string>{};
  if (!support::utf8::is_valid(value)) {
    return std::unexpected(fmt::format("environment variable {} is not valid unicode", name));
  }
  return std::optional<std::string>(value);
}

// Treats bad UTF-8 like an unset variable. It is used for the drop and edit ids, where no value
// just means that no commit has that role.
std::optional<std::string> plain_variable(const char* name) {
  auto value = variable(name);
  return value ? *value : std::nullopt;
}

// Accepts only a JSON array made up of strings; one item of another type rejects the whole list.
// An empty array gives an empty list.
std::expected<std::vector<std::string>, Refusal> string_list(std::string_view text) {
  auto json = support::json::parse_strict(text);
  if (!json) return std::unexpected(std::move(json.error()));
  if (!json->is_array()) return std::unexpected(std::string("invalid type: expected a sequence"));
  std::vector<std::string> items;
  for (const auto& item : *json) {
    if (!item.is_string()) return std::unexpected(std::string("invalid type: expected a string"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

// The white-space separated words of a line (Unicode white space).
std::vector<std::string_view> line_words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t offset = 0;
  std::optional<std::size_t> start;
  while (offset < line.size()) {
    const auto decoded = support::utf8::decode_at(line, offset);
    // Bytes that do not decode count as part of a word, so damaged text cannot split one. "pick
    // 1a2b Fix" gives "pick", "1a2b" and "Fix", the last one being added after the loop because no
    // space closes it.
    const bool space = decoded.valid && support::utf8::is_whitespace(decoded.code_point);
    if (space && start) {
      result.push_back(line.substr(*start, offset - *start));
      start.reset();
    } else if (!space && !start) {
      start = offset;
    }
    offset += decoded.length;
  }
  if (start) result.push_back(line.substr(*start));
  return result;
}

// Whether the abbreviated id of a todo line names the full id.
bool line_names(std::string_view line, std::string_view id) {
  const auto words = line_words(line);
  // Git may shorten the id in the list, so the second word has to be a prefix of the full id:
  // "pick 1a2b3c4 Fix" names an id that starts with 1a2b3c4. A line with fewer than two words
  // names nothing.
  return words.size() >= 2 && words[1].size() <= id.size() && id.starts_with(words[1]);
}

std::expected<void, Refusal> edit_sequence(std::span<const std::string> arguments) {
  if (arguments.size() < 3) return std::unexpected(std::string("missing rebase todo path"));
  const std::filesystem::path todo_path(arguments[2]);
  auto order_text = variable("QUORVANTA_REBASE_ORDER");
  // The order is required: unset and badly encoded both end here with the same message.
  if (!order_text || !*order_text) return std::unexpected(std::string("missing rebase commit order"));
  auto order = string_list(**order_text);
  if (!order) return std::unexpected(std::move(order.error()));
  auto todo_text = support::files::read_all(todo_path);
  if (!todo_text) return std::unexpected(std::move(todo_text.error()));
  if (!support::utf8::is_valid(*todo_text)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }

  const auto drop = plain_variable("QUORVANTA_REBASE_DROP");
  std::vector<std::string> fixups;
  auto fixup_text = variable("QUORVANTA_REBASE_FIXUP");
  if (!fixup_text) return std::unexpected(std::move(fixup_text.error()));
  if (*fixup_text) {
    auto parsed = string_list(**fixup_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    fixups = std::move(*parsed);
  }
  const auto edit = plain_variable("QUORVANTA_REBASE_EDIT");
  std::vector<InteractiveRebaseTodoItem> todo;
  auto todo_items_text = variable("QUORVANTA_REBASE_TODO");
  if (!todo_items_text) return std::unexpected(std::move(todo_items_text.error()));
  if (*todo_items_text) {
    auto parsed = read_todo_items(**todo_items_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    todo = std::move(*parsed);
  }

  // Only lines that begin with "pick " take part in the reordering. The others, such as comments
  // and blank lines, keep their own order and are written after the commits.
  std::vector<std::string> picks;
  std::vector<std::string> others;
  for (const auto line : support::split_lines(*todo_text)) {
    (line.starts_with("pick ") ? picks : others).emplace_back(line);
  }
  std::vector<std::string> output;
  for (const auto& id : *order) {
    const auto found = std::ranges::find_if(picks, [&](const std::string& line) {
      return line_names(line, id);
    });
    if (found == picks.end()) {
      return std::unexpected(fmt::format("commit {} is missing from the rebase todo", id));
    }
    std::string line = std::move(*found);
    // Taking the line out of the list means it can be used once only, so an id repeated in the
    // order finds no line left and is reported as missing. What remains after the loop are commits
    // the order never named.
    picks.erase(found);
    std::optional<std::string_view> word;
    if (const auto item = std::ranges::find(todo, id, &InteractiveRebaseTodoItem::commit);
        item != todo.end()) {
      word = todo_word(item->action);
    } else if (drop == id) {
      word = "drop";
    } else if (std::ranges::find(fixups, id) != fixups.end()) {
      word = "fixup";
    } else if (edit == id) {
      word = "edit";
    }
    // Replaces just the four letters of "pick", so the id and subject stay: "pick 1a2b Fix"
    // becomes "fixup 1a2b Fix".
    if (word) line.replace(0, 4, *word);
    output.push_back(std::move(line));
  }
  // A pick left over would vanish from the new list and its commit would be lost from the branch,
  // so the edit is refused instead.
  if (!picks.empty()) {
    return std::unexpected(std::string("the rebase todo contains unexpected commits"));
  }
  std::string text;
  for (const auto* list : {&output, &others}) {
    for (const auto& line : *list) text += line + "\n";
  }
  if (auto written = support::files::write_all(todo_path, text); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return {};
}

// `git rev-parse --git-path <name>` run by the Git that started this editor
// (the first `git` on the PATH it gave us), in the directory it gave us.
std::expected<std::filesystem::path, Refusal> git_path(std::string_view name) {
  std::error_code error;
  const auto directory = std::filesystem::current_path(error);
  if (error) return std::unexpected(error.message());
  support::ProcessSpec git;
  git.program = "git";
  git.arg("rev-parse").arg("--git-path").arg(std::string(name));
  git.working_directory = directory;
  auto output = support::run_process(git);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) {
    return std::unexpected(
        "Git failed: " + std::string(support::utf8::trim(output->stderr_bytes)));
  }
  std::filesystem::path path(std::string(support::utf8::trim(output->stdout_bytes)));
  // Git may answer with a path relative to the directory it ran in, so ".git/x" asked from
  // /work/repo becomes /work/repo/.git/x.
  return path.is_absolute() ? path : directory / path;
}

// The commit Git stopped at to reword, read from the last line of its list of
// done commands; none at any other stop (a squash's combined message).
std::optional<std::string> reword_stop() {
  auto done = git_path("rebase-merge/done");
  if (!done) return std::nullopt;
  auto text = support::files::read_all(*done);
  if (!text) return std::nullopt;
  const auto lines = support::split_lines(*text);
  // Git adds each command to the end of this file as it starts it, so the last non-empty line is
  // the current stop. Both "reword" and its short form "r" are accepted, and a file that cannot be
  // read counts as no reword.
  auto last = std::ranges::find_if(lines.rbegin(), lines.rend(),
                                   [](std::string_view line) { return !line.empty(); });
  if (last == lines.rend()) return std::nullopt;
  const auto words = line_words(*last);
  if (words.size() < 2 || (words[0] != "reword" && words[0] != "r")) return std::nullopt;
  return std::string(words[1]);
}

// Texts are handed out from the front of a stored queue, one for each reword stop, so the queue
// must be in the order in which Git reaches the commits.
std::expected<void, Refusal> edit_message(std::span<const std::string> arguments) {
  if (arguments.size() < 3) return std::unexpected(std::string("missing rebase message editor path"));
  const std::filesystem::path message_path(arguments[2]);
  const auto stopped_at = reword_stop();
  if (!stopped_at) return {};  // not a reword: Git's own text stands

  auto file = git_path("quorvanta/rebase-reword.json");
  if (!file) return std::unexpected(std::move(file.error()));
  auto state = load_interactive_rebase_state(*file);
  if (!state) return std::unexpected(std::move(state.error()));
  if (state->reword_messages.empty()) {
    return std::unexpected(std::string("no reword message remains for this rebase"));
  }
  // Copied, not referenced, because the entry is erased from the queue before its message is used.
  const auto reword = state->reword_messages.front();
  // The stop must belong to the front entry. If it does not, Git's text stands and the queue is
  // left alone for a later stop. The empty test is there because every id starts with an empty
  // string.
  if (!reword.commit.starts_with(*stopped_at) || stopped_at->empty()) return {};
  state->reword_messages.erase(state->reword_messages.begin());
  const std::string message = std::string(support::utf8::trim(reword.message)) + "\n";
  // The message is written before the shortened queue is stored. If this write fails, the stored
  // queue still holds the entry.
  if (auto written = support::files::write_all(message_path, message); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (auto stored = store_interactive_rebase_state(*file, *state); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  return {};
}

}  // namespace

// True means that the process was started as an editor and its work is done; false means that the
// arguments are not meant for it. Failed edits do not reach either return, since give_up ends the
// process.
bool run_interactive_rebase_sequence_editor(std::span<const std::string> arguments) {
  if (arguments.size() < 2) return false;
  if (arguments[1] == kSequenceEditorMarker) {
    if (auto edited = edit_sequence(arguments); !edited) {
      give_up("Quorvanta could not prepare the interactive rebase: ", edited.error());
    }
    return true;
  }
  if (arguments[1] == kMessageEditorMarker) {
    if (auto edited = edit_message(arguments); !edited) {
      give_up("Quorvanta could not reword the commit: ", edited.error());
    }
    return true;
  }
  return false;
}

}  // namespace quorvanta::history_actions
