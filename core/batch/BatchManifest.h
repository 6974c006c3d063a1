#pragma once

// The list of a batch's sites, written by every process of the batch into the
// batch's folder: which sites in which order, in which folders, with which digests,
// and the options they share. The merge takes the network's sites from it.
//
// Thread safety: pure functions and plain values.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantorel {

struct BatchManifest {
  struct Site {
    std::string name;
    std::string folder;  // BatchFolder::siteFolderName of the name
    std::string digest;  // SiteRecords::digestOf its row now; empty when its pattern could not be read
  };

  std::string version;     // the program's
  nlohmann::json options;  // BatchOptionsJSON::write
  std::vector<Site> sites;  // in the sites file's order

  // {"program": "Vantorel", "version", "options", "sites": [{"name", "folder",
  // "digest"}]}, pretty-printed with sorted keys.
  std::string write() const;
  // Throws BatchManifestError.
  static BatchManifest read(std::string_view text);
};

// A manifest that does not read: what() is a sentence without a capital.
class BatchManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantorel
