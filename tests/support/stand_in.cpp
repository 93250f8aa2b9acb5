/*
 * Writes the shell scripts that tests run in place of real programs.
 */
#include "support/stand_in.hpp"

#include <string>

#include "support/temp_directory.hpp"

namespace quorvanta::testing {

void write_script(const std::filesystem::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body));
  // This replaces the mode the file was created with: owner everything, group read and execute.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

}  // namespace quorvanta::testing
