/*
 * Hands out open_reader itself; no repository is opened until the opener is called.
 */
#include "history/library_opener.hpp"

#include "history/library_history.hpp"

namespace quorvanta::history::library {

ReaderOpener default_reader_opener() { return open_reader; }

}  // namespace quorvanta::history::library
