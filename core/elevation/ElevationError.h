#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vantorel {

// The one error type of the elevation subsystem. what() and errorDescription() give
// the user-facing text; the fields carry the machine-readable payload of the case.
class ElevationError : public std::runtime_error {
 public:
  enum class Kind {
    network,              // transport failure; payload: the transport's own message
    badServerResponse,    // HTTP status other than 200; payload: the status code
    unexpectedTileSize,   // bytes that form no tile; payload: the byte count
    decompressionFailed,  // any failure of the gzip decoder
    webPage,              // a web page (HTML) where the tile should be: a login portal, an error page
  };

  static ElevationError network(std::string transportErrorDescription);
  static ElevationError badServerResponse(std::int64_t statusCode);
  static ElevationError unexpectedTileSize(std::int64_t byteCount);
  static ElevationError decompressionFailed();
  static ElevationError webPage();

  Kind kind() const { return kind_; }
  // badServerResponse: the status code; unexpectedTileSize: the byte count; else 0.
  std::int64_t code() const { return code_; }
  // network: the wrapped transport error's description; else empty.
  const std::string& transportErrorDescription() const { return transportErrorDescription_; }

  // "Network error fetching elevation tile: <transport text>",
  // "Elevation server returned HTTP <code>",
  // "Elevation tile had an unexpected size (<count> bytes)",
  // "Could not decompress elevation tile",
  // "Elevation server sent a web page (HTML), not a tile".
  std::string errorDescription() const { return what(); }

 private:
  ElevationError(Kind kind, std::int64_t code, std::string transportErrorDescription);
  Kind kind_;
  std::int64_t code_;
  std::string transportErrorDescription_;
};

}  // namespace vantorel
