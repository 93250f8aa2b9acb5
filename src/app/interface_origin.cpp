#include "app/interface_origin.hpp"

namespace quorvanta::app {

bool is_interface_uri(std::string_view uri) {
  const std::string_view prefix = "quorvanta://";
  if (!uri.starts_with(prefix)) return false;
  const std::string_view rest = uri.substr(prefix.size());
  // The authority ends at the first path, query or fragment delimiter.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return authority == kInterfaceHost;
}

}  // namespace quorvanta::app
