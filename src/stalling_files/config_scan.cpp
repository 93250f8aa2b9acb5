/*
 * Scans configuration text in one forward pass and collects its variables under full dotted keys.
 * The scanner's methods share a single position, at_, so a reader starts where the one before it
 * stopped. A header sets section_, which prefixes the variables after it until the next header. A
 * part that cannot be parsed ends the scan, and the variables found before it are still returned.
 */
#include "stalling_files/config_scan.hpp"

#include <optional>

#include "support/ascii.hpp"

namespace quorvanta::stalling_files {
namespace {

bool is_name_character(char c) {
  const char lower = support::ascii::to_lower(c);
  return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A carriage return counts as blank, so the one before a line feed is dropped from the end of an
// unquoted value.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<ConfigVariable> variables() {
    std::vector<ConfigVariable> found;
    while (skip_to_content()) {
      const char c = text_[at_];
      if (c == '#' || c == ';') {
        skip_line();
      } else if (c == '[') {
        if (!section_header()) break;
      } else if (is_name_character(c)) {
        auto variable = this->variable();
        if (!variable) break;
        found.push_back(std::move(*variable));
      } else {
        break;
      }
    }
    return found;
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }

  // Line feeds are skipped like blanks, so a variable may follow its header on the same line, as
  // in "[core] bare = true".
  bool skip_to_content() {
    while (!at_end() && (is_blank(text_[at_]) || text_[at_] == '\n')) ++at_;
    return !at_end();
  }

  void skip_line() {
    while (!at_end() && text_[at_] != '\n') ++at_;
  }

  // "[section]", "[section \"subsection\"]" or the older "[section.subsection]".
  bool section_header() {
    ++at_;
    std::string name;
    while (!at_end() && (is_name_character(text_[at_]) || text_[at_] == '.')) {
      // Dots are taken here for the older form, so its subsection is lowered too: [Branch.Main]
      // becomes branch.main.
      name.push_back(support::ascii::to_lower(text_[at_++]));
    }
    if (name.empty() || at_end()) return false;
    if (text_[at_] == ']') {
      ++at_;
      section_ = std::move(name);
      return true;
    }
    while (!at_end() && is_blank(text_[at_])) ++at_;
    // A quoted subsection may not follow a name that already has a dot.
    if (at_end() || text_[at_] != '"' || name.find('.') != std::string::npos) return false;
    ++at_;
    std::string subsection;
    while (!at_end() && text_[at_] != '"') {
      if (text_[at_] == '\n') return false;
      // The character after a backslash is taken literally, so an escaped quote does not end the
      // subsection.
      if (text_[at_] == '\\') ++at_;
      if (at_end()) return false;
      subsection.push_back(text_[at_++]);
    }
    if (at_end()) return false;
    ++at_;
    if (at_end() || text_[at_] != ']') return false;
    ++at_;
    // The subsection keeps its case: [Remote "Origin"] gives remote.Origin, and a url below it the
    // key remote.Origin.url.
    section_ = name + "." + subsection;
    return true;
  }

  std::optional<ConfigVariable> variable() {
    // section_ is empty until the first header is read, since a header without a name is refused;
    // a variable before that ends the scan.
    if (section_.empty()) return std::nullopt;
    std::string name;
    while (!at_end() && is_name_character(text_[at_])) {
      name.push_back(support::ascii::to_lower(text_[at_++]));
    }
    while (!at_end() && is_blank(text_[at_])) ++at_;
    ConfigVariable variable{section_ + "." + name, {}};
    if (at_end() || text_[at_] == '\n') return variable;
    if (text_[at_] == '#' || text_[at_] == ';') {
      skip_line();
      return variable;
    }
    if (text_[at_] != '=') return std::nullopt;
    ++at_;
    return value(std::move(variable));
  }

  // The value after "=": blanks around it dropped, quotes keep them, a
  // backslash escapes or continues the line, "#" or ";" outside quotes
  // starts a comment.
  std::optional<ConfigVariable> value(ConfigVariable variable) {
    bool quoted = false;
    // Blanks wait here until more text follows, so inner ones survive and trailing ones are
    // dropped: " a  b  # note" gives "a  b".
    std::string pending_blanks;
    while (!at_end()) {
      const char c = text_[at_];
      if (c == '\n') {
        if (quoted) return std::nullopt;
        break;
      }
      ++at_;
      if (!quoted && (c == '#' || c == ';')) {
        skip_line();
        break;
      }
      if (!quoted && is_blank(c)) {
        // An unquoted tab is kept as a space, and blanks before the first character are dropped.
        if (!variable.value.empty()) pending_blanks.push_back(' ');
        continue;
      }
      variable.value.append(pending_blanks);
      pending_blanks.clear();
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\') {
        if (at_end()) return std::nullopt;
        const char escaped = text_[at_++];
        switch (escaped) {
          // An escaped line feed adds nothing and the value goes on in the next line, whose
          // leading blanks count as inner ones: a line ending in "a\" followed by "  b" gives "a
          // b".
          case '\n': break;
          case 'n': variable.value.push_back('\n'); break;
          case 't': variable.value.push_back('\t'); break;
          case 'b': variable.value.push_back('\b'); break;
          case '\\':
          case '"': variable.value.push_back(escaped); break;
          default: return std::nullopt;
        }
      } else {
        variable.value.push_back(c);
      }
    }
    return variable;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string section_;
};

}  // namespace

// The variables own their strings, so they stay valid after `text` is gone.
std::vector<ConfigVariable> scan_config(std::string_view text) { return Scanner(text).variables(); }

}  // namespace quorvanta::stalling_files
