#include "faults/fault_scenarios.hpp"

namespace quorvanta::testing::faults {

FaultScenario allowing(FaultScenario scenario, AllowedLosses may_lose) {
  scenario.may_lose = std::move(may_lose);
  return scenario;
}

std::vector<FaultScenario> all_scenarios() {
  std::vector<FaultScenario> all;
  for (auto group : {repository_scenarios, working_tree_scenarios, branch_scenarios,
                     remote_scenarios, history_scenarios, stash_scenarios, app_file_scenarios}) {
    for (auto& scenario : group()) all.push_back(std::move(scenario));
  }
  return all;
}

}  // namespace quorvanta::testing::faults
