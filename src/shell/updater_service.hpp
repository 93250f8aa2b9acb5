#pragma once
// The updater as the window's third service: it answers the page's "shell:"
// requests for the update check, installing an update, the usage-ping switch,
// pings and feedback, running each on a worker thread of its own so the
// window never waits on the network. The work itself is updater::Updater.

#include <filesystem>
#include <optional>
#include <string_view>

#include <asio/thread_pool.hpp>

#include "shell/completion.hpp"
#include "support/json.hpp"
#include "updater/updater.hpp"

namespace quorvanta::shell {

class UpdaterService {
 public:
  // Clears what an earlier update left beside the installation.
  explicit UpdaterService(updater::UpdaterSettings settings);
  // Waits for requests still running.
  ~UpdaterService();
  UpdaterService(const UpdaterService&) = delete;
  UpdaterService& operator=(const UpdaterService&) = delete;

  // False when the name is none of the updater's requests.
  bool handle(std::string_view name, const Json& arguments, Completion done);

  // The executable a relaunch starts: the installed update's, if there is one.
  [[nodiscard]] std::optional<std::filesystem::path> relaunch_executable() const {
    return updater_.installed_executable();
  }

 private:
  updater::Updater updater_;
  asio::thread_pool pool_{2};
};

}  // namespace quorvanta::shell
