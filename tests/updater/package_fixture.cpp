/*
 * Builds update packages in memory and signs them. `make_package` turns each entry into a 512-byte
 * header followed by padded content, closes the archive and compresses the whole of it. Names,
 * prefixes and link targets go into the header as given, without checks. `SigningKey` works apart
 * from this on plain bytes: it generates a key once, and its public key and signatures come from
 * that same key.
 */
#include "updater/package_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>
#include <zlib.h>

#include "support/base64.hpp"

namespace quorvanta::updater::testing {
namespace {

// Cuts text at `width` and writes no terminator; the zero-filled block supplies the NULs after
// shorter text. The field must lie inside the block.
void put(std::string& block, std::size_t offset, std::size_t width, const std::string& text) {
  std::memcpy(block.data() + offset, text.data(), std::min(width, text.size()));
}

// Writes `width - 1` zero-padded octal digits and leaves the last byte as the block's NUL, so mode
// 0755 in a field of 8 becomes "0000755". The value must fit those digits.
void put_octal(std::string& block, std::size_t offset, std::size_t width, unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), value);
  put(block, offset, width - 1, text);
}

std::string header(const TarEntry& entry) {
  std::string block(512, '\0');
  put(block, 0, 100, entry.name);
  put_octal(block, 100, 8, entry.mode);
  put_octal(block, 108, 8, 0);
  put_octal(block, 116, 8, 0);
  // `make_package` appends content for type '0' alone, so any other entry must state size 0 or a
  // reader would take the next header for content.
  put_octal(block, 124, 12, entry.type == '0' ? entry.content.size() : 0);
  put_octal(block, 136, 12, 1'700'000'000);
  block[156] = entry.type;
  put(block, 157, 100, entry.link_target);
  put(block, 257, 6, std::string("ustar\0", 6));
  put(block, 263, 2, "00");
  put(block, 345, 155, entry.prefix);
  // The checksum is defined with its own eight bytes counted as spaces, so this comes after all
  // other fields are filled in and before the sum.
  std::memset(block.data() + 148, ' ', 8);
  unsigned long sum = 0;
  for (const char byte : block) sum += static_cast<unsigned char>(byte);
  char text[8];
  std::snprintf(text, sizeof text, "%06lo", sum);
  // Six digits and a NUL cover seven bytes; the eighth keeps the space set above.
  put(block, 148, 7, std::string(text, 6) + std::string(1, '\0'));
  return block;
}

std::string gzip(const std::string& bytes) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper in place of its own.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The output must hold the entire stream, because a single `Z_FINISH` call follows and anything
  // but `Z_STREAM_END` counts as failure.
  std::string compressed(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  return compressed;
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  std::string hex;
  for (unsigned int index = 0; index < length; ++index) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[index]);
    hex += pair;
  }
  return hex;
}

std::string make_package(const std::vector<TarEntry>& entries) {
  std::string archive;
  for (const auto& entry : entries) {
    archive += header(entry);
    if (entry.type == '0') {
      archive += entry.content;
      // Pads to a whole block: 1000 bytes need 24 more. The outer remainder turns the 512 that an
      // exact multiple would give into 0.
      archive.append((512 - entry.content.size() % 512) % 512, '\0');
    }
  }
  // Two zero-filled blocks mark the end of a tar archive.
  archive.append(1024, '\0');
  return gzip(archive);
}

std::vector<TarEntry> installation_entries(const std::string& marker) {
  // `marker` lands unquoted in a shell command, so it should be a plain word.
  return {
      {.name = "./", .type = '5', .mode = 0755},
      {.name = "./quorvanta", .content = "#!/bin/sh\necho " + marker + "\n", .mode = 0755},
      {.name = "./share/", .type = '5', .mode = 0755},
      {.name = "./share/notes.txt", .content = marker + " notes\n"},
  };
}

SigningKey::SigningKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) {
    throw std::runtime_error("Ed25519 key generation failed");
  }
  EVP_PKEY_CTX_free(context);
  key_ = key;
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::public_key() const {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &length);
  return support::base64::encode(std::string(reinterpret_cast<char*>(raw), length));
}

std::string SigningKey::sign(const std::string& bytes) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char signature[64];
  std::size_t length = sizeof signature;
  // The digest argument is null because Ed25519 does its own hashing, and it signs the message in
  // one call rather than in pieces.
  if (EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) != 1 ||
      EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1) {
    EVP_MD_CTX_free(context);
    throw std::runtime_error("signing failed");
  }
  EVP_MD_CTX_free(context);
  return support::base64::encode(std::string(reinterpret_cast<char*>(signature), length));
}

}  // namespace quorvanta::updater::testing
