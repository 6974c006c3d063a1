#include "ui/widgets/panel/ContactSection.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/state/ContactAddress.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/panel/PanelEnvironment.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/panel/SystemIcons.h"
#include "ui/widgets/panel/UnreadInputGuard.h"

namespace vantorel {

using PanelForms::makeLabel;
using PanelStyle::TextStyle;
using PanelStyle::Tint;

namespace {

// A multi-line field that grows with its text from two to five lines, then scrolls.
class GrowingTextEdit final : public QPlainTextEdit {
 public:
  explicit GrowingTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
  }

 private:
  void fitHeight() {
    // The plain-text layout measures its height in (wrapped) lines.
    const int lines =
        std::clamp(static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height())), 2, 5);
    const int margins = static_cast<int>(document()->documentMargin() * 2) + frameWidth() * 2 +
                        contentsMargins().top() + contentsMargins().bottom();
    setFixedHeight(fontMetrics().lineSpacing() * lines + margins);
  }
};

}  // namespace

ContactSection::ContactSection(CoverageViewModel& viewModel, const PanelEnvironment& environment,
                               UnreadInputGuard& guard, QWidget* parent)
    : QGroupBox(QStringLiteral("Contact Us"), parent), viewModel_(viewModel), environment_(environment), guard_(guard) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  auto* callsignRow = new QFormLayout();
  callsignRow->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  callsignField_ = new QLineEdit(this);
  callsignField_->setObjectName(QStringLiteral("callsignField"));
  callsignField_->setPlaceholderText(QStringLiteral("e.g. W1AW"));
  callsignField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  callsignRow->addRow(QStringLiteral("Callsign"), callsignField_);
  layout->addLayout(callsignRow);
  auto* notes = new QVBoxLayout();
  notes->setSpacing(4);
  QLabel* notesLabel = makeLabel(QStringLiteral("Notes (optional)"), TextStyle::caption, Tint::secondary, this);
  notes->addWidget(notesLabel);
  notesField_ = new GrowingTextEdit(this);
  notesLabel->setBuddy(notesField_);
  notesField_->setObjectName(QStringLiteral("notesField"));
  notesField_->setPlaceholderText(QStringLiteral("What did you observe testing this repeater?"));
  notes->addWidget(notesField_);
  layout->addLayout(notes);
  emailButton_ = new QPushButton(SystemIcons::icon(QStringLiteral("envelope")),
                                 QStringLiteral("Email Results to Quillmere"), this);
  emailButton_->setObjectName(QStringLiteral("emailButton"));
  layout->addWidget(emailButton_);
  layout->addWidget(makeLabel(QStringLiteral("Opens a pre-filled draft in your e-mail program addressed to ") +
                                  contactEmailAddress() +
                                  QStringLiteral(" with your callsign, current settings, and coverage results (if "
                                                 "calculated) — review it and hit Send yourself."),
                              TextStyle::smallCaption, Tint::secondary, this));

  MailDraft& mail = viewModel_.mail();
  connect(callsignField_, &QLineEdit::textEdited, &mail, &MailDraft::setCallsign);
  connect(notesField_, &QPlainTextEdit::textChanged, this,
          [this, &mail] { mail.setContactNotes(notesField_->toPlainText()); });
  connect(emailButton_, &QPushButton::clicked, this, &ContactSection::sendEmail);
  connect(&mail, &MailDraft::callsignChanged, this, &ContactSection::refresh);
  connect(&mail, &MailDraft::contactNotesChanged, this, &ContactSection::refresh);
  connect(&viewModel_.inputs(), &CoverageInputs::siteLocationChanged, this, &ContactSection::refresh);
  refresh();
}

void ContactSection::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && emailButton_) {
    emailButton_->setIcon(SystemIcons::icon(QStringLiteral("envelope")));  // drawn in the palette's colours
  }
}

void ContactSection::refresh() {
  const MailDraft& mail = viewModel_.mail();
  if (callsignField_->text() != mail.callsign()) {
    callsignField_->setText(mail.callsign());
  }
  if (notesField_->toPlainText() != mail.contactNotes()) {
    notesField_->setPlainText(mail.contactNotes());
  }
  emailButton_->setEnabled(viewModel_.inputs().siteLocation().has_value());
}

void ContactSection::sendEmail() {
  if (guard_.refuse()) {
    return;
  }
  MailDraft& mail = viewModel_.mail();
  const std::optional<QUrl> url = mail.buildContactEmailURL();
  if (!url || (environment_.openURL && environment_.openURL(*url))) {
    return;
  }
  // No program took the link (none is set up for mailto:): the draft would be lost
  // without a word, so its text goes where the user can paste it into any mail.
  if (const auto summary = mail.summaryText(); summary && environment_.copyToClipboard) {
    environment_.copyToClipboard(*summary);
  }
  mail.reportNoMailProgram();
}

}  // namespace vantorel
