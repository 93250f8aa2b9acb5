#pragma once
// One status read of a repository at a time. A read that finds another one
// running waits for it to end, so that it still reads what an action just
// changed. It does not wait on a read that a FIFO, a device or a socket of
// the repository may be holding (stalling_files.hpp), nor past the bound of
// Git's reads: it is declined then, naming the file when one is known, and
// takes no worker more.

#include <expected>
#include <string>

#include "repository/repository_error.hpp"
#include "support/read_turns.hpp"

namespace quorvanta::working_tree::status {

std::expected<support::ReadTurns::Turn, repository::RepositoryError> take_status_turn(
    support::ReadTurns& reads, const std::string& path);

}  // namespace quorvanta::working_tree::status
