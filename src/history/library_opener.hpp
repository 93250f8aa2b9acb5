#pragma once
// Where the history requests get the opener of the library history reader.

#include "history/history_reads.hpp"

namespace quorvanta::history::library {

// The opener the history requests use: the libgit2 history reader.
ReaderOpener default_reader_opener();

}  // namespace quorvanta::history::library
