#pragma once

#include <cstddef>
#include <cstdint>

namespace vantorel::inflate {

enum class RawInflateStatus {
  ok,                 // the whole stream was decoded; bytesWritten is its size
  badData,            // not a valid raw DEFLATE stream
  insufficientSpace,  // the output does not fit into the buffer
};

struct RawInflateResult {
  RawInflateStatus status = RawInflateStatus::badData;
  std::size_t bytesWritten = 0;  // meaningful only when status is ok
};

// Decodes one complete raw DEFLATE stream (RFC 1951: no zlib or gzip framing) from
// `input` into `output`, which holds `outputCapacity` bytes. Bytes after the stream's
// final block are ignored. Unlike a decoder that only returns a byte count, this one
// tells an output that fills the buffer exactly (ok) from one that was cut off
// (insufficientSpace), so an exact fit never has to be decoded again.
//
// Thread safety: may be called from several threads at once; keeps no state between
// calls apart from the call counter.
RawInflateResult inflateRaw(const std::uint8_t* input, std::size_t inputSize, std::uint8_t* output,
                            std::size_t outputCapacity);

// Number of inflateRaw() calls made by this process so far, to show in diagnostics
// and benchmarks how often a stream had to be decoded.
std::uint64_t inflateCallCount();

}  // namespace vantorel::inflate
