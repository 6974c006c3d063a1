#pragma once

#include <QGroupBox>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantorel {

class CoverageViewModel;
class UnreadInputGuard;
struct PanelEnvironment;

// The panel's "Contact Us" section: callsign, notes, and the button that opens the
// results e-mail in the user's mail program (or copies its text when none takes it).
class ContactSection final : public QGroupBox {
  Q_OBJECT

 public:
  ContactSection(CoverageViewModel& viewModel, const PanelEnvironment& environment, UnreadInputGuard& guard,
                 QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void sendEmail();

  CoverageViewModel& viewModel_;
  const PanelEnvironment& environment_;
  UnreadInputGuard& guard_;
  QLineEdit* callsignField_ = nullptr;
  QPlainTextEdit* notesField_ = nullptr;
  QPushButton* emailButton_ = nullptr;
};

}  // namespace vantorel
