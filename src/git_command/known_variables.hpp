#pragma once
// The configuration variables a Git executable knows, as its
// `git help --config` lists them ("core.bare", "branch.<name>.merge",
// "alias.*"). A setting the running Git does not know is one it never reads,
// so the program's own runs honour it whatever it says; one it knows and the
// tables of automatic_settings_tables.cpp do not is refused there.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "git_command/config_key.hpp"
#include "support/process.hpp"

namespace quorvanta::git_command {

class KnownVariables {
 public:
  // Every key counts as known: the list could not be read, so nothing
  // outside the tables is taken as unread.
  static KnownVariables everything();
  // From the listing `git help --config` prints, one variable a line.
  static KnownVariables from_listing(std::string_view listing);

  [[nodiscard]] bool knows(const KeyParts& key) const;
  [[nodiscard]] bool is_everything() const { return everything_; }
  [[nodiscard]] const std::vector<std::string>& patterns() const { return patterns_; }
  [[nodiscard]] std::size_t bytes() const;

 private:
  bool everything_ = false;
  std::vector<std::string> patterns_;  // in the tables' pattern form, lower case
};

// A variable as Git lists it, in the tables' pattern form: "<name>" and the
// other placeholders become "*", letters are lowered ("branch.*.merge").
std::string pattern_of_listed_variable(std::string_view listed);

// The list of the executable `git` runs, read once per executable (kept while
// its file is unchanged) with the environment `git` carries.
KnownVariables known_variables(const support::ProcessSpec& git);

}  // namespace quorvanta::git_command
