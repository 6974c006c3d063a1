#include "ui/widgets/panel/TerrainSection.h"

#include <algorithm>
#include <filesystem>

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/panel/PanelEnvironment.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

using PanelStyle::TextStyle;
using PanelStyle::Tint;

TerrainSection::TerrainSection(CoverageViewModel& viewModel, const PanelEnvironment& environment, QWidget* parent)
    : QGroupBox(QStringLiteral("Terrain"), parent), viewModel_(viewModel), environment_(environment) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  auto* hint = PanelForms::makeLabel(QStringLiteral("Elevation files answer in this order, then the SRTM tiles."),
                                     TextStyle::caption, Tint::secondary, this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  files_ = new QListWidget(this);
  files_->setObjectName(QStringLiteral("elevationFileList"));
  files_->setAccessibleName(QStringLiteral("Elevation files"));
  files_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A few lines: the list rarely holds more than a handful.
  files_->setMaximumHeight(files_->fontMetrics().height() * 5);
  layout->addWidget(files_);

  // Two rows of two: four buttons in one row would not fit the narrowest sidebar.
  auto* buttons = new QWidget(this);
  auto* grid = new QGridLayout(buttons);
  grid->setContentsMargins(0, 0, 0, 0);
  addButton_ = new QPushButton(QStringLiteral("Add…"), buttons);
  addButton_->setObjectName(QStringLiteral("addElevationFileButton"));
  removeButton_ = new QPushButton(QStringLiteral("Remove"), buttons);
  removeButton_->setObjectName(QStringLiteral("removeElevationFileButton"));
  upButton_ = new QPushButton(QStringLiteral("Up"), buttons);
  upButton_->setObjectName(QStringLiteral("moveElevationFileUpButton"));
  downButton_ = new QPushButton(QStringLiteral("Down"), buttons);
  downButton_->setObjectName(QStringLiteral("moveElevationFileDownButton"));
  grid->setColumnStretch(0, 1);
  grid->addWidget(addButton_, 0, 1);
  grid->addWidget(removeButton_, 0, 2);
  grid->addWidget(upButton_, 1, 1);
  grid->addWidget(downButton_, 1, 2);
  layout->addWidget(buttons);

  // The land cover: its file and classes by name, the buttons on a row of their own.
  auto* landCover = new QWidget(this);
  auto* form = PanelForms::makeFormLayout(landCover);
  form->setContentsMargins(0, 0, 0, 0);
  landCoverName_ = PanelForms::makeLabel(QString(), TextStyle::caption, Tint::secondary, landCover);
  landCoverName_->setObjectName(QStringLiteral("landCoverName"));
  form->addRow(QStringLiteral("Land Cover"), landCoverName_);
  landCoverClassesName_ = PanelForms::makeLabel(QString(), TextStyle::caption, Tint::secondary, landCover);
  landCoverClassesName_->setObjectName(QStringLiteral("landCoverClassesName"));
  form->addRow(QStringLiteral("Classes"), landCoverClassesName_);
  layout->addWidget(landCover);
  auto* landCoverButtons = new QWidget(this);
  auto* landCoverRow = new QHBoxLayout(landCoverButtons);
  landCoverRow->setContentsMargins(0, 0, 0, 0);
  chooseLandCoverButton_ = new QPushButton(QStringLiteral("Choose…"), landCoverButtons);
  chooseLandCoverButton_->setObjectName(QStringLiteral("chooseLandCoverButton"));
  chooseLandCoverClassesButton_ = new QPushButton(QStringLiteral("Classes…"), landCoverButtons);
  chooseLandCoverClassesButton_->setObjectName(QStringLiteral("chooseLandCoverClassesButton"));
  clearLandCoverButton_ = new QPushButton(QStringLiteral("None"), landCoverButtons);
  clearLandCoverButton_->setObjectName(QStringLiteral("clearLandCoverButton"));
  landCoverRow->addStretch(1);
  for (QPushButton* button : {chooseLandCoverButton_, chooseLandCoverClassesButton_, clearLandCoverButton_}) {
    landCoverRow->addWidget(button);
  }
  layout->addWidget(landCoverButtons);

  CoverageInputs& inputs = viewModel_.inputs();
  connect(addButton_, &QPushButton::clicked, this, &TerrainSection::addFile);
  connect(removeButton_, &QPushButton::clicked, this, [this] {
    viewModel_.inputs().removeElevationFile(static_cast<std::size_t>(files_->currentRow()));
  });
  const auto move = [this](bool towardsFirst) {
    const int row = files_->currentRow();
    viewModel_.inputs().moveElevationFile(static_cast<std::size_t>(row), towardsFirst);
    // The selection follows the file it moved.
    files_->setCurrentRow(std::clamp(row + (towardsFirst ? -1 : 1), 0, files_->count() - 1));
  };
  connect(upButton_, &QPushButton::clicked, this, [move] { move(true); });
  connect(downButton_, &QPushButton::clicked, this, [move] { move(false); });
  connect(files_, &QListWidget::currentRowChanged, this, &TerrainSection::refreshButtons);
  connect(&inputs, &CoverageInputs::elevationFilePathsChanged, this, &TerrainSection::refreshFiles);
  connect(&viewModel_.run(), &CoverageRun::isCalculatingChanged, this, &TerrainSection::refreshButtons);
  connect(chooseLandCoverButton_, &QPushButton::clicked, this, &TerrainSection::chooseLandCover);
  connect(chooseLandCoverClassesButton_, &QPushButton::clicked, this, &TerrainSection::chooseLandCoverClasses);
  connect(clearLandCoverButton_, &QPushButton::clicked, &inputs, &CoverageInputs::clearLandCover);
  connect(&inputs, &CoverageInputs::landCoverChanged, this, &TerrainSection::refreshLandCover);
  connect(&viewModel_.run(), &CoverageRun::isCalculatingChanged, this, &TerrainSection::refreshLandCover);
  refreshFiles();
  refreshLandCover();
}

QWidget* TerrainSection::landCoverName() const { return landCoverName_; }

void TerrainSection::refreshLandCover() {
  const CoverageInputs& inputs = viewModel_.inputs();
  const auto& map = inputs.landCoverPath();
  const auto& classes = inputs.landCoverClassesPath();
  landCoverName_->setText(map ? QString::fromStdString(map->filename().string()) : QStringLiteral("None"));
  landCoverName_->setToolTip(map ? QString::fromStdString(map->string()) : QString());
  landCoverClassesName_->setText(classes ? QString::fromStdString(classes->filename().string())
                                         : QStringLiteral("ESA WorldCover"));
  landCoverClassesName_->setToolTip(classes ? QString::fromStdString(classes->string()) : QString());
  const bool calculating = viewModel_.run().isCalculating();
  chooseLandCoverButton_->setEnabled(!calculating);
  chooseLandCoverClassesButton_->setEnabled(!calculating && map.has_value());
  clearLandCoverButton_->setEnabled(!calculating && map.has_value());
}

void TerrainSection::chooseLandCover() {
  const auto chosen = environment_.choose(
      this, FileRequest::toOpen(FileRequest::Purpose::landCover, QStringLiteral("Choose Land Cover"),
                                {QStringLiteral("Land cover maps (*.tif *.tiff *.vrt *.img)"),
                                 QStringLiteral("All files (*)")}));
  if (chosen) {
    viewModel_.inputs().chooseLandCover(std::filesystem::path(chosen->filePath.toStdString()));
  }
}

void TerrainSection::chooseLandCoverClasses() {
  const auto chosen = environment_.choose(
      this, FileRequest::toOpen(FileRequest::Purpose::landCoverClasses, QStringLiteral("Choose Land Cover Classes"),
                                {QStringLiteral("Class files (*.csv *.txt)"), QStringLiteral("All files (*)")}));
  if (chosen) {
    viewModel_.inputs().chooseLandCoverClasses(std::filesystem::path(chosen->filePath.toStdString()));
  }
}

QWidget* TerrainSection::fileList() const { return files_; }

void TerrainSection::refreshFiles() {
  const int selected = files_->currentRow();
  files_->clear();
  for (const std::filesystem::path& path : viewModel_.inputs().elevationFilePaths()) {
    auto* item = new QListWidgetItem(QString::fromStdString(path.filename().string()), files_);
    item->setToolTip(QString::fromStdString(path.string()));
  }
  files_->setCurrentRow(std::min(selected, files_->count() - 1));
  refreshButtons();
}

void TerrainSection::refreshButtons() {
  // A run keeps the files it started with; the list waits for it.
  const bool calculating = viewModel_.run().isCalculating();
  const int row = files_->currentRow();
  addButton_->setEnabled(!calculating);
  removeButton_->setEnabled(!calculating && row >= 0);
  upButton_->setEnabled(!calculating && row > 0);
  downButton_->setEnabled(!calculating && row >= 0 && row + 1 < files_->count());
}

void TerrainSection::addFile() {
  const auto chosen = environment_.choose(
      this, FileRequest::toOpen(FileRequest::Purpose::elevationFile, QStringLiteral("Add Elevation File"),
                                {QStringLiteral("Elevation models (*.tif *.tiff *.vrt *.img *.hgt *.asc *.dem)"),
                                 QStringLiteral("All files (*)")}));
  if (chosen) {
    viewModel_.inputs().addElevationFile(std::filesystem::path(chosen->filePath.toStdString()));
    files_->setCurrentRow(files_->count() - 1);
  }
}

}  // namespace vantorel
