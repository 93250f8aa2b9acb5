#pragma once
// The interface files embedded in the executable; the build generates the
// definition from the built interface.

#include <span>

#include "app/interface_files.hpp"

namespace quorvanta::shell {

std::span<const app::InterfaceFile> interface_files();

}  // namespace quorvanta::shell
