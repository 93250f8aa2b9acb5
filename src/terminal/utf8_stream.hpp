#pragma once
// UTF-8 decoding of a byte stream that arrives in pieces: the bytes of a
// character cut by the end of one piece wait for the next, so only invalid
// bytes (or a character the stream ends inside) become U+FFFD.

#include <string>
#include <string_view>

namespace quorvanta::terminal {

class Utf8Stream {
 public:
  // The text of the bytes so far, without a character still incomplete at their end.
  std::string decode(std::string_view bytes);
  // What is still held, each byte as U+FFFD; empty when nothing is.
  std::string finish();
  // Bytes held back from the last piece (at most three).
  [[nodiscard]] std::size_t pending() const { return held_.size(); }

 private:
  std::string held_;
};

}  // namespace quorvanta::terminal
