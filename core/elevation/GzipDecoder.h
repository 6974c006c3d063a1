#pragma once

#include <cstdint>
#include <span>

#include "platform/memory/PageBuffer.h"

namespace vantorel::GzipDecoder {

// The content of a single-member gzip file (RFC 1952). The header is parsed here
// (extra field, file name, comment and header CRC skipped; neither CRC verified) and
// the body is inflated into a buffer of max(ISIZE, sizeHint) bytes; should the
// trailer's ISIZE understate the output, the buffer is retried at 2, 4 and 8 times
// that size, one buffer alive at a time. An output that fits the buffer exactly is
// accepted at once. The result is the decode buffer itself, cut to the output's
// size (no copy). Throws ElevationError::decompressionFailed() on every failure, an
// empty output included.
//
// Thread safety: stateless; may be called from several threads at once.
memory::PageBuffer decompress(std::span<const std::uint8_t> data, std::int64_t sizeHint);

}  // namespace vantorel::GzipDecoder
