/*
 * Starts and cancels the coverage run and shows its course and outcome. A click on the calculate
 * button passes the guard and starts the run; from then on the run's signals drive
 * refreshCalculateButton, which puts a progress bar in place of the button's text, shows Cancel
 * and looks after the focus. The error and status lines follow the view model's messages, and the
 * terrain notes follow the run; they are hidden while there is nothing to tell. The section keeps
 * no copy of the run's state, so a refresh may be called at any time.
 */
#include "ui/widgets/panel/CalculationSection.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/elevation/TileKeyList.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/panel/UnreadInputGuard.h"

namespace vantorel {

using PanelForms::makeLabel;

namespace {
// Finer than whole percents, so the bar also moves between them: 0.427 stands at 427.
constexpr int progressSteps = 1000;
}  // namespace
using PanelStyle::TextStyle;
using PanelStyle::Tint;

// The guard is not kept in a member, but the click handler holds a reference to it, so it must
// live as long as the button can be clicked.
CalculationSection::CalculationSection(CoverageViewModel& viewModel, UnreadInputGuard& guard, QWidget* parent)
    : QGroupBox(QString(), parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("section"));
  auto* layout = new QVBoxLayout(this);
  calculateButton_ = new QPushButton(this);
  calculateButton_->setObjectName(QStringLiteral("calculateButton"));
  // Named also while it shows the progress instead of its text.
  calculateButton_->setAccessibleName(QStringLiteral("Calculate Coverage"));
  calculateButton_->setMinimumHeight(32);
  // A child of the button, laid out inside it, so that the bar appears where the text was.
  progressRow_ = new QWidget(calculateButton_);
  auto* progressLayout = new QHBoxLayout(progressRow_);
  progressLayout->setContentsMargins(10, 4, 10, 4);
  progressBar_ = new QProgressBar(progressRow_);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setAccessibleName(QStringLiteral("Calculation progress"));
  progressBar_->setRange(0, progressSteps);
  progressBar_->setTextVisible(false);
  percentage_ = new QLabel(progressRow_);
  percentage_->setObjectName(QStringLiteral("percentage"));
  progressLayout->addWidget(progressBar_, 1);
  progressLayout->addWidget(percentage_);
  auto* buttonLayout = new QHBoxLayout(calculateButton_);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  buttonLayout->addWidget(progressRow_);
  // Beside the progress, not inside the calculate button: that one is disabled
  // while a run goes on, and would take its children with it.
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setMinimumHeight(32);
  auto* calculateRow = new QHBoxLayout();
  calculateRow->addWidget(calculateButton_, 1);
  calculateRow->addWidget(cancelButton_);
  layout->addLayout(calculateRow);
  downloadLine_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, this);
  downloadLine_->setObjectName(QStringLiteral("downloadLine"));
  layout->addWidget(downloadLine_);

  errorLine_ = new IconLabel(TextStyle::caption, Tint::red, this);
  errorLine_->setObjectName(QStringLiteral("errorLine"));
  layout->addWidget(errorLine_);
  // What became of the last run ("Calculation cancelled."), beside its controls.
  runStatusLine_ = new IconLabel(TextStyle::caption, Tint::secondary, this);
  runStatusLine_->setObjectName(QStringLiteral("runStatusLine"));
  layout->addWidget(runStatusLine_);
  missingTerrainNote_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, this);
  missingTerrainNote_->setObjectName(QStringLiteral("missingTerrainNote"));
  layout->addWidget(missingTerrainNote_);
  terrainNotes_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, this);
  terrainNotes_->setObjectName(QStringLiteral("terrainNotes"));
  layout->addWidget(terrainNotes_);
  layout->addWidget(makeLabel(QStringLiteral("First analysis of a new area downloads free public SRTM elevation tiles "
                                             "(~25 MB per 1°x1° cell) and caches them for next time."),
                              TextStyle::smallCaption, Tint::secondary, this));
  layout->addSpacing(4);
  QLabel* credit = makeLabel(QStringLiteral("Brought to you by Quillmere"), TextStyle::caption, Tint::secondary, this);
  credit->setAlignment(Qt::AlignHCenter);
  layout->addWidget(credit);

  CoverageRun& run = viewModel_.run();
  connect(calculateButton_, &QPushButton::clicked, this, [&run, &guard] {
    // A true answer from the guard turns the click down, and no run starts.
    if (!guard.refuse()) {
      run.runCoverageCalculation();
    }
  });
  connect(cancelButton_, &QPushButton::clicked, &run, &CoverageRun::cancelCoverageCalculation);
  // The bar, its name and the download line depend on these three signals together, so they share
  // one refresh that reads everything again, whichever comes first.
  connect(&run, &CoverageRun::isCalculatingChanged, this, &CalculationSection::refreshCalculateButton);
  connect(&run, &CoverageRun::progressChanged, this, &CalculationSection::refreshCalculateButton);
  connect(&run, &CoverageRun::downloadStatusChanged, this, &CalculationSection::refreshCalculateButton);
  connect(&run, &CoverageRun::missingTileKeysChanged, this, &CalculationSection::refreshMissingTerrain);
  connect(&run, &CoverageRun::terrainNotesChanged, this, &CalculationSection::refreshMissingTerrain);
  // Without a site location there is nothing to calculate, and the button is disabled.
  connect(&viewModel_.inputs(), &CoverageInputs::siteLocationChanged, this,
          &CalculationSection::refreshCalculateButton);
  connect(&viewModel_.messages(), &UserMessages::errorMessageChanged, this, &CalculationSection::refreshErrorLine);
  connect(&viewModel_.messages(), &UserMessages::statusMessageChanged, this, [this] {
    // The line must be up to date before its visibility is asked: a status about something other
    // than the run hides it, and then nothing is scrolled.
    refreshRunStatusLine();
    // isVisible would be false while the window itself is hidden; isVisibleTo asks whether the
    // line is shown within this section.
    if (runStatusLine_->isVisibleTo(this)) {
      PanelForms::bringIntoView(runStatusLine_);
    }
  });
  // A run started from the menu or the keyboard shows its progress: on a screen too
  // low for the whole form the calculate row may lie below what is seen.
  connect(&run, &CoverageRun::isCalculatingChanged, this, [this, &run] {
    // Qt calls slots in the order they were connected, so refreshCalculateButton has already shown
    // the progress when the row is scrolled to. The end of a run scrolls nothing here.
    if (run.isCalculating()) {
      PanelForms::bringIntoView(calculateButton_);
    }
  });
  // The first fill: it also hides the lines that have nothing to show yet.
  refreshCalculateButton();
  refreshErrorLine();
  refreshRunStatusLine();
  refreshMissingTerrain();
}

// Given out as a plain widget, enough for the panel to scroll to it when a failure concerns no one
// field.
QWidget* CalculationSection::errorLine() const { return errorLine_; }

// Brings the whole calculate row into one of three states: idle, downloading tiles, or
// calculating.
void CalculationSection::refreshCalculateButton() {
  const CoverageRun& run = viewModel_.run();
  const bool calculating = run.isCalculating();
  calculateButton_->setText(calculating ? QString() : QStringLiteral("Calculate Coverage"));
  progressRow_->setVisible(calculating);
  if (calculating) {
    // While the tiles download, the bar tells their share received (busy while no
    // size is known yet); then the calculation's.
    const bool downloading = !run.downloadStatus().isEmpty();
    // Empty only during a download whose share is not known yet; the calculation's own progress is
    // a plain number.
    const std::optional<double> shown = downloading ? run.downloadProgress() : std::optional(run.progress());
    // A bar whose range is 0 to 0 shows Qt's busy animation. The range has to be restored before
    // setValue, which ignores a value outside it.
    progressBar_->setMaximum(shown ? progressSteps : 0);
    progressBar_->setAccessibleName(downloading ? QStringLiteral("Download progress")
                                                : QStringLiteral("Calculation progress"));
    if (shown) {
      // Keeps the two displays in range: the bar would ignore a value above its maximum, and the
      // label would read more than 100%.
      const double progress = std::clamp(*shown, 0.0, 1.0);
      // The bar rounds to the nearest step while the label cuts off, so 0.9996 fills the bar to
      // 1000 but still reads 99%; 100% appears when the progress has reached 1.
      progressBar_->setValue(static_cast<int>(std::lround(progress * progressSteps)));
      // The integer part, toward zero: 0.427 shows 42%.
      percentage_->setText(QString::number(static_cast<int>(std::trunc(progress * 100.0))) + QStringLiteral("%"));
    } else {
      // Otherwise the last percentage would stand beside a busy bar.
      percentage_->clear();
    }
  }
  const bool enabled = !calculating && viewModel_.inputs().siteLocation().has_value();
  // Where the keyboard user left the run's controls, they find them: on Cancel while
  // the run goes, back on "Calculate Coverage" after it (disabling or hiding a
  // focused button would move the focus on, to "Save Profile…").
  const bool focusOnRunControls = calculateButton_->hasFocus() || cancelButton_->hasFocus();
  // From here on the focus may move, which is why it was read above.
  calculateButton_->setEnabled(enabled);
  cancelButton_->setVisible(calculating);
  // The buttons are enabled and shown before the focus is given, as a disabled one cannot take it.
  // A user whose focus is elsewhere in the window keeps it there.
  if (calculating && focusOnRunControls) {
    cancelButton_->setFocus(Qt::OtherFocusReason);
  } else if (!calculating && focusOnRunControls && enabled) {
    // If the site location has gone in the meantime, the button stays disabled and the focus
    // remains where Qt moved it.
    calculateButton_->setFocus(Qt::OtherFocusReason);
  }
  downloadLine_->setText(run.downloadStatus());
  // The run must be going as well, so a download text left over after its end is not shown.
  downloadLine_->setVisible(calculating && !run.downloadStatus().isEmpty());
}

void CalculationSection::refreshRunStatusLine() {
  const UserMessages& messages = viewModel_.messages();
  // The messages hold one status at a time with its topic; one of another topic hides this line.
  // The test also covers the dereference below.
  const bool aboutRun = messages.statusMessage() && messages.statusTopic() == UserMessages::StatusTopic::run;
  runStatusLine_->setVisible(aboutRun);
  if (aboutRun) {
    runStatusLine_->setContent(QStringLiteral("checkmark.circle"), *messages.statusMessage());
  }
}

// Unlike the status line this one does not look at a topic: whatever error the messages hold is
// shown.
void CalculationSection::refreshErrorLine() {
  const auto& error = viewModel_.messages().errorMessage();
  errorLine_->setVisible(error.has_value());
  if (error) {
    errorLine_->setContent(QStringLiteral("xmark.octagon"), *error);
  }
}

// Serves two signals, so a change of either the missing tiles or the notes rewrites both texts.
void CalculationSection::refreshMissingTerrain() {
  const QStringList keys = viewModel_.run().missingTileKeys();
  // TileKeyList works on standard strings, hence the copy from Qt's.
  std::vector<std::string> keyList;
  for (const QString& key : keys) {
    keyList.push_back(key.toStdString());
  }
  missingTerrainNote_->setVisible(!keys.isEmpty());
  if (!keys.isEmpty()) {
    // The wording follows the number of keys. A single key N46E007 gives "No elevation data exists
    // for N46E007; that area was read as sea level."; two or more take the plural.
    missingTerrainNote_->setText(
        (keys.size() == 1 ? QStringLiteral("No elevation data exists for %1; that area was read as sea level.")
                          : QStringLiteral("No elevation data exists for %1; those areas were read as sea level."))
            .arg(QString::fromStdString(TileKeyList::joined(keyList))));
  }
  const QStringList& notes = viewModel_.run().terrainNotes();
  terrainNotes_->setVisible(!notes.isEmpty());
  // One note a line. Without notes the text becomes empty, and the label is already hidden.
  terrainNotes_->setText(notes.join(QLatin1Char('\n')));
}

}  // namespace vantorel
