#pragma once
// Where one reference lives, as location terms (`at:`) see it. The reference
// listing decides every field; the filter only reads them.

#include <set>
#include <string>

namespace quorvanta::reference_filter {

struct ReferenceLocation {
  std::set<std::string> remote_names;  // lower-cased remote names
  bool local_only = false;             // a local branch without an upstream
  bool on_remote = false;              // present on some remote
  bool remote_only = false;            // present only on a remote

  friend bool operator==(const ReferenceLocation&, const ReferenceLocation&) = default;
};

}  // namespace quorvanta::reference_filter
