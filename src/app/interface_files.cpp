#include "app/interface_files.hpp"

#include <zlib.h>

#include <array>
#include <utility>

namespace quorvanta::app {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kMediaTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain"},
}};

}  // namespace

const InterfaceFile* find_interface_file(std::span<const InterfaceFile> files,
                                         std::string_view request_path) {
  if (!request_path.starts_with('/')) return nullptr;
  std::string_view path = request_path.substr(1);
  if (path.empty()) path = "index.html";
  for (const auto& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::string_view interface_media_type(std::string_view path) {
  const auto name_start = path.find_last_of('/');
  const std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start);
  const auto dot = name.find_last_of('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [known, media_type] : kMediaTypes) {
      if (known == extension) return media_type;
    }
  }
  return "application/octet-stream";
}

std::expected<std::string, std::string> decompress(const InterfaceFile& file) {
  z_stream stream{};
  // 15 window bits plus 16: a gzip wrapper, not a zlib one.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) {
    return std::unexpected("could not decompress " + std::string(file.path));
  }
  stream.next_in = const_cast<Bytef*>(file.gzip.data());
  stream.avail_in = static_cast<uInt>(file.gzip.size());
  std::string output;
  std::array<char, 64 * 1024> buffer{};
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    output.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    return std::unexpected("could not decompress " + std::string(file.path));
  }
  return output;
}

}  // namespace quorvanta::app
