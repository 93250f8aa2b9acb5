/*
 * Checks what the updater sends besides update checks, namely usage pings and feedback, and how
 * strictly base64 text is decoded. The updater tests build an Updater from an UpdateService's
 * settings, then compare the returned value with the requests the service recorded. A connection
 * count of zero is the stronger proof, since it shows that the service was not even contacted.
 */
#include <gtest/gtest.h>

#include "support/base64.hpp"
#include "support/json.hpp"
#include "updater/update_service_fixture.hpp"

namespace quorvanta::updater {
namespace {

using testing::UpdateService;

TEST(UsagePings, AreSentOnlyWhileTheUserHasTurnedThemOn) {
  UpdateService service;
  service.answer("/telemetry/ping", {.status = 204});
  Updater updater(service.settings());
  EXPECT_FALSE(updater.usage_pings_enabled());  // off by default
  // The result has three outcomes: true for sent, false for held back by the setting, and an error
  // for a name that is not a known event.
  EXPECT_EQ(updater.send_usage_ping("app_start"), false);
  EXPECT_EQ(service.server().connections(), 0);

  ASSERT_TRUE(updater.set_usage_pings(true));
  EXPECT_TRUE(Updater(service.settings()).usage_pings_enabled());  // kept across runs
  EXPECT_EQ(updater.send_usage_ping("app_start"), true);
  ASSERT_TRUE(updater.set_usage_pings(false));
  EXPECT_EQ(updater.send_usage_ping("app_start"), false);
  // Pings are off at this point, yet the answer is an error and not false, so the event name is
  // checked before the setting.
  EXPECT_EQ(updater.send_usage_ping("opened /home/me/secret-repo").error(),
            "not a usage ping event: opened /home/me/secret-repo");

  const auto requests = service.server().requests();
  // Of the four calls above, just the one made while pings were on reached the service.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/telemetry/ping");
  EXPECT_EQ(requests[0].headers.at("x-quorvanta-install-id").size(), 32u);
  // The whole body: what happened and which build, nothing else.
  EXPECT_EQ(support::json::parse_strict(requests[0].body)->dump(),
            R"({"event":"app_start","version":"1.1.3","platform":"linux","arch":")" +
                std::string(architecture_name()) + R"("})");
}

TEST(UsagePings, GoNowhereWithoutAConfiguredService) {
  UpdateService service;
  Updater updater(service.settings(false));
  // The preference can be stored without a service, and the state below reports it as on although
  // nothing can be sent.
  ASSERT_TRUE(updater.set_usage_pings(true));
  EXPECT_EQ(updater.send_usage_ping("app_start"), false);
  EXPECT_EQ(updater.send_feedback("hello").error(), "feedback is not configured for this installation");
  EXPECT_EQ(service.server().connections(), 0);
  EXPECT_EQ(updater.state().dump(), R"({"currentVersion":"1.1.3","updatesConfigured":false,"serviceConfigured":false,"usagePings":true})");
}

TEST(Feedback, SendsTheUsersTextAndReportsTheServicesRefusal) {
  UpdateService service;
  service.answer("/feedback", {.status = 200, .body = "{}"});
  Updater updater(service.settings());
  ASSERT_TRUE(updater.send_feedback("The graph is lovely.\n"));
  EXPECT_EQ(updater.send_feedback(" \n").error(), "the feedback is empty");
  // 10,001 bytes is one past the limit, so this pins the boundary from above.
  EXPECT_EQ(updater.send_feedback(std::string(10'001, 'x')).error(), "the feedback is longer than 10000 bytes");

  const auto requests = service.server().requests();
  // The blank and the overlong text were refused before any request was made.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/feedback");
  // Unlike a ping, feedback does not carry the install id.
  EXPECT_EQ(requests[0].headers.count("x-quorvanta-install-id"), 0u);
  const auto body = support::json::parse_strict(requests[0].body);
  ASSERT_TRUE(body);
  // The final newline survives: blank text is refused, but accepted text is not trimmed.
  EXPECT_EQ((*body)["message"], "The graph is lovely.\n");
  EXPECT_EQ((*body)["version"], "1.1.3");

  service.answer("/feedback", {.status = 429});
  EXPECT_EQ(updater.send_feedback("again").error(), "the feedback service answered HTTP 429");
}

TEST(Base64, DecodesOnlyStrictText) {
  EXPECT_EQ(support::base64::encode("Quorvanta"), "UXVvcnZhbnRh");
  // Lengths 0 to 4 cover the three padding cases: none, one `=` and two.
  for (const std::string bytes : {"", "a", "ab", "abc", "abcd"}) {
    EXPECT_EQ(support::base64::decode(support::base64::encode(bytes)), bytes);
  }
  // `YR==` is the subtle one: it would decode to "a" just as `YQ==` does, but R leaves nonzero
  // bits that no output byte uses. Refusing it keeps one spelling per value.
  for (const char* text : {"YQ", "YQ=", "Y===", "YR==", "YWI=YWI=", "YW I", "YW\nI=", "YW-_"}) {
    EXPECT_FALSE(support::base64::decode(text)) << text;
  }
}

}  // namespace
}  // namespace quorvanta::updater
