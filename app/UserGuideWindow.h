#pragma once

#include <functional>
#include <map>

#include <QDialog>
#include <QString>
#include <QUrl>

class QTextBrowser;
class QTreeWidget;

namespace vantorel {

// The Help window: the user's guide (userGuideMarkdown(), the README's guide as
// built) with its contents beside it, the guide's sections and their subsections;
// choosing one shows it. Links inside the guide to a section ("#working-offline", as
// GitHub names a heading's anchor) go to that section; other links open through
// `openURL` (the desktop's browser by default).
class UserGuideWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit UserGuideWindow(QWidget* parent = nullptr);
  UserGuideWindow(std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);

  static QString title() { return QStringLiteral("Vantorel Help"); }
  QTextBrowser* page() const { return page_; }
  QTreeWidget* contents() const { return contents_; }

  // The anchor GitHub gives a heading: lower case, spaces as hyphens, nothing but
  // letters, digits, hyphens and underscores ("What it does" is "what-it-does").
  static QString anchorOf(const QString& heading);
  // Scrolls the page to the section of `anchor` (no '#'); false when there is none.
  bool showSection(const QString& anchor);

 private:
  void buildContents();
  void followLink(const QUrl& url);

  std::function<void(const QUrl&)> openURL_;
  QTreeWidget* contents_;
  QTextBrowser* page_;
  std::map<QString, int> sections_;  // anchor → the heading's position in the page
};

}  // namespace vantorel
