/*
 * Runs is_interface_uri over one list of URIs it must accept and one it must refuse, naming the
 * URI when a check fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/interface_origin.hpp"

namespace quorvanta::app {
namespace {

TEST(InterfaceOrigin, AdmitsOnlyTheInterfacesOwnOrigin) {
  // After the host the URI may end, or go on with a slash, a query or a fragment.
  const std::vector<std::string> admitted = {
      "quorvanta://app/",
      "quorvanta://app",
      "quorvanta://app/index.html",
      "quorvanta://app/assets/index-1a2b.js?v=1#top",
      "quorvanta://app?query",
      "quorvanta://app#fragment",
  };
  for (const auto& uri : admitted) EXPECT_TRUE(is_interface_uri(uri)) << uri;

  const std::vector<std::string> refused = {
      "",
      "about:blank",
      "https://app/",
      "http://localhost/",
      "file:///app/index.html",
      "quorvanta:app/index.html",
      "quorvanta:///app/",
      "quorvanta://evil/",
      "quorvanta://app.evil/",
      "quorvanta://evil.app/",
      "quorvanta://app@evil/",
      "quorvanta://evil@app/",
      "quorvanta://app:8080/",
      "quorvanta://application/",
      "quorvanta://ap/",
      "QUORVANTA://app/",
      "quorvantax://app/",
      "xquorvanta://app/",
  };
  for (const auto& uri : refused) EXPECT_FALSE(is_interface_uri(uri)) << uri;
}

}  // namespace
}  // namespace quorvanta::app
