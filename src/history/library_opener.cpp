#include "history/library_opener.hpp"

namespace quorvanta::history::library {

ReaderOpener default_reader_opener() { return {}; }

}  // namespace quorvanta::history::library
