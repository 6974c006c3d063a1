// The base-map tiles against a tile server on 127.0.0.1: the User-Agent they are
// fetched with, the HTTP cache that keeps them (freshness and revalidation as the
// server says), the limit on downloads at once, and the renderer asking only for the
// tiles it shows and crediting them only when it shows one.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "render/map/CoverageMapModel.h"
#include "render/map/CoverageMapRenderer.h"
#include "render/map/MapProjection.h"
#include "render/map/MapTileModel.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/support/PngTile.h"

using namespace vantorel;
using vantorel::testing::LocalHttpServer;
using vantorel::testing::ScriptedResponse;
using vantorel::testing::TemporaryDirectory;

using Headers = std::map<std::string, std::string>;
Q_DECLARE_METATYPE(Headers)

namespace {
const QColor green(10, 200, 30);
const QColor blue(20, 40, 210);

QString headerOf(const LocalHttpServer& server, const QString& name) {
  for (const auto& [key, value] : server.lastRequestHeaders()) {
    if (QString::fromStdString(key).compare(name, Qt::CaseInsensitive) == 0) {
      return QString::fromStdString(value);
    }
  }
  return {};
}

MapTileModel::Settings settingsFor(const LocalHttpServer& server, const TemporaryDirectory& cache) {
  MapTileModel::Settings settings;
  settings.urlTemplate = QString::fromStdString(server.baseURL()) + QStringLiteral("{z}/{x}/{y}.png");
  settings.cacheDirectory = QString::fromStdString(cache.path().string());
  return settings;
}

// Requests one tile from a new model (nothing in its memory) and waits until the
// model is done with it; returns the tile shown, or nullopt.
std::optional<QColor> fetchWithNewModel(const MapTileModel::Settings& settings, const MapTileId& tile) {
  MapTileModel tiles(settings);
  tiles.request(tile);
  if (!QTest::qWaitFor([&] { return !tiles.hasPendingWork(); }, 10000)) {
    return std::nullopt;
  }
  const QImage* image = tiles.cachedTile(tile);
  return image ? std::optional(image->pixelColor(100, 100)) : std::nullopt;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string tilePath(const MapTileId& tile) {
  return "/" + std::to_string(tile.zoom) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y) + ".png";
}
}  // namespace

class MapTileModelTests : public QObject {
  Q_OBJECT

 private slots:
  void tilesComeWithAUserAgentThatNamesTheProgramAndItsContact() {
    LocalHttpServer server;
    server.respond("/3/2/5.png", ScriptedResponse(200, testing::pngTile(green)));
    TemporaryDirectory cache;
    MapTileModel tiles(settingsFor(server, cache));
    QSignalSpy ready(&tiles, &MapTileModel::tileReady);
    tiles.request({3, 2, 5});
    QVERIFY(ready.wait(10000));
    QCOMPARE(qvariant_cast<MapTileId>(ready.first().first()), (MapTileId{3, 2, 5}));
    QCOMPARE(tiles.cachedTile({3, 2, 5})->pixelColor(100, 100), green);

    // A product token with the version, then the build's contact address as comment.
    const QString userAgent = headerOf(server, QStringLiteral("User-Agent"));
    const QRegularExpressionMatch form =
        QRegularExpression(QStringLiteral(R"(^Vantorel/\d+\.\d+\.\d+ \(([^()]+)\)$)")).match(userAgent);
    QVERIFY2(form.hasMatch(), qPrintable(userAgent));
    QCOMPARE(form.captured(1), QStringLiteral(VANTOREL_CONTACT_EMAIL));
    QVERIFY(form.captured(1).contains(QLatin1Char('@')));

    // A tile the server lacks stays absent.
    tiles.request({3, 1, 1});
    QVERIFY(tiles.hasPendingWork());
    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);
    QCOMPARE(server.requestCount("/3/1/1.png"), 1);
    QVERIFY(tiles.cachedTile({3, 1, 1}) == nullptr);
    QCOMPARE(ready.count(), 1);
  }

  // Whether a second model (a new window, a later picture) asks the server again is
  // the server's say through Cache-Control.
  void freshnessFollowsTheServer_data() {
    QTest::addColumn<QString>("cacheControl");
    QTest::addColumn<int>("requestsForTwoModels");
    QTest::newRow("fresh for an hour") << QStringLiteral("max-age=3600") << 1;
    QTest::newRow("public, fresh for a week") << QStringLiteral("public, max-age=604800") << 1;
    QTest::newRow("to be revalidated each time") << QStringLiteral("no-cache") << 2;
    QTest::newRow("never to be kept") << QStringLiteral("no-store") << 2;
  }
  void freshnessFollowsTheServer() {
    QFETCH(QString, cacheControl);
    QFETCH(int, requestsForTwoModels);
    LocalHttpServer server;
    server.respond("/4/3/2.png", ScriptedResponse(200, testing::pngTile(green), ScriptedResponse::Behaviour::normal,
                                                  {{"Cache-Control", cacheControl.toStdString()}}));
    TemporaryDirectory cache;
    const MapTileModel::Settings settings = settingsFor(server, cache);
    QCOMPARE(fetchWithNewModel(settings, {4, 3, 2}), std::optional(green));
    QCOMPARE(fetchWithNewModel(settings, {4, 3, 2}), std::optional(green));
    QCOMPARE(server.requestCount("/4/3/2.png"), requestsForTwoModels);
  }

  // A stale copy is revalidated with the validator the server gave; "304 Not
  // Modified" shows the kept copy, a new 200 replaces it.
  void staleTilesAreRevalidated_data() {
    QTest::addColumn<Headers>("firstHeaders");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<QString>("validatorSent");
    QTest::addColumn<QString>("validatorValue");
    QTest::addColumn<QColor>("shown");
    const Headers etag{{"Cache-Control", "no-cache"}, {"ETag", "\"tile-v1\""}};
    const Headers lastModified{{"Cache-Control", "no-cache"}, {"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}};
    QTest::newRow("ETag, not modified") << etag << 304 << QStringLiteral("If-None-Match")
                                        << QStringLiteral("\"tile-v1\"") << green;
    QTest::newRow("Last-Modified, not modified")
        << lastModified << 304 << QStringLiteral("If-Modified-Since")
        << QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT") << green;
    QTest::newRow("ETag, modified") << etag << 200 << QStringLiteral("If-None-Match")
                                    << QStringLiteral("\"tile-v1\"") << blue;
  }
  void staleTilesAreRevalidated() {
    QFETCH(Headers, firstHeaders);
    QFETCH(int, secondStatus);
    QFETCH(QString, validatorSent);
    QFETCH(QString, validatorValue);
    QFETCH(QColor, shown);
    LocalHttpServer server;
    server.respond("/5/6/7.png",
                   ScriptedResponse(200, testing::pngTile(green), ScriptedResponse::Behaviour::normal, firstHeaders));
    TemporaryDirectory cache;
    const MapTileModel::Settings settings = settingsFor(server, cache);
    QCOMPARE(fetchWithNewModel(settings, {5, 6, 7}), std::optional(green));
    QVERIFY(headerOf(server, validatorSent).isEmpty());

    if (secondStatus == 304) {
      server.respond("/5/6/7.png", ScriptedResponse(304, {}, ScriptedResponse::Behaviour::normal, firstHeaders));
    } else {
      server.respond("/5/6/7.png", ScriptedResponse(200, testing::pngTile(blue), ScriptedResponse::Behaviour::normal,
                                                    {{"Cache-Control", "no-cache"}, {"ETag", "\"tile-v2\""}}));
    }
    QCOMPARE(fetchWithNewModel(settings, {5, 6, 7}), std::optional(shown));
    QCOMPARE(server.requestCount("/5/6/7.png"), 2);
    QCOMPARE(headerOf(server, validatorSent), validatorValue);
  }

  // Without an answer from the server (offline), a kept tile is shown however old,
  // unless the server asked that it never be used unvalidated; a tile never fetched
  // stays absent, and the model is done with it.
  void keptTilesAreShownWhenTheServerCannotBeReached_data() {
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("shownOffline");
    QTest::newRow("expired") << Headers{{"Expires", "Wed, 21 Oct 2015 07:28:00 GMT"}} << true;
    QTest::newRow("stale, with a validator")
        << Headers{{"Expires", "Wed, 21 Oct 2015 07:28:00 GMT"}, {"ETag", "\"v1\""}} << true;
    QTest::newRow("never unvalidated") << Headers{{"Cache-Control", "no-cache"}} << false;
  }
  void keptTilesAreShownWhenTheServerCannotBeReached() {
    QFETCH(Headers, headers);
    QFETCH(bool, shownOffline);
    auto server = std::make_unique<LocalHttpServer>();
    server->respond("/6/1/2.png",
                    ScriptedResponse(200, testing::pngTile(green), ScriptedResponse::Behaviour::normal, headers));
    TemporaryDirectory cache;
    const MapTileModel::Settings settings = settingsFor(*server, cache);
    QCOMPARE(fetchWithNewModel(settings, {6, 1, 2}), std::optional(green));
    QCOMPARE(fetchWithNewModel(settings, {6, 1, 2}), std::optional(green));
    QCOMPARE(server->requestCount("/6/1/2.png"), 2);  // stale: asked for again
    server.reset();  // the port now refuses connections
    QCOMPARE(fetchWithNewModel(settings, {6, 1, 2}), shownOffline ? std::optional(green) : std::nullopt);
    QCOMPARE(fetchWithNewModel(settings, {6, 3, 3}), std::optional<QColor>());
  }

  void brokenTileAnswersAreNotKept() {
    LocalHttpServer server;
    server.respond("/2/1/1.png", ScriptedResponse(200, "this is not an image", ScriptedResponse::Behaviour::normal,
                                                  {{"Cache-Control", "max-age=3600"}}));
    TemporaryDirectory cache;
    const MapTileModel::Settings settings = settingsFor(server, cache);
    {
      MapTileModel tiles(settings);
      QSignalSpy ready(&tiles, &MapTileModel::tileReady);
      tiles.request({2, 1, 1});
      QVERIFY(tiles.hasPendingWork());
      QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);  // fetched and found not to decode
      QCOMPARE(ready.count(), 0);
      // Failed tiles are not asked for again straight away.
      tiles.request({2, 1, 1});
      QVERIFY(!tiles.hasPendingWork());
      QCOMPARE(server.requestCount("/2/1/1.png"), 1);
    }
    // Had the answer been kept, fresh for an hour, no second request would be made.
    QCOMPARE(fetchWithNewModel(settings, {2, 1, 1}), std::optional<QColor>());
    QCOMPARE(server.requestCount("/2/1/1.png"), 2);
  }

  // A tile server that sends an endless body, or announces gigabytes, is cut off at
  // the limit: the tile is missing, said once, and nothing of it is kept.
  void oversizedTilesAreCutOffAndLeftOut_data() {
    QTest::addColumn<int>("behaviour");
    QTest::newRow("endless body") << static_cast<int>(ScriptedResponse::Behaviour::endless);
    QTest::newRow("2 GiB announced") << static_cast<int>(ScriptedResponse::Behaviour::hugeLength);
  }
  void oversizedTilesAreCutOffAndLeftOut() {
    QFETCH(int, behaviour);
    LocalHttpServer server;
    const auto oversized = ScriptedResponse(200, testing::pngTile(green),
                                            static_cast<ScriptedResponse::Behaviour>(behaviour),
                                            {{"Cache-Control", "max-age=3600"}});
    server.respond("/5/1/1.png", oversized);
    server.respond("/5/1/2.png", oversized);
    server.respond("/5/1/3.png", ScriptedResponse(200, testing::pngTile(blue)));
    TemporaryDirectory cache;
    MapTileModel::Settings settings = settingsFor(server, cache);
    settings.maximumTileBytes = 256 * 1024;
    MapTileModel tiles(settings);
    QSignalSpy notices(&tiles, &MapTileModel::notice);
    QSignalSpy ready(&tiles, &MapTileModel::tileReady);
    tiles.request({5, 1, 1});
    tiles.request({5, 1, 2});
    tiles.request({5, 1, 3});
    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);
    QVERIFY(tiles.cachedTile({5, 1, 1}) == nullptr);
    QVERIFY(tiles.cachedTile({5, 1, 2}) == nullptr);
    QCOMPARE(tiles.cachedTile({5, 1, 3})->pixelColor(100, 100), blue);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().first().toString(),
             QStringLiteral("a base-map tile from 127.0.0.1 was larger than 0.25 MiB and is left out"));
    // An answer that came shows the server can be reached.
    QVERIFY(!tiles.serverUnreachable());
    // Had any of it been kept, fresh for an hour, no second request would be made.
    QCOMPARE(fetchWithNewModel(settings, {5, 1, 1}), std::optional<QColor>());
    QCOMPARE(server.requestCount("/5/1/1.png"), 2);
  }

  // Six downloads at most run at once; the rest wait in line and can still be
  // forgotten.
  void atMostSixDownloadsRunAtOnce() {
    LocalHttpServer server;
    TemporaryDirectory cache;
    MapTileModel tiles(settingsFor(server, cache));
    QCOMPARE(tiles.settings().maximumDownloads, 6);
    server.holdAnswers();
    for (int x = 0; x < 10; ++x) {
      server.respond(tilePath({4, x, 0}), ScriptedResponse(200, testing::pngTile(green)));
      tiles.request({4, x, 0});
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.totalRequestCount(), 6, 10000);
    tiles.cancelQueuedDownloads();
    server.releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);
    QCOMPARE(server.totalRequestCount(), 6);
    for (int x = 0; x < 10; ++x) {
      QCOMPARE(tiles.cachedTile({4, x, 0}) != nullptr, x < 6);
    }
  }

  // A server that cannot be reached is found out by the first downloads: the tiles
  // still waiting fail with them instead of each trying the network in turn (with a
  // host that does not resolve, a wait of seconds per tile), so a picture stops
  // waiting once every tile it asked for has failed. Kept tiles still show.
  void anUnreachableServerFailsEveryWaitingTileAtOnce_data() {
    QTest::addColumn<bool>("withKeptTiles");
    QTest::newRow("nothing kept") << false;
    QTest::newRow("every tile kept from an earlier visit") << true;
  }
  void anUnreachableServerFailsEveryWaitingTileAtOnce() {
    QFETCH(bool, withKeptTiles);
    constexpr int tileCount = 12;
    TemporaryDirectory cache;
    auto server = std::make_unique<LocalHttpServer>();
    MapTileModel::Settings settings = settingsFor(*server, cache);
    settings.maximumDownloads = 2;
    if (withKeptTiles) {
      MapTileModel earlier(settings);
      for (int x = 0; x < tileCount; ++x) {
        // Stale at once, so that the later model asks the server before using them.
        server->respond(tilePath({5, x, 3}),
                        ScriptedResponse(200, testing::pngTile(green), ScriptedResponse::Behaviour::normal,
                                         {{"Expires", "Wed, 21 Oct 2015 07:28:00 GMT"}}));
        earlier.request({5, x, 3});
      }
      QTRY_VERIFY_WITH_TIMEOUT(!earlier.hasPendingWork(), 10000);
    }
    server.reset();  // the port now refuses connections: a network that is not there

    MapTileModel tiles(settings);
    auto* network = tiles.findChild<QNetworkAccessManager*>();
    QVERIFY(network);
    int networkAttempts = 0;
    connect(network, &QNetworkAccessManager::finished, this, [&networkAttempts](QNetworkReply* reply) {
      const auto load = reply->request().attribute(QNetworkRequest::CacheLoadControlAttribute);
      networkAttempts += load.toInt() == QNetworkRequest::AlwaysCache ? 0 : 1;
    });
    for (int x = 0; x < tileCount; ++x) {
      tiles.request({5, x, 3});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);
    QVERIFY(tiles.serverUnreachable());
    QVERIFY2(networkAttempts <= settings.maximumDownloads, qPrintable(QString::number(networkAttempts)));
    for (int x = 0; x < tileCount; ++x) {
      QCOMPARE(tiles.cachedTile({5, x, 3}) != nullptr, withKeptTiles);
    }
    // Asked for again while the server is out of reach: no new attempt.
    tiles.request({5, 0, 4});
    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);
    QVERIFY(networkAttempts <= settings.maximumDownloads);
  }

  void serverCacheFoldersAreNamedAfterTheServer_data() {
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("folder");
    QTest::newRow("OpenStreetMap") << QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png")
                                   << QStringLiteral("tile.openstreetmap.org");
    QTest::newRow("host and port") << QStringLiteral("http://127.0.0.1:8080/{z}/{x}/{y}.png")
                                   << QStringLiteral("127.0.0.1_8080");
    QTest::newRow("host in capitals") << QStringLiteral("https://Tiles.Example.org/osm/{z}/{x}/{y}.png")
                                      << QStringLiteral("tiles.example.org");
    QTest::newRow("IPv6") << QStringLiteral("http://[::1]:99/{z}/{x}/{y}") << QStringLiteral("__1_99");
  }
  void serverCacheFoldersAreNamedAfterTheServer() {
    QFETCH(QString, urlTemplate);
    QFETCH(QString, folder);
    QCOMPARE(MapTileModel::serverCacheFolderName(urlTemplate), folder);
  }

  // Earlier versions kept "<z>/<x>/<y>.tile" files judged by their date alone; they
  // are cleared away, and nothing else in the folder is touched.
  void formerTileFilesAreRemoved() {
    TemporaryDirectory cache;
    const std::filesystem::path root = cache.path();
    writeFile(root / "12/654/1583.tile", "old");
    writeFile(root / "3/2/5.tile", "old");
    writeFile(root / "0123456789abcdef/3/2/5.tile", "old");
    writeFile(root / "3/notes.txt", "the user's");
    writeFile(root / "tile.example.org/keep.tile", "not ours to judge");
    {
      MapTileModel::Settings settings;
      settings.urlTemplate = QStringLiteral("http://tile.example.org/{z}/{x}/{y}.png");
      settings.cacheDirectory = QString::fromStdString(root.string());
      MapTileModel tiles(settings);
    }  // the model's workers are done when it is gone
    QVERIFY(!std::filesystem::exists(root / "12"));
    QVERIFY(!std::filesystem::exists(root / "0123456789abcdef"));
    QVERIFY(!std::filesystem::exists(root / "3/2"));
    QVERIFY(std::filesystem::exists(root / "3/notes.txt"));
    QVERIFY(std::filesystem::exists(root / "tile.example.org/keep.tile"));
  }

  // The renderer asks only for the tiles of the frame it paints: those of a view the
  // user has left are forgotten before they are fetched.
  void onlyTheTilesInViewAreFetched() {
    LocalHttpServer server;
    TemporaryDirectory cache;
    MapTileModel tiles(settingsFor(server, cache));
    CoverageMapModel model(std::nullopt, std::nullopt, QString());
    const QSize size(1024, 768);
    const auto tilesInView = [&] {
      const MapProjection projection(model.effectiveRegion(), QSizeF(size));
      const int zoom = projection.tileZoom(tiles.settings().maximumZoom, 1.0);
      const QRectF visible = projection.visibleWorldRect();
      std::vector<MapTileId> inView;
      for (int y = static_cast<int>(visible.top() * (1 << zoom)); y <= static_cast<int>(visible.bottom() * (1 << zoom)); ++y) {
        for (int x = static_cast<int>(visible.left() * (1 << zoom)); x <= static_cast<int>(visible.right() * (1 << zoom)); ++x) {
          inView.push_back({zoom, x, y});
        }
      }
      return inView;
    };
    model.camera().setRegion(MapRegion{{47.5, -121.5}, 0.4, 0.4});
    const std::vector<MapTileId> first = tilesInView();
    model.camera().setRegion(MapRegion{{-33.9, 18.4}, 0.4, 0.4});
    const std::vector<MapTileId> second = tilesInView();
    QVERIFY(first.size() > 6);
    for (const MapTileId& tile : second) {
      server.respond(tilePath(tile), ScriptedResponse(200, testing::pngTile(green)));
    }

    server.holdAnswers();
    model.camera().setRegion(MapRegion{{47.5, -121.5}, 0.4, 0.4});
    CoverageMapRenderer::render(size, model, {&tiles, nullptr, false});
    QTRY_COMPARE_WITH_TIMEOUT(server.totalRequestCount(), 6, 10000);
    model.camera().setRegion(MapRegion{{-33.9, 18.4}, 0.4, 0.4});
    CoverageMapRenderer::Frame frame;
    CoverageMapRenderer::render(size, model, {&tiles, nullptr, false}, &frame);
    QVERIFY(!frame.baseTileDrawn);
    server.releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);

    int firstViewRequests = 0;
    for (const MapTileId& tile : first) {
      firstViewRequests += server.requestCount(tilePath(tile));
    }
    QCOMPARE(firstViewRequests, 6);  // those already under way, no more
    for (const MapTileId& tile : second) {
      QCOMPARE(server.requestCount(tilePath(tile)), 1);
    }
  }

  // The credit is drawn with the tiles and only with them, and its box is reported
  // for the window to make it a link.
  void theAttributionComesWithTheFirstTileDrawn() {
    LocalHttpServer server;
    TemporaryDirectory cache;
    MapTileModel tiles(settingsFor(server, cache));
    QVERIFY(tiles.settings().attributionLink.isValid());
    CoverageMapModel model(std::nullopt, std::nullopt, QString());
    model.camera().setRegion(MapRegion{{0.5, 0.5}, 1.0, 1.0});
    const QSize size(512, 512);
    const MapProjection projection(model.effectiveRegion(), QSizeF(size));
    const int zoom = projection.tileZoom(tiles.settings().maximumZoom, 1.0);
    const QPointF centre = projection.centerWorld();
    const MapTileId middle{zoom, static_cast<int>(centre.x() * (1 << zoom)), static_cast<int>(centre.y() * (1 << zoom))};
    server.respond(tilePath(middle), ScriptedResponse(200, testing::pngTile(green)));

    CoverageMapRenderer::Frame frame;
    QImage image = CoverageMapRenderer::render(size, model, {&tiles, nullptr, false}, &frame);
    QVERIFY(!frame.baseTileDrawn);
    QVERIFY(frame.attributionRect.isEmpty());
    QCOMPARE(image.pixelColor(508, 508), CoverageMapRenderer::backgroundColor());

    QTRY_VERIFY_WITH_TIMEOUT(!tiles.hasPendingWork(), 10000);
    image = CoverageMapRenderer::render(size, model, {&tiles, nullptr, false}, &frame);
    QVERIFY(frame.baseTileDrawn);
    QCOMPARE(image.pixelColor(256, 256), green);
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(frame.attributionRect));
    QVERIFY(std::abs(frame.attributionRect.right() - size.width()) < 0.01);
    QVERIFY(std::abs(frame.attributionRect.bottom() - size.height()) < 0.01);
    QVERIFY(image.pixelColor(508, 508) != CoverageMapRenderer::backgroundColor());
  }
};

QTEST_MAIN(MapTileModelTests)
#include "MapTileModelTests.moc"
