#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vantorel::files {

// A folder of files that appears under its name whole or not at all, also when many
// processes on many machines share its parent over a network file system: its files
// are written into a hidden folder beside it (".<name>.partial-<host>-<pid>-<n>"),
// each flushed to the disk, and the hidden folder is then renamed to the name. A
// writer killed at any moment (kill -9, a node lost) leaves at most a hidden folder,
// which no reader takes for the folder.
//
// What this relies on, and nothing more: rename(2) of a folder within one parent
// folder is atomic, on a local disk and on NFS alike (one RENAME call the server
// carries out whole), and fails rather than replaces when a non-empty folder
// already has the name; mkdir(2) fails when the name is taken, so two writers
// never share a hidden folder; on NFS a file's data has reached the server once
// fsync(2) and close(2) of it have succeeded (close-to-open consistency), so a
// reader that opens a file of the folder after the rename sees all of it. No lock
// of any kind is taken (flock and fcntl locks are unreliable over NFS).
//
// Failures throw std::filesystem::filesystem_error carrying the system's error code
// and the destination.
//
// Thread safety: one owner; distinct objects may be used from any threads at once.
class AtomicFolder {
 public:
  // Creates the hidden folder at once; the parent must exist. Make one when its
  // files are at hand: a hidden folder unchanged for long counts as a dead writer's
  // (removeStaleFolders, which the owner of the parent calls now and then).
  explicit AtomicFolder(std::filesystem::path destination);
  // Removes the hidden folder and its files unless commit() placed it.
  ~AtomicFolder();

  AtomicFolder(const AtomicFolder&) = delete;
  AtomicFolder& operator=(const AtomicFolder&) = delete;

  // Where a file named `name` of the folder is written before the commit, for a
  // writer that takes a path (it must flush what it writes, as AtomicFile does).
  std::filesystem::path pathOf(std::string_view name) const;
  // Writes the file `name` of the folder: created new, written whole and flushed.
  void write(std::string_view name, std::string_view content);

  enum class Outcome {
    placed,        // the folder now stands under its name
    keptExisting,  // one that `keepsExisting` accepted already stood there; this one is gone
  };

  // Puts the folder under its name. When something already stands there (an earlier
  // writer's folder), `keepsExisting(destination)` decides: true keeps it and drops
  // this one (another writer made the same folder first); false moves it aside,
  // puts this one in its place and then removes it. Between the two renames nothing
  // stands under the name, never a mixture. A few rounds are tried when other
  // writers keep replacing the folder at the same time, then EEXIST is thrown.
  // Call at most once.
  Outcome commit(const std::function<bool(const std::filesystem::path&)>& keepsExisting);

  const std::filesystem::path& destination() const { return destination_; }

 private:
  std::filesystem::path destination_;
  std::filesystem::path hidden_;
  bool committed_ = false;
};

// Removes the hidden folders that writers of AtomicFolder killed mid-write left in
// `parent` (".<name>.partial-…", and ".<name>.replaced-…" of a replacement cut
// short), when they were last changed more than `age` ago: a live writer finishes
// its folder within moments of creating it. Only names of that exact shape are
// taken; every failure is ignored.
void removeStaleFolders(const std::filesystem::path& parent, std::chrono::seconds age);

}  // namespace vantorel::files
