#pragma once
// The Claude Code models the interface can offer: from the model catalog that
// Claude Code caches in its configuration folder, else from the `--model`
// paragraph of its help text.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::commands {

// The `catalog.config.models` identifiers of one catalog file that the
// installed version may use, in catalog order and without repeats. An entry
// needs an `id` beginning "claude-"; one with a textual
// `min_claude_code_version` is listed only when both versions read as
// dot-separated numbers and the installed one is not below it. Empty for text
// that is not such a catalog.
std::vector<std::string> claude_models_from_catalog(std::string_view catalog_text,
                                                    std::string_view installed_version);

// The names quoted in the paragraph of the help text that documents --model,
// in the order they first appear. Empty when no line has a --model word.
std::vector<std::string> claude_models_from_help(std::string_view help_text);

// The models for the Claude Code that `executable_path` names (blank: `claude`
// on the augmented PATH). Never fails: what cannot be read or run leads to
// the next source, and finally to an empty list. Each Claude Code run is
// bounded by `run_bound`; its whole process group is killed at the bound.
inline constexpr std::chrono::milliseconds kClaudeModelsRunBound{10'000};
std::vector<std::string> query_claude_models(
    std::string_view executable_path, std::chrono::milliseconds run_bound = kClaudeModelsRunBound);

}  // namespace quorvanta::commands
