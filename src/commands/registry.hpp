#pragma once
// Command registration.
//
// How to add a command:
//   1. Its name must be a row of command_table.cpp; the row fixes whether it
//      runs synchronously (on the event-loop thread) or on the worker pool,
//      and whether its Git runs are a user's action or the program's own.
//   2. In the area's file (commands/<area>.cpp), inside register_<area>_commands,
//      add it with the camelCase keys of its arguments, in parameter order:
//
//        registry.add("cancel_git_operation",
//                     [](std::string path, std::uint64_t id) -> Answer { ... },
//                     "path", "id");
//
//      A parameter of type `app_events::AppHandle&` or `AppState&` is supplied by the
//      frame and takes no key. `std::optional<T>` parameters are empty when
//      their key is absent or null. Every argument is decoded before the
//      handler runs; a missing or ill-typed one rejects the call untouched.
//   3. Return an Answer: JSON on success, the message text on failure. Work
//      that runs Git or touches files goes through run_blocking or
//      run_repository_store_operation (frame.hpp), which turn failures into
//      their enriched texts.
//   4. A new area adds its register function to build_command_registry
//      (command_registry.cpp).

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "app_events/app_handle.hpp"
#include "commands/app_state.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/command_table.hpp"
#include "support/json.hpp"

namespace quorvanta::commands {

// A command's answer: the JSON value, or the message text of its failure.
using Answer = std::expected<Json, std::string>;

// Decodes the arguments and runs the handler; the error is the rejection text.
using Invoker = std::function<Answer(const Json& arguments, app_events::AppHandle& app)>;

struct RegisteredCommand {
  const CommandTableRow* row;
  Invoker invoke;
};

namespace detail {

template <typename T>
struct callable_traits : callable_traits<decltype(&T::operator())> {};
template <typename C, typename R, typename... A>
struct callable_traits<R (C::*)(A...) const> {
  using arguments = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct callable_traits<R (C::*)(A...)> {
  using arguments = std::tuple<A...>;
};
template <typename R, typename... A>
struct callable_traits<R (*)(A...)> {
  using arguments = std::tuple<A...>;
};

template <typename P>
constexpr bool is_app_handle = std::is_same_v<std::remove_cvref_t<P>, app_events::AppHandle>;
template <typename P>
constexpr bool is_app_state = std::is_same_v<std::remove_cvref_t<P>, AppState>;
template <typename P>
constexpr bool is_context = is_app_handle<P> || is_app_state<P>;

template <typename Tuple, std::size_t... I>
constexpr std::size_t count_keyed(std::index_sequence<I...>) {
  return (std::size_t{0} + ... + (is_context<std::tuple_element_t<I, Tuple>> ? 0 : 1));
}

// Where a decoded parameter waits until all are ready.
template <typename P>
using Slot = std::conditional_t<is_context<P>, std::remove_cvref_t<P>*,
                                std::optional<std::remove_cvref_t<P>>>;

std::string rejection_text(std::string_view command, std::string_view key,
                           const arguments::DecodeError& error);

inline constexpr std::string_view kStateUnavailable = "application state is not available yet";

}  // namespace detail

class CommandRegistry {
 public:
  template <typename Handler, typename... Keys>
  void add(std::string_view name, Handler handler, Keys... keys) {
    using Parameters = typename detail::callable_traits<Handler>::arguments;
    constexpr std::size_t parameter_count = std::tuple_size_v<Parameters>;
    static_assert(detail::count_keyed<Parameters>(std::make_index_sequence<parameter_count>{}) ==
                      sizeof...(Keys),
                  "give one key per argument parameter");
    const std::array<std::string_view, sizeof...(Keys)> key_list{std::string_view(keys)...};
    add_invoker(name,
                [name = std::string(name), key_list, handler = std::move(handler)](
                    const Json& arguments, app_events::AppHandle& app) -> Answer {
                  return invoke_decoded<Parameters>(name, key_list, handler, arguments, app,
                                                    std::make_index_sequence<parameter_count>{});
                });
  }

  [[nodiscard]] const RegisteredCommand* find(std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return commands_.size(); }
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const auto& [name, command] : commands_) visit(name, command);
  }

 private:
  void add_invoker(std::string_view name, Invoker invoker);

  template <typename Parameters, std::size_t KeyCount, typename Handler, std::size_t... I>
  static Answer invoke_decoded(const std::string& name,
                               const std::array<std::string_view, KeyCount>& keys,
                               const Handler& handler, const Json& arguments,
                               app_events::AppHandle& app, std::index_sequence<I...>) {
    std::tuple<detail::Slot<std::tuple_element_t<I, Parameters>>...> slots;
    std::optional<std::string> rejection;
    // Decode in declaration order; the first failure stops the decoding.
    (void)((decode_one<Parameters, I>(name, keys, arguments, app, std::get<I>(slots), rejection)) &&
           ...);
    if (rejection) return std::unexpected(std::move(*rejection));
    return handler(unwrap<std::tuple_element_t<I, Parameters>>(std::get<I>(slots))...);
  }

  template <typename Parameters, std::size_t I, std::size_t KeyCount, typename SlotType>
  static bool decode_one(const std::string& name,
                         const std::array<std::string_view, KeyCount>& keys, const Json& arguments,
                         app_events::AppHandle& app, SlotType& slot,
                         std::optional<std::string>& rejection) {
    using P = std::tuple_element_t<I, Parameters>;
    if constexpr (detail::is_app_handle<P>) {
      slot = &app;
      return true;
    } else if constexpr (detail::is_app_state<P>) {
      slot = app.state();
      if (slot == nullptr) rejection = std::string(detail::kStateUnavailable);
      return slot != nullptr;
    } else {
      constexpr std::size_t key_index =
          detail::count_keyed<Parameters>(std::make_index_sequence<I>{});
      auto value = arguments::decode_key<std::remove_cvref_t<P>>(arguments, keys[key_index]);
      if (!value) {
        rejection = detail::rejection_text(name, keys[key_index], value.error());
        return false;
      }
      slot = std::move(*value);
      return true;
    }
  }

  template <typename P, typename SlotType>
  static decltype(auto) unwrap(SlotType& slot) {
    if constexpr (detail::is_context<P>) {
      return static_cast<P>(*slot);
    } else {
      return std::move(*slot);
    }
  }

  std::unordered_map<std::string_view, RegisteredCommand> commands_;
};

// Every command that is built, registered area by area.
CommandRegistry build_command_registry();

}  // namespace quorvanta::commands
