#include "ui/widgets/reports/ReportsPanel.h"

#include <cmath>
#include <limits>
#include <utility>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/state/CoverageViewModel.h"
#include "ui/state/LocalNumberText.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

namespace {

QString figure(double value) {
  return std::isfinite(value) ? LocalNumberText::fixed(value, 1) : QStringLiteral("\u2014");
}
QString signedFigure(double value) {
  return std::isfinite(value) ? LocalNumberText::signedFixed(value, 1) : QStringLiteral("\u2014");
}

const QStringList figureColumns = {QStringLiteral("Group"),        QStringLiteral("Reports"),
                                   QStringLiteral("Mean error"),   QStringLiteral("RMSE"),
                                   QStringLiteral("Std dev"),      QStringLiteral("Median |error|"),
                                   QStringLiteral("Offset"),       QStringLiteral("RMSE after")};

}  // namespace

ReportsPanel::ReportsPanel(CoverageViewModel* viewModel, PanelEnvironment environment, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("reportsPanel"));
  setAccessibleName(QStringLiteral("Reports"));
  loadReportsAction_ = new QAction(QStringLiteral("Load Reports…"), this);
  connect(loadReportsAction_, &QAction::triggered, this, &ReportsPanel::chooseFile);

  auto* layout = new QVBoxLayout(this);
  summary_ = PanelForms::makeLabel(QString(), PanelStyle::TextStyle::body, PanelStyle::Tint::primary, this);
  summary_->setObjectName(QStringLiteral("reportsSummary"));
  summary_->setWordWrap(true);
  layout->addWidget(summary_);
  note_ = PanelForms::makeLabel(QString(), PanelStyle::TextStyle::caption, PanelStyle::Tint::secondary, this);
  note_->setObjectName(QStringLiteral("reportsNote"));
  note_->setWordWrap(true);
  layout->addWidget(note_);

  auto* body = new QHBoxLayout();
  figures_ = new QTableWidget(0, static_cast<int>(figureColumns.size()), this);
  figures_->setObjectName(QStringLiteral("reportsFigures"));
  figures_->setAccessibleName(QStringLiteral("Error figures, dB"));
  figures_->setHorizontalHeaderLabels(figureColumns);
  figures_->verticalHeader()->hide();
  figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  figures_->setSelectionMode(QAbstractItemView::NoSelection);
  // Read, not edited: Tab goes on to the next control instead of from cell to cell,
  // where it wraps round and never leaves (the arrow keys still move in it).
  figures_->setTabKeyNavigation(false);
  figures_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  figures_->setToolTip(QStringLiteral("Error = predicted \u2212 measured, in dB; Offset: the dB to add to every "
                                      "prediction to remove the mean error"));
  body->addWidget(figures_, 3);
  skipped_ = new QListWidget(this);
  skipped_->setObjectName(QStringLiteral("skippedRows"));
  skipped_->setAccessibleName(QStringLiteral("Rows left out"));
  body->addWidget(skipped_, 2);
  layout->addLayout(body, 1);

  auto* buttons = new QHBoxLayout();
  auto* load = new QPushButton(QStringLiteral("Load Reports…"), this);
  load->setObjectName(QStringLiteral("loadReportsButton"));
  connect(load, &QPushButton::clicked, loadReportsAction_, &QAction::trigger);
  applyOffset_ = new QPushButton(QStringLiteral("Apply Offset"), this);
  applyOffset_->setObjectName(QStringLiteral("applyOffsetButton"));
  connect(applyOffset_, &QPushButton::clicked, this, [this] { viewModel_->reports().applyOffset(); });
  clear_ = new QPushButton(QStringLiteral("Clear Reports"), this);
  clear_->setObjectName(QStringLiteral("clearReportsButton"));
  connect(clear_, &QPushButton::clicked, this, [this] { viewModel_->reports().clear(); });
  buttons->addWidget(load);
  buttons->addStretch(1);
  buttons->addWidget(applyOffset_);
  buttons->addWidget(clear_);
  layout->addLayout(buttons);

  connect(&viewModel_->reports(), &SignalReports::changed, this, [this] {
    refresh();
    emit mapPointsChanged();
  });
  connect(&viewModel_->inputs(), &CoverageInputs::unitSystemChanged, this, &ReportsPanel::mapPointsChanged);
  connect(&viewModel_->inputs(), &CoverageInputs::calibrationOffsetDbChanged, this, &ReportsPanel::refresh);
  refresh();
}

void ReportsPanel::chooseFile() {
  const auto chosen = environment_.choose(
      this, FileRequest::toOpen(FileRequest::Purpose::signalReports, QStringLiteral("Load Reports"),
                                {QStringLiteral("Signal reports (*.csv *.geojson *.json *.txt)"),
                                 QStringLiteral("All files (*)")}));
  if (chosen) {
    viewModel_->reports().loadFile(chosen->filePath);
  }
}

void ReportsPanel::refresh() {
  const SignalReports& reports = viewModel_->reports();
  const auto& comparison = reports.comparison();
  if (reports.isBusy() && !reports.readingFileName().isEmpty()) {
    // Another file: the figures below are still those of the reports before it.
    summary_->setText(QStringLiteral("Reading %1\u2026").arg(reports.readingFileName()));
  } else if (!reports.hasReports()) {
    summary_->setText(reports.isBusy() ? QStringLiteral("Reading reports\u2026")
                                       : QStringLiteral("No reports loaded. Load a CSV or GeoJSON file of measured "
                                                        "signal reports to compare them with the predictions."));
  } else if (reports.isBusy()) {
    summary_->setText(QStringLiteral("%1: predicting %2 reports\u2026")
                          .arg(reports.fileName())
                          .arg(reports.reports()->reports.size()));
  } else if (comparison) {
    summary_->setText(QStringLiteral("%1: %2 reports compared, %3 left out. Mean error %4 dB, RMSE %5 dB.")
                          .arg(reports.fileName())
                          .arg(comparison->overall.count)
                          .arg(comparison->skipped.size())
                          .arg(signedFigure(comparison->overall.meanErrorDb))
                          .arg(figure(comparison->overall.rmseDb)));
  } else {
    summary_->setText(QStringLiteral("%1: %2 reports, %3 left out.")
                          .arg(reports.fileName())
                          .arg(reports.reports()->reports.size())
                          .arg(reports.reports()->skipped.size()));
  }
  note_->setText(reports.note());
  note_->setVisible(!reports.note().isEmpty());
  fillFigures();

  skipped_->clear();
  const std::vector<SkippedReport>& rows =
      comparison ? comparison->skipped : (reports.reports() ? reports.reports()->skipped : std::vector<SkippedReport>());
  for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(listedSkippedRows); ++i) {
    skipped_->addItem(QStringLiteral("Line %1: %2").arg(rows[i].lineNumber).arg(messageText(rows[i].reason)));
  }
  if (rows.size() > static_cast<std::size_t>(listedSkippedRows)) {
    skipped_->addItem(QStringLiteral("\u2026 and %1 more rows left out").arg(rows.size() - listedSkippedRows));
  }
  skipped_->setVisible(!rows.empty());

  const auto offset = reports.fittedOffsetDb();
  applyOffset_->setEnabled(offset.has_value() && !reports.isBusy());
  applyOffset_->setToolTip(offset ? QStringLiteral("Set the calibration offset to %1 dB (now %2 dB)")
                                        .arg(signedFigure(*offset))
                                        .arg(signedFigure(viewModel_->inputs().calibrationOffsetDb()))
                                  : QStringLiteral("Load reports and compare them to fit an offset"));
  clear_->setEnabled(reports.hasReports() || reports.isBusy());
}

void ReportsPanel::fillFigures() {
  const auto& comparison = viewModel_->reports().comparison();
  figures_->setRowCount(0);
  if (!comparison) {
    figures_->hide();
    return;
  }
  figures_->show();
  const auto addRow = [this](const QString& group, const ErrorStatistics& s) {
    const int row = figures_->rowCount();
    figures_->insertRow(row);
    const QStringList cells = {group,
                               QString::number(s.count),
                               signedFigure(s.meanErrorDb),
                               figure(s.rmseDb),
                               figure(s.stdDevDb),
                               figure(s.medianAbsErrorDb),
                               signedFigure(s.calibrationOffsetDb),
                               figure(s.rmseAfterOffsetDb)};
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      figures_->setItem(row, column, item);
    }
  };
  addRow(QStringLiteral("All reports"), comparison->overall);
  for (const RingStatistics& ring : comparison->rings) {
    addRow(QString::fromStdString(ReportComparison::ringLabel(ring)), ring.statistics);
  }
  for (const BandStatistics& band : comparison->bands) {
    addRow(QString::fromStdString(comparison->bandLabel(band)), band.statistics);
  }
}

std::vector<MapReportPoint> ReportsPanel::mapPointsOf(const CoverageViewModel& viewModel) {
  const SignalReports& reports = viewModel.reports();
  std::vector<MapReportPoint> points;
  if (const auto& comparison = reports.comparison()) {
    points.reserve(comparison->reports.size());
    for (const ComparedReport& compared : comparison->reports) {
      points.push_back({compared.report.location, compared.errorDb,
                        SignalReports::describe(compared, viewModel.inputs().unitSystem())});
    }
  } else if (reports.reports()) {
    points.reserve(reports.reports()->reports.size());
    for (const SignalReport& report : reports.reports()->reports) {
      points.push_back({report.location, std::numeric_limits<double>::quiet_NaN(), SignalReports::describe(report)});
    }
  }
  return points;
}

}  // namespace vantorel
