#include "ui/state/NetworkExportDocument.h"

#include <exception>
#include <filesystem>
#include <sstream>

#include <QFile>
#include <QFileInfo>

namespace vantorel {

std::optional<NetworkFormat> NetworkExportDocument::formatForFileName(const QString& filePath) {
  const QString suffix = QFileInfo(filePath).suffix().toLower();
  if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return NetworkFormat::geotiff;
  for (const NetworkFormat format : EnumCases<NetworkFormat>::all) {
    if (suffix == QString::fromUtf8(fileExtension(format))) return format;
  }
  return std::nullopt;
}

QStringList NetworkExportDocument::nameFilters() {
  QStringList filters;
  for (const NetworkFormat format : {NetworkFormat::geotiff, NetworkFormat::kmz, NetworkFormat::json,
                                     NetworkFormat::csv, NetworkFormat::geojson, NetworkFormat::kml}) {
    filters << nameFilter(format);
  }
  return filters;
}

QString NetworkExportDocument::nameFilter(NetworkFormat format) {
  switch (format) {
    case NetworkFormat::geotiff: return QStringLiteral("GeoTIFF, the map's four bands (*.tif *.tiff)");
    case NetworkFormat::kmz: return QStringLiteral("KMZ, the best server (*.kmz)");
    case NetworkFormat::json: return QStringLiteral("JSON, each site's areas (*.json)");
    case NetworkFormat::csv: return QStringLiteral("CSV, each site's areas (*.csv)");
    case NetworkFormat::geojson: return QStringLiteral("GeoJSON, every site's wedges (*.geojson)");
    case NetworkFormat::kml: return QStringLiteral("KML, every site's wedges (*.kml)");
  }
  return {};
}

std::optional<NetworkFormat> NetworkExportDocument::formatForNameFilter(const QString& filter) {
  for (const NetworkFormat format : EnumCases<NetworkFormat>::all) {
    if (filter == nameFilter(format)) return format;
  }
  return std::nullopt;
}

FileDialogOutcome NetworkExportDocument::writeFile(const QString& filePath,
                                                   std::optional<NetworkFormat> chosenFormat) const {
  QString path = filePath;
  std::optional<NetworkFormat> format = formatForFileName(path);
  if (!format) {
    if (!chosenFormat) {
      return FileDialogOutcome::failure(
          QStringLiteral("The file name \"%1\" doesn't end in .tif, .kmz, .json, .csv, .geojson or .kml.")
              .arg(QFileInfo(path).fileName()));
    }
    format = chosenFormat;
    if (QFileInfo(path).suffix().isEmpty()) {
      path += QStringLiteral(".") + QString::fromUtf8(fileExtension(*format));
    }
  }
  try {
    if (isNetworkRasterFormat(*format)) {
      writeNetworkFile(std::filesystem::path(QFile::encodeName(path).toStdString()), *format, *result_);
      return FileDialogOutcome::success(path);
    }
    std::ostringstream out;
    writeNetwork(out, *format, *result_);
    return writeFileReplacing(path, QByteArray::fromStdString(out.str()));
  } catch (const std::filesystem::filesystem_error& error) {
    return FileDialogOutcome::failure(QString::fromStdString(error.code().message()));
  } catch (const std::exception& error) {
    // GDAL's failure, or a map the result does not hold.
    return FileDialogOutcome::failure(QString::fromUtf8(error.what()));
  }
}

}  // namespace vantorel
