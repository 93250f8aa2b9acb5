#pragma once
// The observation registry itself, for the gate's inspection record.

#include <string>

#include "tool_compatibility/observations.hpp"

namespace quorvanta::tool_compatibility::detail {

// Inserts or replaces; a poisoned registry drops the observation.
void insert_observation(std::string tool, std::string executable, std::string check_id,
                        ProtocolObservation observation);

}  // namespace quorvanta::tool_compatibility::detail
