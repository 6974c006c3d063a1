#include "app/AboutDialog.h"

#include <utility>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "render/map/MapTileModel.h"
#include "ui/state/ContactAddress.h"
#include "ui/widgets/panel/LogoHeaderView.h"

#ifndef VANTOREL_LICENSE
#error "VANTOREL_LICENSE must be defined by the build"
#endif

namespace vantorel {

namespace {
constexpr double logoHeight = 64.0;

QString link(const QString& url, const QString& text) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}
}  // namespace

QString AboutDialog::versionText() { return QStringLiteral("Vantorel " VANTOREL_VERSION); }

QString AboutDialog::licenceText() { return QString::fromUtf8(VANTOREL_LICENSE); }

AboutDialog::AboutDialog(std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QDialog(parent), text_(new QLabel(this)) {
  setWindowTitle(title());
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  // The panel's own logo, drawn the same way (for the screen and the palette).
  row->addWidget(new LogoHeaderView(logoHeight, this), 0, Qt::AlignTop);

  const MapTileModel::Settings tiles;
  const QString contact = contactEmailAddress();
  const QString html =
      QStringLiteral("<h2>%1</h2>"
                     "<p>Predicts the radio coverage of a repeater over SRTM terrain.</p>"
                     "<p><b>Licence:</b> %2</p>"
                     "<p><b>Data</b><br>%3<br>Map tiles %4<br>%5</p>"
                     "<p>Built with Qt %6. Contact: %7</p>")
          .arg(versionText().toHtmlEscaped(), licenceText().toHtmlEscaped(), elevationCredit().toHtmlEscaped(),
               link(tiles.attributionLink.toString(), tiles.attribution), landCoverCredit().toHtmlEscaped(),
               QString::fromLatin1(qVersion()), link(QStringLiteral("mailto:") + contact, contact));
  text_->setObjectName(QStringLiteral("aboutText"));
  text_->setTextFormat(Qt::RichText);
  text_->setText(html);
  text_->setWordWrap(true);
  text_->setOpenExternalLinks(false);
  text_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(text_, &QLabel::linkActivated, this,
          [openURL = std::move(openURL)](const QString& url) {
            if (openURL) {
              openURL(QUrl(url));
            }
          });
  row->addWidget(text_, 1);
  layout->addLayout(row);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

QString AboutDialog::html() const { return text_->text(); }

}  // namespace vantorel
