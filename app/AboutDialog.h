#pragma once

#include <functional>

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;

namespace vantorel {

// "About Vantorel": the program's version and licence, the maker's contact address,
// and the credits of the data it shows: SRTM elevation data (NASA/USGS, public
// domain) and the base map's tiles with their attribution, linked to the tile data's
// copyright page. Links open through `openURL`.
class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);

  static QString title() { return QStringLiteral("About Vantorel"); }
  // The dialog's text as shown, in HTML.
  QString html() const;
  // The version line: "Vantorel 0.1.0".
  static QString versionText();
  static QString licenceText();
  static QString elevationCredit() { return QStringLiteral("SRTM elevation data (NASA/USGS, public domain)"); }
  // ESA WorldCover's attribution (CC BY 4.0), owed wherever its maps serve as land cover.
  static QString landCoverCredit() {
    return QStringLiteral("Land cover, where an ESA WorldCover map is used: © ESA WorldCover project, contains "
                          "modified Copernicus Sentinel data processed by the ESA WorldCover consortium (CC BY 4.0)");
  }

 private:
  QLabel* text_;
};

}  // namespace vantorel
