#pragma once
// The quorvanta:// scheme: serves the interface files embedded in the
// executable, each with its media type and the interface's security policy.

#include <webkit2/webkit2.h>

namespace quorvanta::shell {

void register_interface_scheme(WebKitWebContext* context);

}  // namespace quorvanta::shell
