#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/profile/RepeaterProfile.h"
#include "ui/state/FileDialogOutcome.h"

namespace vantorel {

// A profile file that could not be opened, read or written; what() is the
// user-facing description.
class ProfileFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file document of one RepeaterProfile, for the save and open dialogs. Reads
// and writes the JSON of RepeaterProfile::writeJSON / readJSON.
class RepeaterProfileDocument {
 public:
  explicit RepeaterProfileDocument(RepeaterProfile profile) : profile_(std::move(profile)) {}

  // From the regular-file contents of the file being opened; none (the item is not
  // a regular file) fails as a corrupt file. Throws ProfileFileError or
  // ProfileFormatError.
  static RepeaterProfileDocument fromRegularFileContents(const std::optional<QByteArray>& contents);
  // The whole file at `filePath`. Throws ProfileFileError or ProfileFormatError.
  static RepeaterProfileDocument readFile(const QString& filePath);

  const RepeaterProfile& profile() const { return profile_; }

  // The bytes of the file. Throws ProfileFormatError when a number cannot be
  // written as JSON (NaN, infinity).
  QByteArray fileContents() const;

  // Replaces the file at `filePath` atomically (a temporary file in the same folder,
  // renamed over it), so an existing profile is never left half-written. The
  // outcome is what handleExportResult expects: the path, or the failure's text.
  FileDialogOutcome writeFile(const QString& filePath) const;

  // The one content type read and written: JSON.
  static QStringList readableContentTypes() { return {QStringLiteral("application/json")}; }
  static QString fileNameExtension() { return QStringLiteral("json"); }
  // For Qt's file dialogs.
  static QString nameFilter() { return QStringLiteral("JSON (*.json)"); }

 private:
  RepeaterProfile profile_;
};

}  // namespace vantorel
