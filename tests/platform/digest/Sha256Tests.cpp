#include "platform/digest/Sha256.h"

#include <string>

#include <gtest/gtest.h>

namespace vantorel::digest {
namespace {

TEST(Sha256, MatchesKnownDigests) {
  struct Case {
    std::string message;
    std::string digest;
  };
  const Case cases[] = {
      // FIPS 180-4's examples (NIST's "SHA256.pdf") and the empty message.
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // A NUL is part of the bytes, not their end (Python's hashlib).
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message;
  }
}

}  // namespace
}  // namespace vantorel::digest
