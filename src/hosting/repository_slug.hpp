#pragma once
// The repository on the hosting service as the commands name it: the owner
// and the name joined by one "/".

#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::hosting {

// The slug unchanged when it has exactly two parts, neither empty nor "." nor
// "..", made only of ASCII letters, digits, "-", "." and "_", the owner not
// beginning with "-"; otherwise "Unsupported GitHub repository mapping.".
std::expected<std::string, std::string> validate_repository_slug(std::string_view slug);

}  // namespace quorvanta::hosting
