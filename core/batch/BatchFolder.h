#pragma once

// The folder of a batch, shared by every process of it (over a network file system
// on a cluster):
//
//     DIR/batch.json                 the sites and the options (BatchManifest)
//     DIR/sites/<site>/site.json     what the site was computed from (SiteRecord)
//     DIR/sites/<site>/result.json   its coverage result, as `coverage --format json` writes it
//     DIR/sites/<site>/signal.tif    its values on the network's map (writeSiteRasterGeoTIFF)
//
// A site's folder appears whole or not at all (files::AtomicFolder); a name that
// starts with "." is one being written, never a result. batch.json is replaced
// whole (files::AtomicFile), and only when what it says changes.
//
// Thread safety: pure functions apart from the files they read and write.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/BatchManifest.h"
#include "core/batch/SiteRecord.h"

namespace vantorel::BatchFolder {

inline constexpr std::string_view manifestFileName = "batch.json";
inline constexpr std::string_view sitesFolderName = "sites";
inline constexpr std::string_view recordFileName = "site.json";
inline constexpr std::string_view resultFileName = "result.json";
inline constexpr std::string_view signalMapFileName = "signal.tif";

// Files of a batch are small; one past these is none of them (a sites file of the
// most sites gives a list of a few MB, a site of 3600 bearings a result of one).
inline constexpr std::size_t maximumManifestBytes = std::size_t{64} << 20;
inline constexpr std::size_t maximumRecordBytes = std::size_t{4} << 20;
inline constexpr std::size_t maximumResultBytes = std::size_t{64} << 20;

// The name of a site's folder: the site's name with every character but ASCII
// letters, digits, '.', '_' and '-' made '-' (at most 40 of them, never starting
// with '.'), then "-" and 12 hexadecimal digits of the name's SHA-256, so that two
// names never share a folder though they read alike, and any name is a safe file
// name ("Mount Alpha" gives "Mount-Alpha-" and the digits).
std::string siteFolderName(std::string_view siteName);

std::filesystem::path manifestPath(const std::filesystem::path& batch);
std::filesystem::path sitesFolder(const std::filesystem::path& batch);

// The files of the batch a merge reads: its manifest and the record, result and
// signal map of every site's folder there now, so that a merge's output can be told
// from them. Folders that cannot be listed give none.
std::vector<std::filesystem::path> filesRead(const std::filesystem::path& batch);

// The record in a site's folder; none when there is no folder or no record in it.
// Throws SiteRecordError for a record that does not read, and
// std::filesystem::filesystem_error when the file cannot be read.
std::optional<SiteRecord> readRecord(const std::filesystem::path& siteFolder);

// The manifest of the batch; none when the batch's folder holds none. Throws
// BatchManifestError and std::filesystem::filesystem_error as readRecord.
std::optional<BatchManifest> readManifest(const std::filesystem::path& batch);

// Writes `manifest` unless the folder already holds the very same one; throws
// std::filesystem::filesystem_error.
void writeManifest(const std::filesystem::path& batch, const BatchManifest& manifest);

// The whole of a file of a site's folder, of at most `maximumBytes`; throws
// std::filesystem::filesystem_error (EFBIG for a longer one).
std::string readSiteFile(const std::filesystem::path& file, std::size_t maximumBytes);

}  // namespace vantorel::BatchFolder
