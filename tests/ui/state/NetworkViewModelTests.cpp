// A window's network: the sites list and how the panel edits the selected site, the
// network run on the window's terrain with its refusals, cancelling and outdated
// results, the profile that carries the sites, and the network's export.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/RepeaterProfileDocument.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::finishBackgroundRuns;

namespace {

// The window's panel at a place, with a short radius and a small fan so runs are quick.
void placePanel(CoverageViewModel& model, const QString& latitude, const QString& longitude) {
  // Coordinates go in as text, the way they are typed. twoSiteModel() calls this with no site
  // selected, so its second call moves the panel and not the site just added.
  model.inputs().setLatitudeText(latitude);
  model.inputs().setLongitudeText(longitude);
}

// Gives a model with "Site 1" and "Site 2" in its network, none selected, and the panel still at
// the second site's place. A test that passes its own terrain keeps a shared pointer to it, so it
// can hold and release the reads of a run that the model started.
std::unique_ptr<CoverageViewModel> twoSiteModel(
    std::shared_ptr<ElevationProviding> terrain = std::make_shared<FakeElevationSource>()) {
  auto model = testing::makeViewModel(std::move(terrain));
  // The range is a shared input of the whole network, while the power is copied into each site as
  // it is added. Both are therefore set before the first addCurrentSite(), and both sites carry
  // 0.05 W.
  model->inputs().setMaxAnalysisRangeKm(5.0);
  model->inputs().setTransmitPowerWatts(0.05);
  placePanel(*model, QStringLiteral("36.500000"), QStringLiteral("-118.250000"));
  model->network().addCurrentSite();
  placePanel(*model, QStringLiteral("36.520000"), QStringLiteral("-118.200000"));
  model->network().addCurrentSite();
  return model;
}

}  // namespace

// There is no init() here: each test builds its own model, so no sites, messages or results pass
// from one test to the next. Runs go on in the background, and finishBackgroundRuns() has to come
// before a test looks at what a run or an export left.
class NetworkViewModelTests : public QObject {
  Q_OBJECT

 private slots:
  // Adding copies the panel's values into a new site and selects nothing, so the panel stays free
  // to be moved to the next place.
  void addsTheCurrentSiteUnderAFreeNameAndGoesOnWithThePanel() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    QCOMPARE(network.sites().size(), std::size_t{2});
    QCOMPARE(network.sites()[0].name, std::string("Site 1"));
    QCOMPARE(network.sites()[1].name, std::string("Site 2"));
    QCOMPARE(network.sites()[1].location, GeoCoordinate(36.52, -118.2));
    QCOMPARE(network.sites()[1].transmitPowerWatts, std::optional<double>(0.05));
    // Moving the panel on after adding moved no site.
    QCOMPARE(network.sites()[0].location, GeoCoordinate(36.5, -118.25));
    QCOMPARE(network.selectedIndex(), std::optional<std::size_t>());
    // Removing a site before the selected one keeps the selection on its site.
    network.selectSite(1);
    // Site 2 is selected at index 1. With index 0 gone it moves down to 0, and the selection has
    // to follow it, or the panel would edit a site that is not there.
    network.removeSite(0);
    QCOMPARE(network.selectedIndex(), std::optional<std::size_t>(0));
    // A name is free again only once the count passes it.
    network.addCurrentSite();
    // One site is left and it is named "Site 2". Numbering goes on from the count, so 2 is tried
    // and taken and the new site becomes "Site 3", although "Site 1" is free.
    QCOMPARE(network.sites().back().name, std::string("Site 3"));

    // A latitude that is no number gives no place to add: the list stays at two sites and the
    // reason goes to the messages.
    model->inputs().setLatitudeText(QStringLiteral("north"));
    network.addCurrentSite();
    QCOMPARE(network.sites().size(), std::size_t{2});
    QVERIFY(model->messages().errorMessage().has_value());
  }

  // Selecting a site loads its values into the panel, and from then on an edit in the panel is
  // written to that site until the selection changes.
  void theSelectedSitesOwnValuesAreWhatThePanelEdits() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    network.selectSite(0);
    QCOMPARE(model->inputs().latitudeText(), QStringLiteral("36.500000"));
    QCOMPARE(model->inputs().longitudeText(), QStringLiteral("-118.250000"));

    // Created after selectSite(), so the counts below hold the edits alone and not what the
    // selection itself may have signalled.
    QSignalSpy sitesChanged(&network, &CoverageNetwork::sitesChanged);
    model->inputs().setAntennaHeightMeters(55.0);
    QCOMPARE(network.sites()[0].antennaHeightAboveGroundMeters, std::optional<double>(55.0));
    // 30.48 m is 100 ft, the height the panel had when both sites were added. The edit to 55 m
    // must reach the selected site and leave this one.
    QCOMPARE(network.sites()[1].antennaHeightAboveGroundMeters, std::optional<double>(30.48));
    QCOMPARE(sitesChanged.count(), 1);
    // A shared input is no site's.
    model->inputs().setMaxAnalysisRangeKm(7.0);
    // The count is still 1: the range belongs to the network's run, so changing it reports no
    // change of the sites.
    QCOMPARE(sitesChanged.count(), 1);
    // A place half typed leaves the site where it was.
    model->inputs().setLatitudeText(QStringLiteral("36.5x"));
    QCOMPARE(network.sites()[0].location, GeoCoordinate(36.5, -118.25));
    // Puts a readable latitude back before the selection moves on, so the panel and site 0 agree
    // again.
    model->inputs().setLatitudeText(QStringLiteral("36.500000"));

    // Another site's values come with it; with none selected the panel is its own.
    network.selectSite(1);
    // The panel showed 55 m for site 0; selecting site 1 replaces that with this site's own 30.48
    // m.
    QCOMPARE(model->inputs().antennaHeightMeters(), 30.48);
    network.selectSite(std::nullopt);
    model->inputs().setAntennaHeightMeters(12.0);
    QCOMPARE(network.sites()[1].antennaHeightAboveGroundMeters, std::optional<double>(30.48));
  }

  // A name is trimmed first and then checked: it must not be empty, must differ from the other
  // sites' names and must hold no line break. A refusal returns false, sets the error message and
  // leaves the old name.
  void renamesASiteAndRefusesANameThatIsNoName() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    QVERIFY(network.renameSite(0, QStringLiteral("  Mount Alpha ")));
    QCOMPARE(network.sites()[0].name, std::string("Mount Alpha"));
    // Compared with the trimmed name of site 0, so the spaces typed around "Mount Alpha" above do
    // not hide the duplicate.
    QVERIFY(!network.renameSite(1, QStringLiteral("Mount Alpha")));
    QCOMPARE(*model->messages().errorMessage(),
             QStringLiteral("Couldn't rename the site: another site is named \"Mount Alpha\"."));
    QVERIFY(!network.renameSite(1, QStringLiteral("   ")));
    QCOMPARE(*model->messages().errorMessage(), QStringLiteral("Couldn't rename the site: a site needs a name."));
    // Trimming takes spaces off the ends only, so a line break inside the name is still there to
    // be refused.
    QVERIFY(!network.renameSite(1, QStringLiteral("two\nlines")));
    QCOMPARE(network.sites()[1].name, std::string("Site 2"));
  }

  // A result counts as outdated when the inputs now differ in value from those it was run with,
  // not when a setter has been called since. Each step below changes one input and looks at the
  // flag.
  void runsEverySiteIntoOneMapAndMarksItOutdatedByASitesEdit() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    QSignalSpy resultChanged(&network, &CoverageNetwork::resultChanged);
    network.runNetworkCalculation();
    QVERIFY(network.isCalculating());
    finishBackgroundRuns();
    QVERIFY(!network.isCalculating());
    // On failure this prints the model's own error message, which tells why the run gave no
    // result.
    QVERIFY2(network.result(), qPrintable(model->messages().errorMessage().value_or(QString())));
    // Refers into the result the network holds. Starting another run takes that result away, so
    // none may start while this reference is in use.
    const NetworkResult& result = *network.result();
    QCOMPARE(result.sites.size(), std::size_t{2});
    QCOMPARE(result.sites[1].name, std::string("Site 2"));
    QVERIFY(result.map.has_value());
    QCOMPARE(result.results.size(), std::size_t{2});
    QCOMPARE(network.progress(), 1.0);
    QVERIFY(!network.resultIsOutdated());
    QVERIFY(resultChanged.count() >= 1);

    // The unit system is no input; a site's power is.
    model->inputs().setUnitSystem(UnitSystem::metric);
    QVERIFY(!network.resultIsOutdated());
    network.selectSite(0);
    // Selecting loads site 0's values into the panel, but they are the values the run used, so the
    // result stays current.
    QVERIFY(!network.resultIsOutdated());
    model->inputs().setTransmitPowerWatts(5.0);
    QVERIFY(network.resultIsOutdated());
    model->inputs().setTransmitPowerWatts(0.05);
    // From 0.05 W to 5 W and back to 0.05 W: the inputs equal the run's again, and the same result
    // is current without a new run.
    QVERIFY(!network.resultIsOutdated());
    model->inputs().setMaxAnalysisRangeKm(6.0);
    QVERIFY(network.resultIsOutdated());
  }

  // The direction is one setting for the network: it is kept in the result's settings and is also
  // found on a site's own result.
  void runsInThePanelsDirection() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    model->inputs().setLinkDirection(LinkDirection::talkIn);
    network.runNetworkCalculation();
    finishBackgroundRuns();
    QVERIFY(network.result());
    QCOMPARE(network.result()->settings.direction, LinkDirection::talkIn);
    QCOMPARE(network.result()->results.front().direction, LinkDirection::talkIn);
    QVERIFY(!network.resultIsOutdated());
    model->inputs().setLinkDirection(LinkDirection::talkOut);
    QVERIFY(network.resultIsOutdated());
    model->inputs().setLinkDirection(LinkDirection::talkIn);
    QVERIFY(!network.resultIsOutdated());
    // Other terrain under the sites is another network too, and one that cannot be
    // read is refused before any site runs.
    model->inputs().setElevationFilePaths({"/no/such/dem.tif"});
    QVERIFY(network.resultIsOutdated());
    network.runNetworkCalculation();
    // Looked at without finishBackgroundRuns(): the refusal comes within the call itself, so no
    // background run was started.
    QVERIFY(!network.isCalculating());
    QVERIFY(model->messages().errorMessage().value_or(QString()).contains(QStringLiteral("dem.tif")));
  }

  void refusesASiteARunRefusesNamingIt() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    network.selectSite(1);
    // Site 2 is selected here, so the 5 MHz goes to it. Site 1 is then selected to bring a usable
    // frequency into the panel, which shows that a run checks the sites and not just what the
    // panel holds.
    model->inputs().setFrequencyMHz(5.0);  // under Longley-Rice's 20 MHz
    network.selectSite(0);
    // Set with Site 1 selected, yet Site 2 is the one refused: the propagation model holds for the
    // whole network.
    model->inputs().setPropagationModel(PropagationModelType::longleyRice);
    network.runNetworkCalculation();
    QVERIFY(!network.isCalculating());
    const QString error = model->messages().errorMessage().value_or(QString());
    QVERIFY2(error.startsWith(QStringLiteral("Couldn't calculate the network: site \"Site 2\": ")), qPrintable(error));

    auto empty = testing::makeViewModel();
    empty->network().runNetworkCalculation();
    QCOMPARE(*empty->messages().errorMessage(), QStringLiteral("Add sites to the network before calculating it."));
  }

  // The terrain is held so that the second run is certain to be under way when it is cancelled;
  // without that it could finish first and there would be nothing to cancel.
  void cancellingBringsTheResultBeforeBack() {
    auto terrain = std::make_shared<FakeElevationSource>();
    auto model = twoSiteModel(terrain);
    CoverageNetwork& network = model->network();
    network.runNetworkCalculation();
    finishBackgroundRuns();
    const std::shared_ptr<const NetworkResult> first = network.result();
    QVERIFY(first);

    // Comes after the first run, which needs its terrain reads to finish.
    terrain->hold();
    network.runNetworkCalculation();
    QVERIFY(!network.result());
    // Waits until the run is stopped inside a terrain read, which happens on another thread some
    // time after the start.
    QTRY_VERIFY(terrain->waiting() > 0);
    network.cancelNetworkCalculation();
    // Compares pointers: the very same result object is back, not a recalculated one.
    QCOMPARE(network.result(), first);
    QVERIFY(!network.isCalculating());
    QCOMPARE(*model->messages().statusMessage(), QStringLiteral("Calculation cancelled."));
    // Lets the held read go on so that the cancelled run can end. finishBackgroundRuns() would
    // otherwise wait for a run that cannot finish.
    terrain->release();
    finishBackgroundRuns();
    // What the cancelled run still delivers after its release must not replace the result brought
    // back.
    QCOMPARE(network.result(), first);
  }

  void aProfileCarriesTheWholeNetwork() {
    auto model = twoSiteModel();
    QVERIFY(model->network().renameSite(0, QStringLiteral("Alpha")));
    const std::optional<RepeaterProfileDocument> document = model->files().beginSaveProfile();
    QVERIFY(document);
    QCOMPARE(document->profile().sites, model->network().sites());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("network.json"));
    model->files().saveProfile(*document, path);

    auto other = testing::makeViewModel();
    // Gives the second model a site and a result of its own, so that loading has something to
    // replace and to drop.
    other->network().addCurrentSite();
    other->network().runNetworkCalculation();
    finishBackgroundRuns();
    QVERIFY(other->network().result());
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->network().sites(), model->network().sites());
    QCOMPARE(other->network().selectedIndex(), std::optional<std::size_t>());
    QVERIFY(!other->network().result());

    // A profile of one site leaves no network behind.
    auto single = testing::makeViewModel();
    // This model never had a site added, so its profile describes the panel's station alone.
    // Loading it must empty the two-site list that the file before brought in.
    const QString singlePath = folder.filePath(QStringLiteral("single.json"));
    single->files().saveProfile(*single->files().beginSaveProfile(), singlePath);
    other->files().handleImportResult(FileDialogOutcome::success(singlePath));
    QVERIFY(other->network().sites().empty());
  }

  void exportsTheNetworksFiles() {
    auto model = twoSiteModel();
    CoverageNetwork& network = model->network();
    QVERIFY(!network.beginExportNetwork());
    QCOMPARE(*model->messages().errorMessage(), QStringLiteral("Calculate the network before exporting it."));
    network.runNetworkCalculation();
    finishBackgroundRuns();
    // Taken once and used for each format: the document stands for one result, however many files
    // are written from it.
    const std::optional<NetworkExportDocument> document = network.beginExportNetwork();
    QVERIFY(document);
    QTemporaryDir folder;
    for (const NetworkFormat format : EnumCases<NetworkFormat>::all) {
      // Has no extension, so exportNetwork() must add the one that belongs to the chosen name
      // filter.
      const QString path = folder.filePath(QStringLiteral("net"));
      network.exportNetwork(*document, path, NetworkExportDocument::nameFilter(format));
      finishBackgroundRuns();
      const QString written = path + QStringLiteral(".") + QString::fromUtf8(fileExtension(format));
      // A file that does not exist has size 0 for QFileInfo, so this catches a missing file as
      // well as an empty one.
      QVERIFY2(QFileInfo(written).size() > 0, qPrintable(written));
      QCOMPARE(*model->messages().statusMessage(),
               QStringLiteral("Exported network to ") + QFileInfo(written).fileName() + QStringLiteral("."));
    }
    // The extension is matched whatever its case, and one that no format uses gives no format
    // instead of a default.
    QCOMPARE(NetworkExportDocument::formatForFileName(QStringLiteral("a.TIFF")),
             std::optional<NetworkFormat>(NetworkFormat::geotiff));
    QCOMPARE(NetworkExportDocument::formatForFileName(QStringLiteral("a.json")),
             std::optional<NetworkFormat>(NetworkFormat::json));
    QCOMPARE(NetworkExportDocument::formatForFileName(QStringLiteral("a.txt")), std::optional<NetworkFormat>());
  }
};

QTEST_MAIN(NetworkViewModelTests)
#include "NetworkViewModelTests.moc"
