#pragma once
// Ed25519 signatures of update packages and release records, and the SHA-256
// of a package, computed with OpenSSL's libcrypto.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::updater {

// Checks that `signature` (base64, 64 bytes) signs `bytes` under `public_key`
// (base64, 32 bytes). The error completes "… is refused: ".
std::expected<void, std::string> verify_signature(std::span<const unsigned char> bytes,
                                                  std::string_view signature, std::string_view public_key);

// Checks that `signature` (base64, 64 bytes) signs the whole file under
// `public_key` (base64, 32 bytes). The error completes "the update package is
// refused: ".
std::expected<void, std::string> verify_package_signature(const std::filesystem::path& package,
                                                          std::string_view signature,
                                                          std::string_view public_key);

// The SHA-256 of the whole file in lowercase hexadecimal. The error completes
// "the update package is refused: ".
std::expected<std::string, std::string> package_sha256(const std::filesystem::path& package);

}  // namespace quorvanta::updater
