#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

class QSettings;
class QWidget;

namespace vantorel {

// What the panel asks of a file dialog: profiles, the coverage export, antenna
// patterns and signal reports all go through one request shape and one chooser.
struct FileRequest {
  enum class Purpose {
    saveProfile,
    loadProfile,
    exportCoverage,
    antennaPattern,
    elevationFile,
    landCover,
    landCoverClasses,
    exportNetwork,
    signalReports,
  };

  Purpose purpose = Purpose::loadProfile;
  QString title;
  // The file types offered, the first one selected at first: "JSON (*.json)".
  QStringList nameFilters;
  // True: a save dialog that suggests `suggestedFileName` and adds the selected file
  // type's extension to a name typed without one. False: pick one existing file.
  bool saving = false;
  QString suggestedFileName;
  // The file type selected at first, one of nameFilters; empty: the first.
  QString selectedNameFilter;

  static FileRequest toOpen(Purpose purpose, QString title, QStringList nameFilters) {
    return {purpose, std::move(title), std::move(nameFilters), false, QString(), QString()};
  }
  static FileRequest toSave(Purpose purpose, QString title, QStringList nameFilters, QString suggestedFileName,
                            QString selectedNameFilter = QString()) {
    return {purpose, std::move(title), std::move(nameFilters), true, std::move(suggestedFileName),
            std::move(selectedNameFilter)};
  }
};

// The dialog's answer: the file and the file type it was chosen with.
struct FileChoice {
  QString filePath;
  QString nameFilter;
};

// Shows the dialog of `request` over `parent` and returns the choice, or none when
// the user cancelled.
using FileChooser = std::function<std::optional<FileChoice>(QWidget* parent, const FileRequest& request)>;

// The desktop's chooser: a modal QFileDialog that opens in dialogFolder() of the
// program's settings (QSettings), its file-name box holding the suggested name of a
// save and nothing for an open, and remembers the folder of the file chosen.
std::optional<FileChoice> chooseFileWithDialog(QWidget* parent, const FileRequest& request);

// Where the dialogs open the first time: the Documents folder Qt reports
// (QStandardPaths) when it exists, else the home folder; never the program's working
// folder, where Qt's dialog goes when it is given a folder that does not exist.
QString fileDialogStartFolder();

// Where a dialog for `purpose` opens: the folder the last one of its kind was
// answered in, while that folder exists (profiles share one, saved or loaded;
// exports and antenna patterns have their own), else fileDialogStartFolder().
QString dialogFolder(const QSettings& settings, FileRequest::Purpose purpose);
// Remembers the folder of `chosenFile` for the next dialog of `purpose`'s kind.
void rememberDialogFolder(QSettings& settings, FileRequest::Purpose purpose, const QString& chosenFile);

// The extension a file type filter names first: "kml" for "KML (*.kml)", empty for
// "All files (*)".
QString firstExtension(const QString& nameFilter);

}  // namespace vantorel
