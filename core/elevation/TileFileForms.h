#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/elevation/SRTMCell.h"
#include "platform/memory/PageBuffer.h"

// The forms in which users keep tiles they downloaded by hand, read from a cache
// folder beside the provider's own decompressed "N34W118.hgt": the same name in lower
// case, and the tile compressed as "N34W118.hgt.gz" or zipped as "N34W118.hgt.zip"
// (either case), as tile sites hand them out.
//
// Thread safety: every function may run on several threads at once.
namespace vantorel::TileFileForms {

enum class Form {
  plain,  // an .hgt file
  gzip,   // an .hgt.gz file
  zip,    // an .hgt.zip archive holding the .hgt file
};

struct Candidate {
  std::filesystem::path path;
  Form form = Form::plain;
};

// The other forms of `cell`'s tile present in `folder` as regular files (links
// followed), in the order they are tried: lower-case .hgt, .hgt.gz, then .hgt.zip,
// each upper case first.
std::vector<Candidate> presentIn(const std::filesystem::path& folder, const SRTMCell& cell);

// The file at hand was no tile; what() is a phrase as a note shows it ("it is no
// gzip file", "it holds no N34W118.hgt").
class UnusableTileFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tile's big-endian bytes from the candidate, of one of the two SRTM sizes. A
// compressed file larger than `maximumCompressedBytes` is not read, and nothing is
// ever decompressed past the larger tile's size. Throws UnusableTileFile.
memory::PageBuffer read(const Candidate& candidate, const SRTMCell& cell, std::uint64_t maximumCompressedBytes);

}  // namespace vantorel::TileFileForms
