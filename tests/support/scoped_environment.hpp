#pragma once
// Environment variables changed for one test and put back afterwards. The
// program's discovery caches (the Git executable, the login shell's
// environment, the augmented PATH) are made stale at each change and when the
// variables are put back, as they would be for a process started with them:
// otherwise a lookup made under another test's variables would stand. The
// program's own switches (QUORVANTA_*, but for the two that choose a Git) are
// read by no discovery, so changing one keeps the caches: a test that flips
// the read backend per commit does not start a login shell per commit.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_environment/discovery_cache.hpp"

extern "C" char** environ;

namespace quorvanta::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    if (changed_discovery_) discovery_cache::advance();
  }

  ScopedEnvironment& set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    changed(name);
    return *this;
  }
  ScopedEnvironment& unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
    changed(name);
    return *this;
  }
  // Every GIT_ variable of the environment the tests were started in: while
  // one is set, libgit2 reads are refused.
  ScopedEnvironment& unset_git_variables() {
    std::vector<std::string> names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (text.starts_with("GIT_")) names.emplace_back(text.substr(0, text.find('=')));
    }
    for (const auto& name : names) unset(name);
    return *this;
  }

 private:
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  void changed(std::string_view name) {
    const bool own_switch =
        name.starts_with("QUORVANTA_") && name != "QUORVANTA_GIT" && name != "QUORVANTA_BUNDLED_GIT_DIR";
    if (own_switch) return;
    changed_discovery_ = true;
    discovery_cache::advance();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  bool changed_discovery_ = false;
};

// The whole environment as it is now, to be put back exactly: variables set
// since are removed, changed ones take their old values.
class SavedEnvironment {
 public:
  SavedEnvironment() : saved_(current()) {}

  void put_back() const {
    for (const auto& [name, value] : current()) {
      if (!saved_.contains(name)) ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    discovery_cache::advance();
  }

 private:
  static std::map<std::string, std::string> current() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const auto equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
  }
  std::map<std::string, std::string> saved_;
};

}  // namespace quorvanta::testing
