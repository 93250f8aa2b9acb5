#include "repository/index_lock_retry.hpp"

#include <string>

namespace quorvanta::repository {

bool is_transient_index_lock_error(const RepositoryError& error) {
  if (error.kind() != RepositoryError::Kind::GitFailed) return false;
  std::string lowered = error.detail();
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered.contains("index.lock") && lowered.contains("unable to create");
}

}  // namespace quorvanta::repository
