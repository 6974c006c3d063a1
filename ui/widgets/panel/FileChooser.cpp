#include "ui/widgets/panel/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace vantorel {

QString firstExtension(const QString& nameFilter) {
  static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^\s;)]+))"));
  const QRegularExpressionMatch match = pattern.match(nameFilter);
  return match.hasMatch() ? match.captured(1) : QString();
}

QString fileDialogStartFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
    return documents;
  }
  return QDir::homePath();
}

namespace {
QString folderKey(FileRequest::Purpose purpose) {
  switch (purpose) {
    case FileRequest::Purpose::saveProfile:
    case FileRequest::Purpose::loadProfile:
      return QStringLiteral("dialogFolders/profiles");
    case FileRequest::Purpose::exportCoverage:
    case FileRequest::Purpose::exportNetwork:
      return QStringLiteral("dialogFolders/exports");
    case FileRequest::Purpose::antennaPattern:
      return QStringLiteral("dialogFolders/antennaPatterns");
    case FileRequest::Purpose::signalReports:
      return QStringLiteral("dialogFolders/signalReports");
    case FileRequest::Purpose::elevationFile:
    case FileRequest::Purpose::landCover:
    case FileRequest::Purpose::landCoverClasses:
      return QStringLiteral("dialogFolders/terrain");
  }
  return QStringLiteral("dialogFolders/other");
}
}  // namespace

QString dialogFolder(const QSettings& settings, FileRequest::Purpose purpose) {
  const QString remembered = settings.value(folderKey(purpose)).toString();
  return !remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered : fileDialogStartFolder();
}

void rememberDialogFolder(QSettings& settings, FileRequest::Purpose purpose, const QString& chosenFile) {
  settings.setValue(folderKey(purpose), QFileInfo(chosenFile).absolutePath());
}

std::optional<FileChoice> chooseFileWithDialog(QWidget* parent, const FileRequest& request) {
  // The folder and the name are set apart: a path handed to the constructor puts its
  // last part into the file-name box when it is no folder.
  QSettings settings;
  QFileDialog dialog(parent, request.title);
  dialog.setDirectory(dialogFolder(settings, request.purpose));
  if (request.saving) {
    dialog.selectFile(request.suggestedFileName);
  }
  dialog.setNameFilters(request.nameFilters);
  if (!request.selectedNameFilter.isEmpty()) {
    dialog.selectNameFilter(request.selectedNameFilter);
  }
  dialog.setAcceptMode(request.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (request.saving) {
    // The extension follows the selected file type, so the name shows what is written.
    const auto followFilter = [&dialog](const QString& filter) { dialog.setDefaultSuffix(firstExtension(filter)); };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    followFilter(dialog.selectedNameFilter());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  rememberDialogFolder(settings, request.purpose, dialog.selectedFiles().constFirst());
  return FileChoice{dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

}  // namespace vantorel
