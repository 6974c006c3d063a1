/*
 * Builds the list, buttons, progress bar and status line and keeps them in step with the view
 * model's network. Control goes round in a loop: clicks, selections and finished edits call
 * operations of the network, and its change signals run the refresh methods, which read its state
 * afresh. While a refresh writes to the list, a flag and a signal blocker keep those writes from
 * coming back as if the user had made them. The export runs apart from this loop: it gets a
 * document first, then asks for a file.
 */
#include "ui/widgets/SitesListView.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

// Widgets come first, then connections, then one call of the refreshes, because the signals tell
// of later changes and not of the state the network is already in.
SitesListView::SitesListView(CoverageViewModel& viewModel, PanelEnvironment environment, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("sitesList"));
  setMaximumWidth(preferredWidth + 60);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("sites"));
  list_->setAccessibleName(QStringLiteral("Network sites"));
  // The selection handler below reads the first selected row alone, so it relies on there being at
  // most one.
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  layout->addWidget(list_, 1);

  addButton_ = new QPushButton(QStringLiteral("Add Current Site"), this);
  addButton_->setObjectName(QStringLiteral("addSiteButton"));
  removeButton_ = new QPushButton(QStringLiteral("Remove"), this);
  removeButton_->setObjectName(QStringLiteral("removeSiteButton"));
  renameButton_ = new QPushButton(QStringLiteral("Rename"), this);
  renameButton_->setObjectName(QStringLiteral("renameSiteButton"));
  calculateButton_ = new QPushButton(QStringLiteral("Calculate Network"), this);
  calculateButton_->setObjectName(QStringLiteral("calculateNetworkButton"));
  exportButton_ = new QPushButton(QStringLiteral("Export Network…"), this);
  exportButton_->setObjectName(QStringLiteral("exportNetworkButton"));
  auto* buttons = new QGridLayout();
  buttons->addWidget(addButton_, 0, 0, 1, 2);
  buttons->addWidget(removeButton_, 1, 0);
  buttons->addWidget(renameButton_, 1, 1);
  buttons->addWidget(calculateButton_, 2, 0, 1, 2);
  buttons->addWidget(exportButton_, 3, 0, 1, 2);
  layout->addLayout(buttons);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("networkProgress"));
  // In thousandths, to match the factor refreshButtons applies to the network's progress.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  status_ = PanelForms::makeLabel(QString(), PanelStyle::TextStyle::caption, PanelStyle::Tint::secondary, this);
  status_->setObjectName(QStringLiteral("networkStatus"));
  status_->setWordWrap(true);
  layout->addWidget(status_);
  layout->addWidget(PanelForms::makeLabel(
      QStringLiteral("Each site keeps its own place, antenna height, gain, power, frequency, feed line and antenna "
                     "pattern; the other settings are the panel's, shared by every site. Select a site to edit it in "
                     "the panel."),
      PanelStyle::TextStyle::smallCaption, PanelStyle::Tint::secondary, this));

  CoverageNetwork& network = viewModel_.network();
  connect(addButton_, &QPushButton::clicked, &network, &CoverageNetwork::addCurrentSite);
  connect(removeButton_, &QPushButton::clicked, this, [this] {
    // The index is read at the time of the click, so it is the present selection and not the one
    // the widget was built with.
    if (const auto& selected = viewModel_.network().selectedIndex()) viewModel_.network().removeSite(*selected);
  });
  connect(renameButton_, &QPushButton::clicked, this, [this] {
    // This just opens the editor in the row; the typed name arrives later through itemChanged, in
    // onItemChanged, the same way as after a double-click.
    if (QListWidgetItem* item = list_->currentItem()) list_->editItem(item);
  });
  connect(calculateButton_, &QPushButton::clicked, this, [this] {
    CoverageNetwork& network = viewModel_.network();
    // One button serves both operations, so the state is asked at the click. refreshButtons gives
    // it the matching text.
    network.isCalculating() ? network.cancelNetworkCalculation() : network.runNetworkCalculation();
  });
  connect(exportButton_, &QPushButton::clicked, this, &SitesListView::exportNetwork);
  connect(list_, &QListWidget::itemChanged, this, &SitesListView::onItemChanged);
  // The selection, not the current row: Tab into the list makes its first row
  // current without selecting it, and selecting a site puts its values in the panel
  // in place of the panel's own. A click or an arrow key selects.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    // Rows being added, removed or selected by a refresh must not be sent back to the network as
    // the user's choice.
    if (refreshing_) return;
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // An empty selection is passed on as no index, which leaves the network without a selected
    // site. Rows and sites share their numbering, so the row is the site's index.
    viewModel_.network().selectSite(selected.isEmpty() ? std::nullopt
                                                       : std::optional<std::size_t>(
                                                             static_cast<std::size_t>(list_->row(selected.front()))));
  });
  connect(&network, &CoverageNetwork::sitesChanged, this, &SitesListView::refreshList);
  connect(&network, &CoverageNetwork::selectedIndexChanged, this, &SitesListView::refreshSelection);
  // The braces need one common type, so a signal can join this list only if its signature equals
  // that of the others. refreshButtons reads everything anew, so the order in which they arrive
  // does not matter.
  for (const auto changed : {&CoverageNetwork::isCalculatingChanged, &CoverageNetwork::progressChanged,
                             &CoverageNetwork::resultChanged, &CoverageNetwork::resultIsOutdatedChanged,
                             &CoverageNetwork::downloadStatusChanged, &CoverageNetwork::selectedIndexChanged,
                             &CoverageNetwork::sitesChanged}) {
    connect(&network, changed, this, &SitesListView::refreshButtons);
  }
  // "Add Current Site" depends on the panel's site location, which belongs to the inputs and not
  // to the network.
  connect(&viewModel_.inputs(), &CoverageInputs::siteLocationChanged, this, &SitesListView::refreshButtons);
  refreshList();
  refreshButtons();
}

// Fits the rows to the sites by position. With five rows and three sites the last two rows go, and
// a remaining row is rewritten where its name differs; so when a middle site is removed, the rows
// after it take over the next names. takeItem hands the item over to the caller, hence the delete.
void SitesListView::refreshList() {
  refreshing_ = true;
  const QSignalBlocker blocker(list_);
  const auto& sites = viewModel_.network().sites();
  // Only what changed, so an edit in place or a selection is not thrown away.
  while (list_->count() > static_cast<int>(sites.size())) delete list_->takeItem(list_->count() - 1);
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const QString name = QString::fromStdString(sites[index].name);
    QListWidgetItem* item = list_->item(static_cast<int>(index));
    if (item == nullptr) {
      // An item made with the list as its parent appends itself and is owned by the list. As the
      // loop goes upwards, it lands on the row equal to index.
      item = new QListWidgetItem(list_);
      // List items are not editable by default, and without this flag neither a double-click nor
      // "Rename" would open the editor.
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (item->text() != name) item->setText(name);
    // Counted from one: row 0 reads "Site 1".
    item->setToolTip(QStringLiteral("Site %1 of the network's map and files").arg(index + 1));
  }
  refreshing_ = false;
  // This comes after the rows are in place, since the selected index may be that of a row just
  // added. The flag is cleared first because refreshSelection sets and clears it itself; it is a
  // plain bool, not a counter.
  refreshSelection();
}

void SitesListView::refreshSelection() {
  refreshing_ = true;
  const QSignalBlocker blocker(list_);
  const auto& selected = viewModel_.network().selectedIndex();
  // Row -1 means no current row. Current row and selection are separate things in Qt, so the next
  // line clears the selection explicitly.
  list_->setCurrentRow(selected ? static_cast<int>(*selected) : -1);
  if (!selected) list_->clearSelection();
  refreshing_ = false;
}

void SitesListView::refreshButtons() {
  const CoverageNetwork& network = viewModel_.network();
  const bool calculating = network.isCalculating();
  addButton_->setEnabled(viewModel_.inputs().siteLocation().has_value());
  // Removing waits for the end of a calculation; renaming does not.
  removeButton_->setEnabled(network.selectedIndex().has_value() && !calculating);
  renameButton_->setEnabled(network.selectedIndex().has_value());
  calculateButton_->setText(calculating ? QStringLiteral("Cancel") : QStringLiteral("Calculate Network"));
  // Stays enabled throughout a calculation, when it is the cancel button. Otherwise it needs at
  // least one site.
  calculateButton_->setEnabled(calculating || !network.sites().empty());
  exportButton_->setEnabled(network.result() != nullptr && !calculating);
  progress_->setVisible(calculating);
  // The cast drops the fraction: a progress of 0.2507 gives 250 of 1000.
  progress_->setValue(static_cast<int>(network.progress() * 1000.0));
  QString status;
  // The first case that fits wins: a running calculation, then an outdated result, then a current
  // one. With none of them the text stays empty and the line is hidden.
  if (calculating) {
    status = network.downloadStatus().isEmpty()
                 ? QStringLiteral("Calculating %1 sites…").arg(network.sites().size())
                 : network.downloadStatus();
  } else if (network.result() && network.resultIsOutdated()) {
    // The sites, or the panel's shared inputs (the radius, the model…).
    status = QStringLiteral("Inputs changed — Calculate Network again");
  } else if (network.result()) {
    // The count is the result's own, not that of the list.
    status = QStringLiteral("Network of %1 sites on the map").arg(network.result()->sites.size());
  }
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
}

// Receives a finished edit. Qt emits itemChanged for changes made by code too, which is why
// refreshes are turned away first.
void SitesListView::onItemChanged(QListWidgetItem* item) {
  if (refreshing_) return;
  const int row = list_->row(item);
  // An item that is not in the list has row -1, which would become a huge index in the cast below.
  if (row < 0) return;
  // A refused name goes back to the one the site has; the message says why.
  if (!viewModel_.network().renameSite(static_cast<std::size_t>(row), item->text())) {
    // The row still holds the refused text, which differs from the site's name, so refreshList
    // writes the old name back.
    refreshList();
  }
}

// The document is obtained before the file is asked for, so when there is none no dialog appears,
// and the one obtained here is the one handed on for writing.
void SitesListView::exportNetwork() {
  const auto document = viewModel_.network().beginExportNetwork();
  if (!document) {
    return;
  }
  const auto chosen = environment_.choose(
      this, FileRequest::toSave(FileRequest::Purpose::exportNetwork, QStringLiteral("Export Network"),
                                NetworkExportDocument::nameFilters(), NetworkExportDocument::suggestedFileName()));
  // No choice means the user gave up the dialog, and nothing is written.
  if (chosen) {
    viewModel_.network().exportNetwork(*document, chosen->filePath, chosen->nameFilter);
  }
}

}  // namespace vantorel
