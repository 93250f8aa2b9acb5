/*
 * Puts a check in front of each kind of address and hands what passes to xdg-open through
 * spawn_external_url, which itself checks nothing. Web and hosting addresses are parsed first and
 * opened in their serialized form, the support page is compared as plain text, and the log is
 * opened by its file path. Launch failures get a prefix naming what could not be opened; success
 * means that xdg-open started, not that a page appeared.
 */
#include "desktop/openers.hpp"

#include <fcntl.h>

#include <cerrno>

#include "app_diagnostics/app_diagnostics.hpp"
#include "desktop/detached_launch.hpp"
#include "desktop/external_url.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace quorvanta::desktop {

std::expected<void, std::string> spawn_external_url(const std::string& text) {
  support::ProcessSpec spec;
  spec.program = "xdg-open";
  spec.arg(text);
  return launch_detached(std::move(spec));
}

std::expected<void, std::string> open_external_url(std::string_view url) {
  const auto parsed = parse_external_url(url);
  if (!parsed) return std::unexpected(std::string("unsupported external URL"));
  if (auto started = spawn_external_url(parsed->serialization); !started) {
    return std::unexpected("could not open external URL: " + started.error());
  }
  return {};
}

std::expected<void, std::string> open_support_url(std::string_view url) {
  // Compared byte for byte without parsing, so a trailing "/" or an upper-case host is already a
  // refusal.
  if (url != kSupportUrl) return std::unexpected(std::string("unsupported support URL"));
  if (auto started = spawn_external_url(std::string(kSupportUrl)); !started) {
    return std::unexpected("could not open support URL: " + started.error());
  }
  return {};
}

std::expected<void, std::string> open_hosting_url(std::string_view url) {
  const auto parsed = parse_external_url(url);
  // The order matters: the parsed address may be read only once it is known to exist.
  if (!parsed || !is_hosting_provider_url(*parsed)) {
    return std::unexpected(std::string("unsupported hosting provider URL"));
  }
  if (auto started = spawn_external_url(parsed->serialization); !started) {
    return std::unexpected("could not open hosting provider URL: " + started.error());
  }
  return {};
}

std::optional<std::string> app_diagnostics_log_path() {
  const auto path = app_diagnostics::log_file_path();
  if (!path) return std::nullopt;
  return support::utf8::path_text(*path);
}

std::expected<void, std::string> open_app_diagnostics_log() {
  const auto path = app_diagnostics::log_file_path();
  if (!path) return std::unexpected(std::string("could not resolve app diagnostics log path"));
  {
    // Makes sure there is a file to open. Without O_TRUNC an existing log keeps its content, and
    // the inner block closes the descriptor before the opener is started.
    const support::UniqueFd file(
        ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file) {
      return std::unexpected("could not prepare app diagnostics log: " +
                             support::system_error_text(errno));
    }
  }
  if (auto started = spawn_external_url(path->native()); !started) {
    return std::unexpected("could not open app diagnostics log: " + started.error());
  }
  return {};
}

}  // namespace quorvanta::desktop
