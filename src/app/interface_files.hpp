#pragma once
// The interface's files as the executable carries them: each file of the built
// interface, gzip-compressed, under its path relative to the build's output
// directory. The window layer serves them; the build generates the table.

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::app {

struct InterfaceFile {
  std::string_view path;  // "index.html", "assets/index-1a2b.js"
  std::span<const unsigned char> gzip;
};

// The policy every interface response carries: scripts, styles, images, fonts
// and connections from the interface's own origin only, so no inline script,
// no eval and nothing remote. Images may also come from blob: URLs, which is
// how the page shows previews of image files (SVG included, as images only).
inline constexpr char kInterfaceContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' blob:; font-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// The file for a request path such as "/" or "/assets/index.js"; "/" is
// "index.html". Null when the table has no such file.
const InterfaceFile* find_interface_file(std::span<const InterfaceFile> files,
                                         std::string_view request_path);

// The media type served for a file, by its extension.
std::string_view interface_media_type(std::string_view path);

// The file's bytes, decompressed.
std::expected<std::string, std::string> decompress(const InterfaceFile& file);

}  // namespace quorvanta::app
