#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "ui/state/CoverageExportDocument.h"
#include "ui/state/FileDialogOutcome.h"
#include "ui/state/RepeaterProfileDocument.h"

namespace vantorel {

class CoverageInputs;
class CoverageNetwork;
class CoverageRun;
class UserMessages;

// What a window reads from and writes to files: profiles (save, load), the coverage
// export and antenna pattern files. The panel opens the dialogs itself; each
// operation here is one step of a dialog's round trip and ends in a message:
//   Save Profile…      beginSaveProfile() → the save dialog → saveProfile(document, path)
//   Load Profile…      the open dialog → handleImportResult(outcome)
//   Export Coverage…   beginExportCoverage() → the save dialog → exportCoverage(document, path, type)
//   Choose… (pattern)  the open dialog → loadAntennaPattern(path)
// A dialog the user cancels delivers nothing.
//
// Thread safety: main thread only.
class CoverageFiles final : public QObject {
  Q_OBJECT

 public:
  // All four must outlive this object.
  CoverageFiles(CoverageInputs& inputs, CoverageRun& run, CoverageNetwork& network, UserMessages& messages,
                QObject* parent = nullptr);

  // The profile of the current settings (and band figures, when a result exists, or
  // an empty list of them while it is outdated) and of the network's sites, as the
  // save dialog writes it; none when the site is invalid (the error says why).
  std::optional<RepeaterProfileDocument> beginSaveProfile();
  // Writes `document` at the path the save dialog chose, adding ".json" to a name
  // without an extension, and reports the outcome.
  void saveProfile(const RepeaterProfileDocument& document, const QString& chosenPath);
  // A save's outcome: "Saved profile to NAME." or "Couldn't save profile: …".
  void handleExportResult(const FileDialogOutcome& result);
  // The open dialog's outcome: on success reads the file and applies it, its sites
  // (none for a profile of one site) replacing the network's (the results go, the
  // map follows the loaded site); a file that cannot be read or decoded changes
  // nothing.
  void handleImportResult(const FileDialogOutcome& result);

  // The current result as the export dialog writes it, taken now: a run started
  // while the dialog is open does not change what is written. None without a result.
  std::optional<CoverageExportDocument> beginExportCoverage();
  // Writes `document` at the chosen path in the format its extension names, else in
  // that of the dialog's file type `nameFilter` (see CoverageExportDocument::writeFile),
  // off the main thread; the outcome is reported on it once the file is written.
  void exportCoverage(const CoverageExportDocument& document, const QString& chosenPath, const QString& nameFilter);
  // An export's outcome: "Exported coverage to NAME." or "Couldn't export coverage: …".
  void handleCoverageExportResult(const FileDialogOutcome& result);

  // Reads an MSI Planet pattern file and sets it as the antenna pattern; a file that
  // cannot be read or is malformed sets the error naming the line, and nothing else
  // changes.
  void loadAntennaPattern(const QString& filePath);

 private:
  CoverageInputs& inputs_;
  CoverageRun& run_;
  CoverageNetwork& network_;
  UserMessages& messages_;
};

}  // namespace vantorel
