#pragma once
// This process's arguments as the operating system's byte strings, the
// program name first.

#include <string>
#include <vector>

namespace quorvanta::support {

std::vector<std::string> process_arguments();

}  // namespace quorvanta::support
