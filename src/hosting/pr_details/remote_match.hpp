#pragma once
// Whether a local remote fetches from a given repository on GitHub.

#include <string_view>

namespace quorvanta::hosting::pr_details {

// True when the URL, in the SSH short form "git@github.com:owner/name" or as
// an ssh or https URL of github.com without a port, names the slug; letter
// case of the owner and name, trailing slashes and ".git" do not count.
bool remote_matches(std::string_view url, std::string_view slug);

}  // namespace quorvanta::hosting::pr_details
