#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace vantorel::SystemIcons {

// The icon for one of the program's icon names ("location.fill", "location.slash",
// "exclamationmark.triangle", "mappin.circle.fill", "xmark.octagon",
// "checkmark.circle", "envelope"): the desktop theme's freedesktop icon when the
// theme has one, else the program's own drawing.
QIcon icon(const QString& name);

// The bundled drawing alone (tests and themes without the icon).
QIcon bundledIcon(const QString& name);

// The image asset "QuillmereLogo", rendered at `heightPixels` with its aspect kept.
QImage logo(int heightPixels);

// The program's own icon (window and desktop entry).
QIcon applicationIcon();

}  // namespace vantorel::SystemIcons
