#include "support/path_components.hpp"

namespace quorvanta::support {
namespace {

// The next component at or after `it` that is neither "." nor the empty one
// a trailing separator leaves.
std::filesystem::path::const_iterator skip_empty(std::filesystem::path::const_iterator it,
                                                 std::filesystem::path::const_iterator end) {
  while (it != end && (it->empty() || it->native() == ".")) ++it;
  return it;
}

}  // namespace

bool same_components(const std::filesystem::path& left, const std::filesystem::path& right) {
  auto l = skip_empty(left.begin(), left.end());
  auto r = skip_empty(right.begin(), right.end());
  while (l != left.end() && r != right.end()) {
    if (l->native() != r->native()) return false;
    l = skip_empty(std::next(l), left.end());
    r = skip_empty(std::next(r), right.end());
  }
  return l == left.end() && r == right.end();
}

}  // namespace quorvanta::support
