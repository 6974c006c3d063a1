#include "ui/state/CoverageExportDocument.h"

#include <sstream>

#include <QFileInfo>

namespace vantorel {

QByteArray CoverageExportDocument::fileContents(cli::CoverageFormat format) const {
  std::ostringstream out;
  cli::writeCoverage(out, format, result_);
  return QByteArray::fromStdString(out.str());
}

std::optional<cli::CoverageFormat> CoverageExportDocument::formatForFileName(const QString& filePath) {
  const QString suffix = QFileInfo(filePath).suffix().toLower();
  if (suffix == QLatin1String("geojson") || suffix == QLatin1String("json")) {
    return cli::CoverageFormat::geojson;
  }
  if (suffix == QLatin1String("kml")) {
    return cli::CoverageFormat::kml;
  }
  return std::nullopt;
}

QStringList CoverageExportDocument::nameFilters() {
  return {nameFilter(cli::CoverageFormat::geojson), nameFilter(cli::CoverageFormat::kml)};
}

QString CoverageExportDocument::nameFilter(cli::CoverageFormat format) {
  return format == cli::CoverageFormat::kml ? QStringLiteral("KML (*.kml)") : QStringLiteral("GeoJSON (*.geojson)");
}

std::optional<cli::CoverageFormat> CoverageExportDocument::formatForNameFilter(const QString& filter) {
  for (const cli::CoverageFormat format : {cli::CoverageFormat::geojson, cli::CoverageFormat::kml}) {
    if (filter == nameFilter(format)) {
      return format;
    }
  }
  return std::nullopt;
}

FileDialogOutcome CoverageExportDocument::writeFile(const QString& filePath,
                                                    std::optional<cli::CoverageFormat> chosenFormat) const {
  QString path = filePath;
  std::optional<cli::CoverageFormat> format = formatForFileName(path);
  if (!format) {
    if (!chosenFormat || (*chosenFormat != cli::CoverageFormat::geojson && *chosenFormat != cli::CoverageFormat::kml)) {
      return FileDialogOutcome::failure(
          QStringLiteral("The file name \"%1\" doesn't end in .geojson or .kml.").arg(QFileInfo(path).fileName()));
    }
    format = chosenFormat;
    if (QFileInfo(path).suffix().isEmpty()) {
      path += QStringLiteral(".") + QString::fromUtf8(cli::fileExtension(*format));
    }
  }
  const QByteArray contents = fileContents(*format);
  return writeFileReplacing(path, contents);
}

}  // namespace vantorel
