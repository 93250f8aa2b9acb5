#pragma once
// The platform this executable was built for, as the interface asks for it.

#include <string>

#include "support/json.hpp"

namespace quorvanta::desktop {

struct RuntimePlatform {
  std::string os;
  std::string arch;
};

inline void to_json(Json& json, const RuntimePlatform& platform) {
  json = Json::object();
  json["os"] = platform.os;
  json["arch"] = platform.arch;
}

// Fixed when the executable is built, whatever machine it runs on.
inline RuntimePlatform runtime_platform() {
#if defined(__linux__)
  constexpr const char* kOs = "linux";
#else
#error "Quorvanta builds for Linux only"
#endif
#if defined(__x86_64__)
  constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
  constexpr const char* kArch = "aarch64";
#else
#error "unsupported processor architecture"
#endif
  return RuntimePlatform{kOs, kArch};
}

}  // namespace quorvanta::desktop
