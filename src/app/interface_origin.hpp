#pragma once
// The origin the interface is served from. Only pages of this origin may use
// the command bridge, and the web view navigates nowhere else.

#include <string_view>

namespace quorvanta::app {

inline constexpr char kInterfaceScheme[] = "quorvanta";
inline constexpr char kInterfaceHost[] = "app";
inline constexpr char kInterfaceStartUri[] = "quorvanta://app/";

// True when the URI's origin is exactly quorvanta://app: that scheme, that
// host, no user information and no port. Web views hand over URIs already
// normalised, so nothing here is case-folded or decoded.
bool is_interface_uri(std::string_view uri);

}  // namespace quorvanta::app
