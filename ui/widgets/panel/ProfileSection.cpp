/*
 * Turns clicks on the save, load and export buttons into a file dialog followed by a call on the
 * view model's files(). Save and export take their document first and ask for a path second, so
 * what gets written is fixed before the dialog opens; load asks first and hands on only the path.
 * The view model's signals drive two refresh methods, which work out the buttons and the status
 * line afresh from its current state. The shown layer, set from outside, decides which format the
 * export dialog offers first.
 */
#include "ui/widgets/panel/ProfileSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/state/CoverageExportDocument.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/RepeaterProfileDocument.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/PanelEnvironment.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/panel/UnreadInputGuard.h"

namespace vantorel {

using PanelStyle::TextStyle;
using PanelStyle::Tint;

// The view model, environment and guard are kept as references and used on later clicks, so they
// must outlive this widget.
ProfileSection::ProfileSection(CoverageViewModel& viewModel, const PanelEnvironment& environment,
                               UnreadInputGuard& guard, QWidget* parent)
    : QGroupBox(QStringLiteral("Profile"), parent), viewModel_(viewModel), environment_(environment), guard_(guard) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  saveButton_ = new QPushButton(QStringLiteral("Save Profile…"), this);
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  loadButton_ = new QPushButton(QStringLiteral("Load Profile…"), this);
  loadButton_->setObjectName(QStringLiteral("loadButton"));
  row->addWidget(saveButton_);
  row->addWidget(loadButton_);
  row->addStretch(1);
  layout->addLayout(row);
  // On a row of its own: three buttons side by side do not fit the narrowest sidebar.
  auto* exportRow = new QHBoxLayout();
  exportButton_ = new QPushButton(QStringLiteral("Export Coverage…"), this);
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  exportRow->addWidget(exportButton_);
  exportRow->addStretch(1);
  layout->addLayout(exportRow);
  statusLine_ = new IconLabel(TextStyle::caption, Tint::secondary, this);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  layout->addWidget(statusLine_);
  layout->addWidget(
      PanelForms::makeLabel(QStringLiteral("Saves your current settings — and coverage metrics, if you've calculated "
                                           "them — to a file you can reopen later or attach to an email."),
                            TextStyle::smallCaption, Tint::secondary, this));

  connect(saveButton_, &QPushButton::clicked, this, &ProfileSection::saveProfile);
  connect(loadButton_, &QPushButton::clicked, this, &ProfileSection::loadProfile);
  connect(exportButton_, &QPushButton::clicked, this, &ProfileSection::exportCoverage);
  // These three signals cover what refreshButtons reads: the site, the result and the running
  // flag. A new condition there needs its signal connected here too, or the buttons go stale.
  connect(&viewModel_.inputs(), &CoverageInputs::siteLocationChanged, this, &ProfileSection::refreshButtons);
  connect(&viewModel_.run(), &CoverageRun::coverageResultChanged, this, &ProfileSection::refreshButtons);
  connect(&viewModel_.run(), &CoverageRun::isCalculatingChanged, this, &ProfileSection::refreshButtons);
  // The refresh comes first because it sets the visibility tested next. Only a new message scrolls
  // the panel; the plain refresh at construction does not.
  connect(&viewModel_.messages(), &UserMessages::statusMessageChanged, this, [this] {
    refreshStatusLine();
    // isVisibleTo(this) tells whether the line would show if the section did, so it holds even
    // while the section itself is hidden, where isVisible() would be false.
    if (statusLine_->isVisibleTo(this)) {
      PanelForms::bringIntoView(statusLine_);
    }
  });
  refreshButtons();
  refreshStatusLine();
}

void ProfileSection::refreshButtons() {
  // Saving needs a site but no result, and a running calculation does not block it.
  saveButton_->setEnabled(viewModel_.inputs().siteLocation().has_value());
  // Export works on a finished result only (a starting run clears it).
  exportButton_->setEnabled(viewModel_.run().coverageResult().has_value() && !viewModel_.run().isCalculating());
}

void ProfileSection::refreshStatusLine() {
  // A notice about the run shows beside Calculate instead.
  const UserMessages& messages = viewModel_.messages();
  const auto& status = messages.statusMessage();
  const bool shown = status && messages.statusTopic() == UserMessages::StatusTopic::general;
  // A message on another topic hides the line without clearing it; the old content is replaced
  // when the next general message arrives.
  statusLine_->setVisible(shown);
  if (shown) {
    statusLine_->setContent(QStringLiteral("checkmark.circle"), *status);
  }
}

void ProfileSection::saveProfile() {
  // A refusal ends the save before a document is taken or a dialog opens. Load and export do not
  // ask the guard.
  if (guard_.refuse()) {
    return;
  }
  // The document is taken now, as the settings are when the user asked.
  const auto document = viewModel_.files().beginSaveProfile();
  if (!document) {
    return;
  }
  // The suggested name's dot comes from the literal, so the extension is appended as it is.
  // Without a chosen file the document taken above is simply dropped.
  const auto chosen = environment_.choose(
      this, FileRequest::toSave(FileRequest::Purpose::saveProfile, QStringLiteral("Save Profile"),
                                {RepeaterProfileDocument::nameFilter()},
                                QStringLiteral("RepeaterProfile.") + RepeaterProfileDocument::fileNameExtension()));
  if (chosen) {
    viewModel_.files().saveProfile(*document, chosen->filePath);
  }
}

void ProfileSection::loadProfile() {
  const auto chosen = environment_.choose(this, FileRequest::toOpen(FileRequest::Purpose::loadProfile,
                                                                    QStringLiteral("Load Profile"),
                                                                    {RepeaterProfileDocument::nameFilter()}));
  // A cancelled dialog is not reported at all; only a chosen path is wrapped as a success and
  // passed on.
  if (chosen) {
    viewModel_.files().handleImportResult(FileDialogOutcome::success(chosen->filePath));
  }
}

void ProfileSection::exportCoverage() {
  // The result to write is the one the export was asked for, even if a new run
  // starts while the dialog is open.
  const auto document = viewModel_.files().beginExportCoverage();
  if (!document) {
    return;
  }
  // No extension: the dialog adds the chosen file type's, so picking KML with the
  // suggested name writes a .kml file.
  const CoverageFormat shownFormat = shownLayer_ == CoverageLayer::signal ? CoverageFormat::geotiff : CoverageFormat::geojson;
  // The last argument is the filter offered first: GeoTIFF while the signal layer is shown,
  // GeoJSON for any other layer, including the initial bands.
  const auto chosen = environment_.choose(
      this, FileRequest::toSave(FileRequest::Purpose::exportCoverage, QStringLiteral("Export Coverage"),
                                CoverageExportDocument::nameFilters(), CoverageExportDocument::suggestedFileName(),
                                CoverageExportDocument::nameFilter(shownFormat)));
  if (chosen) {
    // The filter travels with the path because the user may have picked another type than
    // shownFormat.
    viewModel_.files().exportCoverage(*document, chosen->filePath, chosen->nameFilter);
  }
}

}  // namespace vantorel
