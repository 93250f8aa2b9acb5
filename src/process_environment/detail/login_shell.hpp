#pragma once
// The login shell's PATH and JAVA_HOME, asked for once per discovery-cache
// generation. A shell that cannot start, hangs past its deadline or prints no
// markers gives an empty list, which is cached like any other.

#include "process_environment/process_environment.hpp"

namespace quorvanta::process_environment::detail {

EnvironmentList login_shell_environment();

}  // namespace quorvanta::process_environment::detail
