#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "git_command/run_origin.hpp"

namespace quorvanta::git_command {
namespace {

TEST(RunOrigin, AScopeSetsTheThreadsOriginAndGivesTheOneBeforeBack) {
  EXPECT_EQ(current_run_origin(), RunOrigin::Program);
  {
    const ActingFor user(RunOrigin::User);
    EXPECT_FALSE(program_started());
    {
      const ActingFor program(RunOrigin::Program);
      EXPECT_TRUE(program_started());
    }
    EXPECT_EQ(current_run_origin(), RunOrigin::User);
  }
  EXPECT_EQ(current_run_origin(), RunOrigin::Program);
}

// Another thread works for the program unless the work handed to it carries
// the origin of the thread that handed it over.
TEST(RunOrigin, WorkHandedToAnotherThreadCarriesItsOriginOnlyWhenAsked) {
  const ActingFor user(RunOrigin::User);
  const auto origin_here = [] { return current_run_origin(); };
  EXPECT_EQ(std::async(std::launch::async, origin_here).get(), RunOrigin::Program);
  EXPECT_EQ(std::async(std::launch::async, carry_origin(origin_here)).get(), RunOrigin::User);
  const auto doubled = carry_origin([](int value) { return current_run_origin() == RunOrigin::User ? value * 2 : 0; });
  EXPECT_EQ(std::async(std::launch::async, doubled, 21).get(), 42);
}

}  // namespace
}  // namespace quorvanta::git_command
