#include "app/UserGuideWindow.h"

#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QScreen>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/UserGuide.h"
#include "app/WindowPlacement.h"

namespace vantorel {

namespace {
// The headings the contents list: "##" sections and their "###" subsections.
constexpr int sectionLevel = 2;
constexpr int subsectionLevel = 3;
constexpr int positionRole = Qt::UserRole;
}  // namespace

UserGuideWindow::UserGuideWindow(QWidget* parent)
    : UserGuideWindow([](const QUrl& url) { QDesktopServices::openUrl(url); }, parent) {}

UserGuideWindow::UserGuideWindow(std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QDialog(parent), openURL_(std::move(openURL)), contents_(new QTreeWidget(this)), page_(new QTextBrowser(this)) {
  setWindowTitle(title());
  page_->setObjectName(QStringLiteral("userGuide"));
  page_->setAccessibleName(QStringLiteral("User's guide"));
  // Every link comes to followLink: a section's goes there, others to the browser.
  page_->setOpenLinks(false);
  page_->setMarkdown(userGuideMarkdown());
  contents_->setObjectName(QStringLiteral("helpContents"));
  contents_->setAccessibleName(QStringLiteral("Contents"));
  contents_->setHeaderHidden(true);
  contents_->setRootIsDecorated(true);
  buildContents();

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(contents_);
  splitter->addWidget(page_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 640});
  splitter->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(page_, &QTextBrowser::anchorClicked, this, &UserGuideWindow::followLink);
  connect(contents_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) {
      showSection(anchorOf(item->text(0)));
    }
  });
  // Never past the screen's edges (at 2x scaling a 1600 x 1000 screen is 800 x 500).
  resize(WindowPlacement::fitted(QSize(900, 720), screen()->availableGeometry()));
}

QString UserGuideWindow::anchorOf(const QString& heading) {
  QString anchor;
  for (const QChar c : heading.toLower()) {
    if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
      anchor += c;
    } else if (c == QLatin1Char(' ')) {
      anchor += QLatin1Char('-');
    }
  }
  return anchor;
}

void UserGuideWindow::buildContents() {
  QTreeWidgetItem* section = nullptr;
  for (QTextBlock block = page_->document()->begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    if (level != sectionLevel && level != subsectionLevel) {
      continue;
    }
    const QString heading = block.text();
    sections_.emplace(anchorOf(heading), block.position());
    if (level == sectionLevel || !section) {
      section = new QTreeWidgetItem(contents_, {heading});
      section->setData(0, positionRole, block.position());
    } else {
      auto* item = new QTreeWidgetItem(section, {heading});
      item->setData(0, positionRole, block.position());
    }
  }
  contents_->expandAll();
}

bool UserGuideWindow::showSection(const QString& anchor) {
  const auto found = sections_.find(anchor);
  if (found == sections_.end()) {
    return false;
  }
  // The heading at the top of the page, its text cursor there for the keyboard.
  const QTextBlock block = page_->document()->findBlock(found->second);
  QTextCursor cursor(block);
  page_->setTextCursor(cursor);
  const QRectF place = page_->document()->documentLayout()->blockBoundingRect(block);
  page_->verticalScrollBar()->setValue(static_cast<int>(place.top() - page_->document()->documentMargin()));
  return true;
}

void UserGuideWindow::followLink(const QUrl& url) {
  if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
    showSection(url.fragment());
    return;
  }
  if (openURL_) {
    openURL_(url);
  }
}

}  // namespace vantorel
