/*
 * Fills an environment with the desktop's services; the clipboard is looked up at each copy, so
 * desktop() itself needs no QGuiApplication yet.
 */
#include "ui/widgets/panel/PanelEnvironment.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace vantorel {

PanelEnvironment PanelEnvironment::desktop() {
  PanelEnvironment environment;
  environment.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  environment.chooseFile = chooseFileWithDialog;
  environment.copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  return environment;
}

}  // namespace vantorel
