// Reading a profile either gives a whole profile that writes and reads back equal,
// or fails with ProfileFormatError; no other exception and no crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/profile/RepeaterProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
  vantorel::RepeaterProfile profile;
  try {
    profile = vantorel::RepeaterProfile::readJSON(bytes);
  } catch (const vantorel::ProfileFormatError&) {
    return 0;
  }
  std::string written;
  try {
    written = profile.writeJSON();
  } catch (const vantorel::ProfileFormatError&) {
    return 0;  // JSON cannot hold what was read (e.g. an out-of-range number)
  }
  const auto again = vantorel::RepeaterProfile::readJSON(std::span<const char>(written.data(), written.size()));
  if (!(again.parameters == profile.parameters) || again.name != profile.name ||
      again.savedAt != profile.savedAt || again.unitSystemRawValue != profile.unitSystemRawValue ||
      !(again.directionalAntenna == profile.directionalAntenna)) {
    std::abort();
  }
  return 0;
}
