#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

class QWidget;

namespace vantorel {

// What the panel asks of a file dialog: profiles, the coverage export and antenna
// patterns all go through one request shape and one chooser.
struct FileRequest {
  enum class Purpose { saveProfile, loadProfile, exportCoverage, antennaPattern, exportNetwork };

  Purpose purpose = Purpose::loadProfile;
  QString title;
  // The file types offered, the first one selected at first: "JSON (*.json)".
  QStringList nameFilters;
  // True: a save dialog that suggests `suggestedFileName` and adds the selected file
  // type's extension to a name typed without one. False: pick one existing file.
  bool saving = false;
  QString suggestedFileName;

  static FileRequest toOpen(Purpose purpose, QString title, QStringList nameFilters) {
    return {purpose, std::move(title), std::move(nameFilters), false, QString()};
  }
  static FileRequest toSave(Purpose purpose, QString title, QStringList nameFilters, QString suggestedFileName) {
    return {purpose, std::move(title), std::move(nameFilters), true, std::move(suggestedFileName)};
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

// The desktop's chooser: a modal QFileDialog that opens in fileDialogStartFolder(),
// its file-name box holding the suggested name of a save and nothing for an open.
std::optional<FileChoice> chooseFileWithDialog(QWidget* parent, const FileRequest& request);

// Where the dialogs open: the Documents folder Qt reports (QStandardPaths) when it
// exists, else the home folder; never the program's working folder, where Qt's
// dialog goes when it is given a folder that does not exist.
QString fileDialogStartFolder();

// The extension a file type filter names first: "kml" for "KML (*.kml)", empty for
// "All files (*)".
QString firstExtension(const QString& nameFilter);

}  // namespace vantorel
