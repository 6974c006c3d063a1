#pragma once

#include <string>
#include <string_view>

namespace vantorel::digest {

// The SHA-256 fingerprint (FIPS 180-4) of `bytes`, through OpenSSL's libcrypto, as
// 64 lowercase hexadecimal digits: two different inputs do not share one in
// practice, so equal fingerprints may stand for equal inputs (what a batch's site
// was computed from). Throws std::bad_alloc when libcrypto has no memory for it.
//
// Thread safety: may run on any number of threads at once.
std::string sha256Hex(std::string_view bytes);

}  // namespace vantorel::digest
