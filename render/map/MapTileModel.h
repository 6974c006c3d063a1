#pragma once

#include <cstdint>

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace vantorel {

// One raster tile of the Web-Mercator pyramid.
struct MapTileId {
  int zoom = 0;
  int x = 0;
  int y = 0;

  std::uint64_t key() const {
    return (static_cast<std::uint64_t>(zoom) << 58) | (static_cast<std::uint64_t>(x) << 29) |
           static_cast<std::uint64_t>(y);
  }
  friend bool operator==(const MapTileId&, const MapTileId&) = default;
};

// The base-map tiles: a memory cache of decoded images over asynchronous downloads
// from a URL template ("{z}", "{x}", "{y}"). The files as served are kept by Qt's own
// HTTP cache (QNetworkDiskCache), so how long a tile stays fresh and how it is
// revalidated (ETag, Last-Modified) is the server's say, as the OpenStreetMap tile
// policy asks. Decoding runs on the model's own worker pool; nothing here blocks the
// caller. A tile that cannot be had is simply absent (the map then shows its plain
// background there).
//
// Thread safety: main thread only; workers report back through queued calls.
class MapTileModel final : public QObject {
  Q_OBJECT

 public:
  struct Settings {
    // Empty: no base map at all (offline use and tests).
    QString urlTemplate = defaultUrlTemplate();
    // The folder that holds one HTTP cache per tile server, each in a folder of its
    // own (serverCacheFolderName()). Empty: nothing is kept on disk.
    QString cacheDirectory = defaultCacheDirectory();
    // The most one server's cache keeps on disk; Qt drops the oldest entries beyond.
    qint64 diskCacheBytes = 256 * 1024 * 1024;
    QByteArray userAgent = defaultUserAgent();
    QString attribution = QStringLiteral("© OpenStreetMap contributors");
    // Where the attribution leads (the tile data's licence and credits).
    QUrl attributionLink = QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"));
    int maximumZoom = 19;
    // Decoded tiles kept in memory.
    int memoryCacheTiles = 384;
    // Downloads running at once (the tile policy's limit); more wait in line, most
    // recent first.
    int maximumDownloads = 6;
    // Downloads waiting in line; beyond this the oldest requests are dropped (a
    // panning view no longer shows them).
    int maximumQueuedDownloads = 256;
    // The largest body a tile may have. A 256-pixel tile is tens of kilobytes, even
    // a photographic one under a megabyte; a server that sends more (an endless
    // body, a length of gigabytes) is cut off there and the tile counts as missing.
    qint64 maximumTileBytes = 4 * 1024 * 1024;
  };

  explicit MapTileModel(Settings settings, QObject* parent = nullptr);
  ~MapTileModel() override;

  // The build's template (CMake cache variable VANTOREL_MAP_TILE_URL).
  static QString defaultUrlTemplate();
  // The per-user cache folder ($XDG_CACHE_HOME, else ~/.cache) + "/Vantorel/MapTiles".
  static QString defaultCacheDirectory();
  // "Vantorel/<version> (<contact address>)": the tile policy asks that a client can
  // be told apart and its maker reached (CMake cache variable VANTOREL_CONTACT_EMAIL).
  static QByteArray defaultUserAgent();
  // The name of a server's cache folder: its host, and its port when the template
  // names one ("tile.openstreetmap.org", "127.0.0.1_8080"). Tiles of different
  // servers never share a cache, so a one-off picture from another server cannot push
  // the window's base map out of its cache.
  static QString serverCacheFolderName(const QString& urlTemplate);

  const Settings& settings() const { return settings_; }
  bool isEnabled() const { return !settings_.urlTemplate.isEmpty(); }
  QString tileUrl(const MapTileId& tile) const;
  // This server's cache folder; empty without a disk cache or a base map.
  QString serverCacheDirectory() const;

  // The decoded tile if it is in memory, else nullptr. Never starts work.
  const QImage* cachedTile(const MapTileId& tile) const;
  // Starts loading a tile that is neither in memory nor on its way; tileReady()
  // follows when it arrives.
  void request(const MapTileId& tile);
  // Forgets requests that have not started yet (the view moved on).
  void cancelQueuedDownloads();
  // Forgets the queued requests and starts nothing more: later request() calls are
  // ignored (a picture's last frame shows what has arrived and fetches nothing).
  void stopRequesting();
  // Whether a requested tile is still waiting, being fetched or decoded (a picture
  // painted without a window waits for this).
  bool hasPendingWork() const { return !inFlight_.isEmpty(); }
  // Whether the last download found the server out of reach (its name did not
  // resolve, nothing listened, no answer came). For a while then, no tile is fetched:
  // those waiting and those asked for fail at once, after a look into the cache, so
  // a picture need not wait out every tile's own lookup of an unreachable host.
  bool serverUnreachable() const;

 signals:
  void tileReady(vantorel::MapTileId tile);
  // Something about the base map its user should hear of, said once in a model's
  // life: a tile larger than maximumTileBytes was left out. A phrase without a
  // capital or a full stop ("a base-map tile from tile.example.org was larger than 4
  // MiB and is left out"), to follow "note: " or to be made a sentence.
  void notice(const QString& text);

 private:
  void enqueueDownload(const MapTileId& tile);
  void startQueuedDownloads();
  void get(const MapTileId& tile, QNetworkRequest::CacheLoadControl cacheUse);
  void onReplyFinished(QNetworkReply* reply, const MapTileId& tile, bool countsAsDownload, QByteArray body);
  void onDecoded(const MapTileId& tile, QImage image);
  // Ends a reply whose body is, or is announced as, over maximumTileBytes.
  void cutOff(QNetworkReply* reply);
  // Forgets a tile that was over the limit and says so, the first time.
  void refuseOversizedTile(const MapTileId& tile);
  void markFailed(const MapTileId& tile);
  // Without the network: the kept copy, if there is a cache, else a failure.
  void fallBackOnTheCache(const MapTileId& tile);

  Settings settings_;
  QCache<std::uint64_t, QImage> memory_;
  QSet<std::uint64_t> inFlight_;
  QHash<std::uint64_t, QDateTime> failedAt_;
  QList<MapTileId> downloadQueue_;
  int downloadsRunning_ = 0;
  bool requesting_ = true;
  bool oversizedTileNoticed_ = false;
  QDateTime unreachableSince_;  // null: the server answered, or was not asked yet
  QNetworkAccessManager* network_ = nullptr;
  QThreadPool workers_;
};

}  // namespace vantorel

Q_DECLARE_METATYPE(vantorel::MapTileId)
