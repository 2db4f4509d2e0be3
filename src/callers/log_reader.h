// Reading VORNAKEL.LOG and its rotated copies (plain or gzip-compressed)
// into a CallLogParser.
#pragma once

#include <string_view>

#include "callers/call_log.h"
#include "common/result.h"
#include "platform/file.h"

namespace vornakel {

// True when `first_bytes`, a file's first bytes, start as gzip data does
// ("\x1f\x8b").
bool begins_as_gzip(std::string_view first_bytes);

// Feeds the whole content of `file`, open for reading at its start, to
// `parser` and finishes it. A content that begins_as_gzip() is inflated
// first (every member of it, in order). Fails, saying why in words, on a
// read error or compressed data that is damaged or cut short; what was read
// before that has gone to the parser.
Status read_call_log(platform::File& file, CallLogParser& parser);

}  // namespace vornakel
