#pragma once
// The references a page can show: local branches, remote-tracking branches
// and tags. Readers of the listing, its labels and its counts walk only these
// namespaces, so references nobody sees (refs/pull/*, refs/notes/*, ...)
// cost them nothing however many there are.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "read_only_git/library.hpp"

namespace quorvanta::read_only_git {

inline constexpr std::array<std::string_view, 3> kShownNamespaces = {"refs/heads/", "refs/remotes/",
                                                                    "refs/tags/"};

bool in_shown_namespace(std::string_view full_name);

// Every reference of the shown namespaces, one glob walk per namespace
// (namespace order, each in the library's order); the library's error text
// when a walk fails.
std::expected<std::vector<library::Reference>, std::string> shown_references(
    git_repository* repository);

// The first name below refs/ of every reference outside the shown
// namespaces ("pull" for refs/pull/1/head, "stash" for refs/stash), found
// without reading those references: the entries of refs/ in both Git
// directories and the names in packed-refs.
std::unordered_set<std::string> other_top_level_names(const std::filesystem::path& git_directory,
                                                      const std::filesystem::path& common_directory);

// The first "/"-separated component of a name.
std::string_view first_component(std::string_view name);

}  // namespace quorvanta::read_only_git
