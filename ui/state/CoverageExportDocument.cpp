#include "ui/state/CoverageExportDocument.h"

#include <array>
#include <exception>
#include <filesystem>
#include <sstream>

#include <QFile>
#include <QFileInfo>

#include "core/export/SignalRasterWriters.h"
#include "core/raster/SignalResampler.h"
#include "core/sectors/SectorPolygonBuilder.h"
#include "core/support/ErrorText.h"

namespace vantorel {

namespace {
// The formats the dialog offers, in its order: the wedges, then the signal map.
constexpr std::array exportFormats{CoverageFormat::geojson, CoverageFormat::kml, CoverageFormat::geotiff,
                                   CoverageFormat::kmz};

bool isExportFormat(CoverageFormat format) {
  return std::find(exportFormats.begin(), exportFormats.end(), format) != exportFormats.end();
}
}  // namespace

QByteArray CoverageExportDocument::fileContents(CoverageFormat format) const {
  std::ostringstream out;
  writeCoverage(out, format, result_);
  return QByteArray::fromStdString(out.str());
}

std::optional<CoverageFormat> CoverageExportDocument::formatForFileName(const QString& filePath) {
  const QString suffix = QFileInfo(filePath).suffix().toLower();
  if (suffix == QLatin1String("geojson") || suffix == QLatin1String("json")) {
    return CoverageFormat::geojson;
  }
  if (suffix == QLatin1String("kml")) {
    return CoverageFormat::kml;
  }
  if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
    return CoverageFormat::geotiff;
  }
  if (suffix == QLatin1String("kmz")) {
    return CoverageFormat::kmz;
  }
  return std::nullopt;
}

QStringList CoverageExportDocument::nameFilters() {
  QStringList filters;
  for (const CoverageFormat format : exportFormats) {
    filters << nameFilter(format);
  }
  return filters;
}

QString CoverageExportDocument::nameFilter(CoverageFormat format) {
  switch (format) {
    case CoverageFormat::kml:
      return QStringLiteral("KML (*.kml)");
    case CoverageFormat::geotiff:
      return QStringLiteral("GeoTIFF (*.tif *.tiff)");
    case CoverageFormat::kmz:
      return QStringLiteral("KMZ (*.kmz)");
    default:
      return QStringLiteral("GeoJSON (*.geojson)");
  }
}

std::optional<CoverageFormat> CoverageExportDocument::formatForNameFilter(const QString& filter) {
  for (const CoverageFormat format : exportFormats) {
    if (filter == nameFilter(format)) {
      return format;
    }
  }
  return std::nullopt;
}

FileDialogOutcome CoverageExportDocument::writeFile(const QString& filePath,
                                                    std::optional<CoverageFormat> chosenFormat) const {
  QString path = filePath;
  std::optional<CoverageFormat> format = formatForFileName(path);
  if (!format) {
    if (!chosenFormat || !isExportFormat(*chosenFormat)) {
      return FileDialogOutcome::failure(
          QStringLiteral("The file name \"%1\" doesn't end in .geojson, .kml, .tif or .kmz.")
              .arg(QFileInfo(path).fileName()));
    }
    format = chosenFormat;
    if (QFileInfo(path).suffix().isEmpty()) {
      path += QStringLiteral(".") + QString::fromUtf8(fileExtension(*format));
    }
  }
  if (isSignalRasterFormat(*format)) {
    return writeSignalMap(path, *format);
  }
  QByteArray contents;
  try {
    contents = fileContents(*format);
  } catch (const std::exception& error) {
    // The band areas are traced through GDAL: its failure, or its module missing.
    return FileDialogOutcome::failure(QString::fromStdString(errorText(error)));
  }
  return writeFileReplacing(path, contents);
}

FileDialogOutcome CoverageExportDocument::writeSignalMap(const QString& filePath, CoverageFormat format) const {
  if (!result_.signalGrid) {
    return FileDialogOutcome::failure(QStringLiteral("This result kept no scores to make a signal map of."));
  }
  const std::filesystem::path path(QFile::encodeName(filePath).toStdString());
  try {
    if (format == CoverageFormat::geotiff) {
      // One band for each direction the run computed.
      writeSignalGeoTIFF(path, signalRastersOf(result_), result_.siteParameters, result_.terrainNotes,
                         result_.clutter);
    } else {
      // The direction shown, as the map shows it.
      writeSignalKMZ(path, SignalResampler::resample(*result_.signalGrid), result_.siteParameters, result_.bands,
                     SectorPolygonBuilder::buildReachOutlines(SectorPolygonBuilder::buildSectors(result_)),
                     mapNotes(result_));
    }
  } catch (const std::filesystem::filesystem_error& error) {
    return FileDialogOutcome::failure(QString::fromStdString(error.code().message()));
  } catch (const std::exception& error) {
    // SignalRasterError (near the poles, across the antimeridian) or GDAL's failure.
    return FileDialogOutcome::failure(QString::fromStdString(errorText(error)));
  }
  return FileDialogOutcome::success(filePath);
}

}  // namespace vantorel
