/*
 * Ties each handler to its row of the command table and finds it again by name. A mistake in
 * registration throws std::logic_error, while a bad argument in a call becomes a rejection text.
 */
#include "commands/registry.hpp"

#include <fmt/format.h>

namespace quorvanta::commands {

namespace detail {

std::string rejection_text(std::string_view command, std::string_view key,
                           const arguments::DecodeError& error) {
  const std::string reason = error.failure == arguments::Failure::Missing
                                 ? fmt::format("command {} missing required key {}", command, key)
                                 : error.reason;
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace detail

void CommandRegistry::add_invoker(std::string_view name, Invoker invoker) {
  const CommandTableRow* row = find_command_row(name);
  if (row == nullptr) throw std::logic_error(fmt::format("{} is not a command of the table", name));
  // The map keeps only a view of its key, so the row's name is used: that text must outlive the
  // registry, which the caller's `name` need not.
  const auto [where, inserted] = commands_.try_emplace(row->name, RegisteredCommand{row, std::move(invoker)});
  if (!inserted) throw std::logic_error(fmt::format("command {} is registered twice", name));
}

const RegisteredCommand* CommandRegistry::find(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

}  // namespace quorvanta::commands
