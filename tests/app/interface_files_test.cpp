/*
 * Checks how a request path finds an interface file, how its gzip bytes are unpacked and which
 * media type its name gives. The fixture compresses two texts in memory and lists them as files,
 * so lookups can be compared by the address of the entry and unpacked bytes with the text they
 * came from.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "app/interface_files.hpp"

namespace quorvanta::app {
namespace {

std::vector<unsigned char> gzip(std::string_view text) {
  z_stream stream{};
  // In zlib, 15 is the largest window and the added 16 asks for a gzip header and trailer instead
  // of zlib's own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound is taken after the stream is set up and covers the worst case, so the single
  // Z_FINISH call below has room to complete; the vector is then cut to the bytes written.
  std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(text.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct InterfaceFiles : ::testing::Test {
  const std::string page = "<!doctype html><title>Quorvanta</title>";
  // Members are initialised in declaration order, so the texts must stay above their compressed
  // forms, and those above the table. The long run of one letter unpacks to far more bytes than it
  // is stored in.
  const std::string script = std::string(200000, 'x') + "console.log(1);";
  const std::vector<unsigned char> page_gzip = gzip(page);
  const std::vector<unsigned char> script_gzip = gzip(script);
  const std::vector<InterfaceFile> files = {{"index.html", page_gzip},
                                            {"assets/index-1a2b.js", script_gzip}};
};

TEST_F(InterfaceFiles, RequestPathsFindTheirFiles) {
  EXPECT_EQ(find_interface_file(files, "/"), &files[0]);
  EXPECT_EQ(find_interface_file(files, "/index.html"), &files[0]);
  EXPECT_EQ(find_interface_file(files, "/assets/index-1a2b.js"), &files[1]);
  // Paths match byte for byte: the leading slash is required, case counts and dot segments are not
  // resolved.
  for (const std::string_view missing :
       {"", "index.html", "/assets/", "/assets/index-1a2b.JS", "//index.html", "/../index.html",
        "/assets/../index.html"}) {
    EXPECT_EQ(find_interface_file(files, missing), nullptr) << missing;
  }
}

TEST_F(InterfaceFiles, DecompressGivesBackTheBuiltBytes) {
  EXPECT_EQ(decompress(files[0]), page);
  EXPECT_EQ(decompress(files[1]), script);

  // A gzip stream ends with a 4-byte checksum and a 4-byte length; without these 8 bytes the
  // compressed data is whole but must still be refused.
  std::vector<unsigned char> truncated(page_gzip.begin(), page_gzip.end() - 8);
  EXPECT_FALSE(decompress({"index.html", truncated}).has_value());
  const std::vector<unsigned char> plain(page.begin(), page.end());
  EXPECT_FALSE(decompress({"index.html", plain}).has_value());
}

TEST(InterfaceMediaTypes, FollowTheExtension) {
  // The last extension decides, so index.js.map is JSON, and a dot in a directory name, as in
  // assets.js/LICENSE, does not count.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"index.html", "text/html"},
      {"assets/index-1a2b.js", "text/javascript"},
      {"assets/index-1a2b.css", "text/css"},
      {"assets/logo.svg", "image/svg+xml"},
      {"assets/icon.png", "image/png"},
      {"assets/font.woff2", "font/woff2"},
      {"assets/index.js.map", "application/json"},
      {"assets.js/LICENSE", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(interface_media_type(path), type) << path;
}

}  // namespace
}  // namespace quorvanta::app
