#include "commands/claude_models.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

#include "process_environment/process_environment.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "support/user_directories.hpp"
#include "support/utf8.hpp"
#include "terminal/resolve_command_path.hpp"

namespace quorvanta::commands {
namespace {

namespace fs = std::filesystem;

// Claude Code answers --version and --help at once; one that does not within
// this time is taken as having no answer.

using Version = std::vector<std::uint32_t>;

// Dot-separated decimal numbers ("2.1.3"); none when a piece is empty, holds
// anything but digits after an optional "+", or exceeds 32 bits.
std::optional<Version> read_version(std::string_view text) {
  Version numbers;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    auto piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    numbers.push_back(static_cast<std::uint32_t>(value));
    if (dot == std::string_view::npos) return numbers;
    start = dot + 1;
  }
}

bool satisfies_minimum(std::string_view installed, std::string_view minimum) {
  const auto have = read_version(installed);
  const auto need = read_version(minimum);
  if (!have || !need) return false;
  // Number by number; a longer list with an equal prefix is the greater.
  return !std::lexicographical_compare(have->begin(), have->end(), need->begin(), need->end());
}

void append_new(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

// The words of the text, split at Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t offset = 0; offset < text.size();) {
    const auto character = support::utf8::decode_at(text, offset);
    const bool space = character.valid && support::utf8::is_whitespace(character.code_point);
    if (space && word_start != std::string_view::npos) {
      found.push_back(text.substr(word_start, offset - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = offset;
    }
    offset += character.length;
  }
  if (word_start != std::string_view::npos) found.push_back(text.substr(word_start));
  return found;
}

// Lines split at line feeds, a carriage return before one belonging to the break.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    found.push_back(line);
    start = end + 1;
  }
  return found;
}

bool has_model_option(std::string_view line) {
  for (const auto word : words(line)) {
    if (word == "--model" || word.starts_with("--model=")) return true;
  }
  return false;
}

bool all_of_ascii(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}

// A full model name ("claude-…" in lowercase letters, digits and "-") or an
// alias of lowercase letters.
bool is_model_candidate(std::string_view candidate) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto name_character = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  };
  if (candidate.size() >= 7 && candidate.starts_with("claude-") &&
      all_of_ascii(candidate, +name_character)) {
    return true;
  }
  return !candidate.empty() && all_of_ascii(candidate, +lower);
}

// The Claude Code configuration folder's model catalog folder.
std::optional<fs::path> catalog_folder() {
  if (const char* configured = std::getenv("CLAUDE_CONFIG_DIR")) {
    return fs::path(configured) / "cache/model-catalog";
  }
  if (auto home = support::home_directory()) return *home / ".claude/cache/model-catalog";
  return std::nullopt;
}

// The newest usable catalog's models: the greatest `fetchedAt` among the
// files of the Claude Code surface whose list for this version is not empty;
// the first listed wins a tie.
std::optional<std::vector<std::string>> models_from_catalogs(std::string_view installed_version) {
  const auto folder = catalog_folder();
  if (!folder) return std::nullopt;
  std::error_code error;
  fs::directory_iterator entries(*folder, error);
  if (error) return std::nullopt;
  std::optional<std::vector<std::string>> chosen;
  std::uint64_t chosen_fetched_at = 0;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const auto& path = entries->path();
    if (path.extension() != ".json") continue;
    const auto text = support::files::read_all(path);
    if (!text || !support::utf8::is_valid(*text)) continue;
    const auto catalog = Json::parse(*text, nullptr, false);
    if (catalog.is_discarded() || !catalog.is_object()) continue;
    const auto inner = catalog.find("catalog");
    if (inner == catalog.end() || !inner->is_object()) continue;
    const auto surface = inner->find("surface");
    if (surface == inner->end() || *surface != "cc") continue;
    const auto fetched_at = catalog.find("fetchedAt");
    if (fetched_at == catalog.end()) continue;
    const auto fetched = support::json::as_unsigned<std::uint64_t>(*fetched_at);
    if (!fetched) continue;
    auto models = claude_models_from_catalog(*text, installed_version);
    if (models.empty()) continue;
    if (!chosen || *fetched > chosen_fetched_at) {
      chosen = std::move(models);
      chosen_fetched_at = *fetched;
    }
  }
  return chosen;
}

// Runs Claude Code with one argument, bounded; none when it cannot start or
// does not finish within the bound.
std::optional<support::ProcessOutput> run_bounded(support::ProcessSpec spec,
                                                  std::chrono::milliseconds bound) {
  spec.own_process_group = true;
  support::RunOptions options;
  options.deadline = bound;
  auto output = support::run_process(spec, options);
  if (!output || output->timed_out) return std::nullopt;
  return std::move(*output);
}

// The first word of `--version` output; none when the run fails.
std::optional<std::string> installed_version(const fs::path& executable,
                                             std::chrono::milliseconds bound) {
  auto spec = process_environment::background_command(executable);
  spec.arg("--version");
  const auto output = run_bounded(std::move(spec), bound);
  if (!output || !output->status.success()) return std::nullopt;
  const auto text = support::utf8::decode_lossy(output->stdout_bytes);
  const auto first = words(text);
  return first.empty() ? std::string() : std::string(first.front());
}

std::vector<std::string> models_from_help_run(const fs::path& executable,
                                              std::chrono::milliseconds bound) {
  auto spec = process_environment::background_command(executable);
  spec.arg("--help").set_env("PATH", process_environment::augmented_path());
  const auto output = run_bounded(std::move(spec), bound);
  if (!output) return {};
  auto text = support::utf8::decode_lossy(output->stdout_bytes);
  if (!output->stderr_bytes.empty()) text += "\n" + support::utf8::decode_lossy(output->stderr_bytes);
  return claude_models_from_help(text);
}

}  // namespace

std::vector<std::string> claude_models_from_catalog(std::string_view catalog_text,
                                                    std::string_view installed_version) {
  const auto catalog = Json::parse(catalog_text, nullptr, false);
  if (catalog.is_discarded()) return {};
  const Json* models = &catalog;
  for (const char* key : {"catalog", "config", "models"}) {
    if (!models->is_object()) return {};
    const auto found = models->find(key);
    if (found == models->end()) return {};
    models = &*found;
  }
  if (!models->is_array()) return {};

  std::vector<std::string> identifiers;
  for (const auto& model : *models) {
    if (!model.is_object()) continue;
    const auto id = model.find("id");
    if (id == model.end() || !id->is_string()) continue;
    const auto& identifier = id->get_ref<const std::string&>();
    if (identifier.size() < 7 || !identifier.starts_with("claude-")) continue;
    const auto minimum = model.find("min_claude_code_version");
    if (minimum != model.end() && minimum->is_string() &&
        !satisfies_minimum(installed_version, minimum->get_ref<const std::string&>())) {
      continue;
    }
    append_new(identifiers, identifier);
  }
  return identifiers;
}

std::vector<std::string> claude_models_from_help(std::string_view help_text) {
  const auto all_lines = lines(help_text);
  const auto first = std::find_if(all_lines.begin(), all_lines.end(), has_model_option);
  if (first == all_lines.end()) return {};

  // The paragraph runs to the next option line that is not about --model.
  std::string paragraph(*first);
  for (auto line = std::next(first); line != all_lines.end(); ++line) {
    // Trimming both ends tells the same as trimming the start: whether the
    // first visible character is "-".
    const auto content = support::utf8::trim(*line);
    if (content.starts_with('-') && line->find("--model") == std::string_view::npos) break;
    paragraph += ' ';
    paragraph.append(*line);
  }

  // Quoted names. A refused candidate's closing apostrophe opens the next
  // one, so that a stray apostrophe in the prose does not hide a name.
  std::vector<std::string> names;
  std::size_t position = 0;
  for (;;) {
    const auto open = paragraph.find('\'', position);
    if (open == std::string::npos) break;
    const auto close = paragraph.find('\'', open + 1);
    if (close == std::string::npos) break;
    const std::string_view candidate(paragraph.data() + open + 1, close - open - 1);
    if (is_model_candidate(candidate)) {
      append_new(names, candidate);
      position = close + 1;
    } else {
      position = close;
    }
  }
  return names;
}

std::vector<std::string> query_claude_models(std::string_view executable_path,
                                             std::chrono::milliseconds run_bound) {
  const auto executable = terminal::resolve_command_path(executable_path, "claude");
  if (!executable) return {};
  if (const auto version = installed_version(*executable, run_bound)) {
    if (auto models = models_from_catalogs(*version)) return std::move(*models);
  }
  return models_from_help_run(*executable, run_bound);
}

}  // namespace quorvanta::commands
