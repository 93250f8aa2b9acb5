#pragma once
// Ed25519 signatures of update packages, checked with OpenSSL's libcrypto.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvanta::updater {

// Checks that `signature` (base64, 64 bytes) signs the whole file under
// `public_key` (base64, 32 bytes). The error completes "the update package is
// refused: ".
std::expected<void, std::string> verify_package_signature(const std::filesystem::path& package,
                                                          std::string_view signature,
                                                          std::string_view public_key);

}  // namespace quorvanta::updater
