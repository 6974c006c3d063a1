#include "ui/state/CoverageFiles.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "core/antenna/AntennaPattern.h"
#include "core/support/ErrorText.h"
#include "platform/files/Files.h"
#include "platform/qt/MainThreadJobs.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/CoverageNetwork.h"
#include "ui/state/CoverageRun.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

CoverageFiles::CoverageFiles(CoverageInputs& inputs, CoverageRun& run, CoverageNetwork& network,
                             UserMessages& messages, QObject* parent)
    : QObject(parent), inputs_(inputs), run_(run), network_(network), messages_(messages) {}

// --- Profiles ----------------------------------------------------------------

std::optional<RepeaterProfileDocument> CoverageFiles::beginSaveProfile() {
  const auto parameters = inputs_.currentParameters();
  if (!parameters) {
    messages_.setErrorMessage(QStringLiteral("Enter a valid location before saving a profile."), RunInput::location);
    return std::nullopt;
  }
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.savedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  profile.parameters = *parameters;
  profile.unitSystemRawValue = std::string(rawValue(inputs_.unitSystem()));
  profile.modelSettings = inputs_.modelSettings();
  // The figures of the direction shown, which the profile names.
  if (const auto result = run_.shownResult()) {
    // Figures of other inputs than the saved ones would be a false record: an
    // outdated result leaves the list empty, saying a result was shown but not kept.
    profile.bandMetrics = run_.resultIsOutdated() ? std::vector<RepeaterProfile::BandMetric>()
                                                  : RepeaterProfile::bandMetricsOf(*result);
  }
  profile.directionalAntenna = inputs_.directionalAntenna();
  profile.detail = inputs_.analysisDetail();
  profile.sites = network_.sites();
  profile.elevationFiles = inputs_.elevationFilePaths();
  profile.landCover = inputs_.landCoverPath();
  profile.landCoverClasses = inputs_.landCoverClassesPath();
  profile.direction = inputs_.linkDirection();
  return RepeaterProfileDocument(std::move(profile));
}

void CoverageFiles::saveProfile(const RepeaterProfileDocument& document, const QString& chosenPath) {
  QString path = chosenPath;
  if (QFileInfo(path).suffix().isEmpty()) {
    path += QStringLiteral(".") + RepeaterProfileDocument::fileNameExtension();
  }
  handleExportResult(document.writeFile(path));
}

void CoverageFiles::handleExportResult(const FileDialogOutcome& result) {
  if (result.succeeded()) {
    messages_.reportSuccess("Saved profile to " + QFileInfo(result.filePath()).fileName() + ".");
  } else {
    messages_.setErrorMessage("Couldn't save profile: " + result.errorDescription());
  }
}

void CoverageFiles::handleImportResult(const FileDialogOutcome& result) {
  if (!result.succeeded()) {
    messages_.setErrorMessage("Couldn't load profile: " + result.errorDescription());
    return;
  }
  // Decoding finishes before anything is applied, so a failed load changes nothing.
  std::optional<RepeaterProfile> profile;
  try {
    profile = RepeaterProfileDocument::readFile(result.filePath()).profile();
  } catch (const std::exception& error) {
    messages_.setErrorMessage("Couldn't load profile: " + messageText(errorText(error)));
    return;
  }
  inputs_.applyProfile(*profile);
  network_.setSites(profile->sites);
  run_.setCoverageResult(std::nullopt);
  messages_.reportSuccess("Loaded profile \"" + QString::fromStdString(profile->name) + "\".");
}

// --- Coverage export ---------------------------------------------------------

std::optional<CoverageExportDocument> CoverageFiles::beginExportCoverage() {
  // The direction shown (a GeoTIFF holds every direction the run computed).
  const auto result = run_.shownResult();
  if (!result) {
    messages_.setErrorMessage(QStringLiteral("Calculate coverage before exporting it."));
    return std::nullopt;
  }
  return CoverageExportDocument(*result);
}

void CoverageFiles::exportCoverage(const CoverageExportDocument& document, const QString& chosenPath,
                                   const QString& nameFilter) {
  // A signal map is resampled and compressed before it is written, a large one for
  // seconds: the window keeps drawing meanwhile. The document is a copy, so a run
  // started in the meantime does not change what is written.
  const QPointer<CoverageFiles> self(this);
  qt::startBackgroundRun([self, document, chosenPath,
                          format = CoverageExportDocument::formatForNameFilter(nameFilter)] {
    FileDialogOutcome outcome = document.writeFile(chosenPath, format);
    qt::postToMainThread(self, [outcome = std::move(outcome)](CoverageFiles& files) {
      files.handleCoverageExportResult(outcome);
    });
  });
}

void CoverageFiles::handleCoverageExportResult(const FileDialogOutcome& result) {
  if (result.succeeded()) {
    messages_.reportSuccess("Exported coverage to " + QFileInfo(result.filePath()).fileName() + ".");
  } else {
    messages_.setErrorMessage("Couldn't export coverage: " + result.errorDescription());
  }
}

// --- Antenna pattern ---------------------------------------------------------

void CoverageFiles::loadAntennaPattern(const QString& filePath) {
  const std::filesystem::path path(QFile::encodeName(filePath).toStdString());
  const QString refused = "Couldn't load antenna pattern " + QFileInfo(filePath).fileName() + ": ";
  // Read on this thread: a named pipe nobody writes would freeze the window.
  if (files::isPipeOrDevice(path)) {
    messages_.setErrorMessage(refused + pipeOrDeviceReason(), RunInput::antennaPattern);
    return;
  }
  std::shared_ptr<const AntennaPattern> pattern;
  try {
    pattern = std::make_shared<const AntennaPattern>(AntennaPattern::readFile(path));
  } catch (const std::exception& error) {
    messages_.setErrorMessage(refused + messageText(errorText(error)), RunInput::antennaPattern);
    return;
  }
  inputs_.setAntennaPattern(pattern);
  messages_.reportSuccess("Loaded antenna pattern \"" + QString::fromStdString(pattern->name) + "\".");
}

}  // namespace vantorel
