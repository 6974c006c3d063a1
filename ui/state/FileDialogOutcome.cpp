#include "ui/state/FileDialogOutcome.h"

#include <QSaveFile>

namespace vantorel {

FileDialogOutcome writeFileReplacing(const QString& filePath, const QByteArray& contents) {
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) {
    return FileDialogOutcome::failure(file.errorString());
  }
  if (file.write(contents) != contents.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return FileDialogOutcome::failure(reason);
  }
  if (!file.commit()) {
    return FileDialogOutcome::failure(file.errorString());
  }
  return FileDialogOutcome::success(filePath);
}

}  // namespace vantorel
