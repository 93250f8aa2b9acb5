#include "git_command/run_origin.hpp"

namespace quorvanta::git_command {
namespace {

// Per thread, so that one command's scope never reaches another's work.
thread_local RunOrigin thread_origin = RunOrigin::Program;

}  // namespace

RunOrigin current_run_origin() { return thread_origin; }

ActingFor::ActingFor(RunOrigin origin) : previous_(thread_origin) { thread_origin = origin; }

ActingFor::~ActingFor() { thread_origin = previous_; }

}  // namespace quorvanta::git_command
