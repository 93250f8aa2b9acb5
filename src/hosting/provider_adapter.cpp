/*
 * Picks the adapter for a provider's name and gives the caller sole ownership of it; an unserved
 * name yields a message, not a null pointer.
 */
#include "hosting/provider_adapter.hpp"

namespace quorvanta::hosting {

std::expected<std::unique_ptr<HostingRepositoryAdapter>, std::string> hosting_repository_adapter(
    std::string_view provider, const GhRunLimits& limits) {
  if (provider == kGitHubProvider) return std::make_unique<GitHubRepositoryAdapter>(limits);
  if (provider == "gitlab") {
    return std::unexpected(std::string("GitLab API access is not available yet."));
  }
  return std::unexpected(std::string("Unsupported hosting provider."));
}

}  // namespace quorvanta::hosting
