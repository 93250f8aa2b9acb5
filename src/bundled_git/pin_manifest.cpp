#include "bundled_git/bundled_git.hpp"

namespace quorvanta::bundled_git {
namespace {

// Written by scripts/make-portable-git.sh together with the distribution, so
// the pinned digest is the one of the archive that was packed.
constexpr std::string_view kPinManifest =
#include "bundled_git_pin_manifest.inc"
    ;

}  // namespace

std::string_view pin_manifest() { return kPinManifest; }

}  // namespace quorvanta::bundled_git
