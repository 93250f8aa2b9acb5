#include "desktop/external_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvanta::desktop {
namespace {

struct UrlCase {
  const char* name;
  std::string text;
  std::optional<std::string> opened;  // none: refused
};
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class AllowList : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AllowList, AcceptsAndNormalisesOrRefuses) {
  const auto& c = GetParam();
  const auto parsed = parse_external_url(c.text);
  if (!c.opened) {
    EXPECT_FALSE(parsed.has_value()) << parsed->serialization;
    return;
  }
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->serialization, *c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopUrl, AllowList,
    ::testing::Values(
        UrlCase{"capitals", "HTTPS://GitHub.COM", "https://github.com/"},
        UrlCase{"kept_as_is", "https://example.com/a/b?q=1#top", "https://example.com/a/b?q=1#top"},
        UrlCase{"surrounding_spaces", "  http://example.com/x  ", "http://example.com/x"},
        UrlCase{"default_port", "http://example.com:80/a", "http://example.com/a"},
        UrlCase{"default_tls_port", "https://example.com:443", "https://example.com/"},
        UrlCase{"other_port", "https://example.com:8443/", "https://example.com:8443/"},
        UrlCase{"dot_segments", "http://example.com/a/./b/../c", "http://example.com/a/c"},
        UrlCase{"encodes_path", "https://example.com/a b/\"<>`{}/é",
                "https://example.com/a%20b/%22%3C%3E%60%7B%7D/%C3%A9"},
        UrlCase{"encodes_query", "https://example.com/?q=a b&s='x'<y>",
                "https://example.com/?q=a%20b&s=%27x%27%3Cy%3E"},
        UrlCase{"encodes_fragment", "https://example.com/#a b`c'",
                "https://example.com/#a%20b%60c'"},
        UrlCase{"empty_query_and_fragment", "https://example.com?#", "https://example.com/?#"},
        UrlCase{"international_host", "https://Bücher.example/", "https://xn--bcher-kva.example/"},
        UrlCase{"international_nontransitional", "https://faß.de/", "https://xn--fa-hia.de/"},
        UrlCase{"fullwidth_host", "https://ＧＩＴＨＵＢ.com/", "https://github.com/"},
        UrlCase{"encoded_host", "https://%65xample.com/", "https://example.com/"},
        UrlCase{"ipv6_host", "http://[2001:DB8:0:0:1:0:0:1]:8080/",
                "http://[2001:db8::1:0:0:1]:8080/"},
        UrlCase{"empty_user_info", "https://:@example.com/", "https://example.com/"},
        UrlCase{"ftp", "ftp://example.com/", std::nullopt},
        UrlCase{"mailto", "mailto:someone@example.com", std::nullopt},
        UrlCase{"javascript", "javascript:alert(1)", std::nullopt},
        UrlCase{"file", "file:///etc/passwd", std::nullopt},
        UrlCase{"relative", "/just/a/path", std::nullopt},
        UrlCase{"no_host", "http:///path", std::nullopt},
        UrlCase{"user_and_password", "https://user:secret@example.com/", std::nullopt},
        UrlCase{"user_only", "https://user@example.com/", std::nullopt},
        UrlCase{"line_feed", "https://example.com/a\nb", std::nullopt},
        UrlCase{"tab", "\thttps://example.com/", std::nullopt},
        UrlCase{"carriage_return_at_end", "https://example.com/\r", std::nullopt},
        UrlCase{"delete", "https://example.com/\x7f", std::nullopt},
        UrlCase{"c1_control", "https://example.com/\xc2\x85", std::nullopt},
        UrlCase{"empty", "", std::nullopt}, UrlCase{"only_spaces", "   ", std::nullopt},
        UrlCase{"space_in_host", "https://exa%20mple.com/", std::nullopt},
        UrlCase{"encoded_nul_in_host", "https://github.com%00Ã©/", std::nullopt},
        UrlCase{"encoded_slash_in_host", "https://github.com%2Fevil.example/", std::nullopt},
        UrlCase{"backslash_in_host", "https://github.com\\@evil.example/", std::nullopt},
        UrlCase{"ipv6_zone", "http://[fe80::1%25eth0]/", std::nullopt},
        UrlCase{"port_out_of_range", "http://example.com:65536/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopUrl, LengthIsCountedInBytes) {
  const std::string prefix = "https://example.com/";
  const std::string longest = prefix + std::string(4096 - prefix.size(), 'a');
  EXPECT_TRUE(parse_external_url(longest).has_value());
  EXPECT_FALSE(parse_external_url(longest + "a").has_value());
  // Fewer than 4,096 characters, but more than 4,096 bytes.
  const std::string two_byte = "\xc3\xa9";
  std::string path_of_two_byte;
  for (std::size_t i = 0; i < (4096 - prefix.size()) / 2 + 1; ++i) path_of_two_byte += two_byte;
  EXPECT_FALSE(parse_external_url(prefix + path_of_two_byte).has_value());
}

struct HostingCase {
  const char* name;
  std::string text;
  bool accepted;
};
void PrintTo(const HostingCase& c, std::ostream* out) { *out << c.name; }

class HostingHosts : public ::testing::TestWithParam<HostingCase> {};

TEST_P(HostingHosts, OnlyTheTwoWebHostsOverHttps) {
  const auto& c = GetParam();
  const auto parsed = parse_external_url(c.text);
  EXPECT_EQ(parsed && is_hosting_provider_url(*parsed), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopUrl, HostingHosts,
    ::testing::Values(HostingCase{"github_any_path", "https://github.com/o/r/pull/1?x#y", true},
                      HostingCase{"gitlab", "https://GITLAB.com/group/project", true},
                      HostingCase{"other_port", "https://github.com:8443/o/r", true},
                      HostingCase{"plain_http", "http://github.com/o/r", false},
                      HostingCase{"subdomain", "https://gist.github.com/x", false},
                      HostingCase{"trailing_dot", "https://github.com./o", false},
                      HostingCase{"lookalike_suffix", "https://github.com.evil.example/", false},
                      HostingCase{"with_user", "https://git@github.com/o/r", false},
                      HostingCase{"other_host", "https://example.com/", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvanta::desktop
