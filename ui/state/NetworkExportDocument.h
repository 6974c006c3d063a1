#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/export/NetworkWriters.h"
#include "core/network/NetworkResult.h"
#include "ui/state/FileDialogOutcome.h"

namespace vantorel {

// The files of a finished network for the export dialog: its map as GeoTIFF or KMZ,
// each site's figures as JSON or CSV, every site's wedges as GeoJSON or KML, written
// by the same writers as `vantorel-cli network`, so the window's files and the
// tool's agree.
class NetworkExportDocument {
 public:
  explicit NetworkExportDocument(std::shared_ptr<const NetworkResult> result) : result_(std::move(result)) {}

  const NetworkResult& result() const { return *result_; }

  // Which format a file name asks for by its extension, case-insensitively: .tif and
  // .tiff GeoTIFF, .kmz KMZ, .json JSON, .csv CSV, .geojson GeoJSON, .kml KML;
  // anything else none.
  static std::optional<NetworkFormat> formatForFileName(const QString& filePath);
  // The file type filters the dialog offers, the map's first, and the format of one.
  static QStringList nameFilters();
  static QString nameFilter(NetworkFormat format);
  static std::optional<NetworkFormat> formatForNameFilter(const QString& nameFilter);
  // The name the dialog suggests, without an extension.
  static QString suggestedFileName() { return QStringLiteral("RepeaterNetwork"); }

  // Writes the file at `filePath`, replaced atomically. The extension decides the
  // format; a name without one gets that of `chosenFormat` (the dialog's file type),
  // and a name with another is written in `chosenFormat` as named. The outcome is
  // the written path, or the failure's text.
  FileDialogOutcome writeFile(const QString& filePath, std::optional<NetworkFormat> chosenFormat) const;

 private:
  std::shared_ptr<const NetworkResult> result_;
};

}  // namespace vantorel
