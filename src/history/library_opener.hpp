#pragma once
// Where the history requests get the opener of the library history reader.

#include "history/history_reads.hpp"

namespace quorvanta::history::library {

// The opener the history requests use. Without a library reader built in it
// is empty, and every request reads through the command line.
ReaderOpener default_reader_opener();

}  // namespace quorvanta::history::library
