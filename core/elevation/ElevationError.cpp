#include "core/elevation/ElevationError.h"

#include <utility>

namespace vantorel {

namespace {

std::string describe(ElevationError::Kind kind, std::int64_t code, const std::string& transportErrorDescription) {
  switch (kind) {
    case ElevationError::Kind::network:
      return "Network error fetching elevation tile: " + transportErrorDescription;
    case ElevationError::Kind::badServerResponse:
      return "Elevation server returned HTTP " + std::to_string(code);
    case ElevationError::Kind::unexpectedTileSize:
      // std::to_string never groups digits, whatever the locale.
      return "Elevation tile had an unexpected size (" + std::to_string(code) + " bytes)";
    case ElevationError::Kind::decompressionFailed:
      return "Could not decompress elevation tile";
    case ElevationError::Kind::webPage:
      return "Elevation server sent a web page (HTML), not a tile";
  }
  return "Could not decompress elevation tile";
}

}  // namespace

ElevationError::ElevationError(Kind kind, std::int64_t code, std::string transportErrorDescription)
    : std::runtime_error(describe(kind, code, transportErrorDescription)),
      kind_(kind),
      code_(code),
      transportErrorDescription_(std::move(transportErrorDescription)) {}

ElevationError ElevationError::network(std::string transportErrorDescription) {
  return ElevationError(Kind::network, 0, std::move(transportErrorDescription));
}

ElevationError ElevationError::badServerResponse(std::int64_t statusCode) {
  return ElevationError(Kind::badServerResponse, statusCode, {});
}

ElevationError ElevationError::unexpectedTileSize(std::int64_t byteCount) {
  return ElevationError(Kind::unexpectedTileSize, byteCount, {});
}

ElevationError ElevationError::decompressionFailed() { return ElevationError(Kind::decompressionFailed, 0, {}); }

ElevationError ElevationError::webPage() { return ElevationError(Kind::webPage, 0, {}); }

}  // namespace vantorel
