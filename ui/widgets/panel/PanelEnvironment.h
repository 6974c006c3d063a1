#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>

#include "ui/widgets/panel/FileChooser.h"

class QWidget;

namespace vantorel {

// What the parameters panel needs from its surroundings; desktop() uses the
// desktop's own (QDesktopServices, QFileDialog, the clipboard), tests answer
// from the test.
struct PanelEnvironment {
  // Opens a link with the user's handler for its scheme; false when none took it.
  std::function<bool(const QUrl&)> openURL;
  FileChooser chooseFile;
  std::function<void(const QString&)> copyToClipboard;

  static PanelEnvironment desktop();

  // The file dialog's answer over `parent`; none when cancelled or no chooser is set.
  std::optional<FileChoice> choose(QWidget* parent, const FileRequest& request) const {
    return chooseFile ? chooseFile(parent, request) : std::nullopt;
  }
};

}  // namespace vantorel
