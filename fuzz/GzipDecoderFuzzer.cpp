// Any byte string must either decode or fail with decompressionFailed; nothing else
// may leave the decoder, and nothing may read or write outside its buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/elevation/ElevationError.h"
#include "core/elevation/GzipDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the size hint, so small and understated buffers (and
  // with them the retry path) are explored without 26 MB allocations per input.
  const std::int64_t sizeHint = (std::int64_t{data[0]} << 8 | data[1]) * 16;
  const std::span<const std::uint8_t> gzip(data + 2, size - 2);
  try {
    const auto bytes = vantorel::GzipDecoder::decompress(gzip, sizeHint);
    if (bytes.empty()) std::abort();  // an empty output must be reported as a failure
  } catch (const vantorel::ElevationError& error) {
    if (error.kind() != vantorel::ElevationError::Kind::decompressionFailed) std::abort();
  }
  return 0;
}
