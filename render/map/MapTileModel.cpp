#include "render/map/MapTileModel.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>

#ifndef VANTOREL_VERSION
#error "VANTOREL_VERSION must be defined by the build"
#endif
#ifndef VANTOREL_CONTACT_EMAIL
#error "VANTOREL_CONTACT_EMAIL must be defined by the build"
#endif

namespace vantorel {

namespace {
constexpr qint64 retryFailedAfterSeconds = 60;
constexpr int transferTimeoutMilliseconds = 20000;
// Set on a reply cut off for its size: its abort is not the server being out of reach.
constexpr char oversizedProperty[] = "vantorelOversized";
// What a reply holds of a body before it is taken out.
constexpr qint64 bodyChunkBytes = 64 * 1024;

// Errors of a request that got no answer because the server itself is out of reach,
// not because of the one tile: every other tile would fail the same way.
bool meansServerUnreachable(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return true;
    default:
      return false;
  }
}

QImage decodeTile(const QByteArray& bytes) {
  QImage image;
  if (!image.loadFromData(bytes)) {
    return {};
  }
  // Opaque tiles (the usual case) stay opaque, so painting them is a plain copy.
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Earlier versions kept tiles as "<zoom>/<x>/<y>.tile" right in the cache folder, or
// under a 16-digit hash of another server's template, and judged them fresh by the
// file's date alone. Those files carry none of the server's validators, so they
// cannot be revalidated and are not worth carrying over: they are removed (only
// those files, and the folders they leave empty).
void removeFormerTileFiles(const QString& cacheDirectory) {
  static const QRegularExpression formerFolder(QStringLiteral("^([0-9]{1,2}|[0-9a-f]{16})$"));
  const QDir root(cacheDirectory);
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!formerFolder.match(name).hasMatch()) {
      continue;
    }
    const QString folder = root.filePath(name);
    QDirIterator files(folder, {QStringLiteral("*.tile")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile::remove(files.next());
    }
    // Deepest first, so each folder is empty by the time it comes up; rmdir leaves
    // any folder that still holds something.
    QStringList folders;
    QDirIterator subfolders(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (subfolders.hasNext()) {
      folders.append(subfolders.next());
    }
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString& path : std::as_const(folders)) {
      root.rmdir(path);
    }
    root.rmdir(folder);
  }
}
}  // namespace

MapTileModel::MapTileModel(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), network_(new QNetworkAccessManager(this)) {
  qRegisterMetaType<vantorel::MapTileId>();
  memory_.setMaxCost(settings_.memoryCacheTiles);
  workers_.setMaxThreadCount(2);
  if (const QString folder = serverCacheDirectory(); !folder.isEmpty()) {
    auto* diskCache = new QNetworkDiskCache(network_);
    diskCache->setCacheDirectory(folder);
    diskCache->setMaximumCacheSize(settings_.diskCacheBytes);
    network_->setCache(diskCache);
    workers_.start([root = settings_.cacheDirectory] { removeFormerTileFiles(root); });
  }
}

MapTileModel::~MapTileModel() {
  // Workers report back to this object; none may outlive it.
  workers_.clear();
  workers_.waitForDone();
}

QString MapTileModel::defaultUrlTemplate() { return QStringLiteral(VANTOREL_MAP_TILE_URL); }

QString MapTileModel::defaultCacheDirectory() {
  // On Linux this is $XDG_CACHE_HOME or ~/.cache, beside the elevation cache.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) {
    base = QDir::homePath() + QStringLiteral("/.cache");
  }
  return base + QStringLiteral("/Vantorel/MapTiles");
}

QByteArray MapTileModel::defaultUserAgent() {
  const QByteArray product = QByteArrayLiteral("Vantorel/" VANTOREL_VERSION);
  const QByteArray contact = QByteArrayLiteral(VANTOREL_CONTACT_EMAIL);
  return contact.isEmpty() ? product : product + " (" + contact + ")";
}

QString MapTileModel::serverCacheFolderName(const QString& urlTemplate) {
  const QUrl url(urlTemplate);
  QString name = url.host();
  if (url.port() >= 0) {
    name += QStringLiteral("_%1").arg(url.port());
  }
  // A file name on every system, and never "." or "..".
  for (QChar& c : name) {
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')) {
      c = QLatin1Char('_');
    }
  }
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
    name.prepend(QLatin1Char('_'));
  }
  return name;
}

QString MapTileModel::tileUrl(const MapTileId& tile) const {
  QString url = settings_.urlTemplate;
  url.replace(QStringLiteral("{z}"), QString::number(tile.zoom));
  url.replace(QStringLiteral("{x}"), QString::number(tile.x));
  url.replace(QStringLiteral("{y}"), QString::number(tile.y));
  return url;
}

QString MapTileModel::serverCacheDirectory() const {
  if (settings_.cacheDirectory.isEmpty() || !isEnabled()) {
    return {};
  }
  return settings_.cacheDirectory + QLatin1Char('/') + serverCacheFolderName(settings_.urlTemplate);
}

const QImage* MapTileModel::cachedTile(const MapTileId& tile) const { return memory_.object(tile.key()); }

void MapTileModel::request(const MapTileId& tile) {
  const std::uint64_t key = tile.key();
  if (!isEnabled() || !requesting_ || memory_.contains(key) || inFlight_.contains(key)) {
    return;
  }
  if (const auto failed = failedAt_.constFind(key); failed != failedAt_.constEnd()) {
    if (failed->secsTo(QDateTime::currentDateTimeUtc()) < retryFailedAfterSeconds) {
      return;
    }
    failedAt_.erase(failed);
  }
  const int tilesPerSide = 1 << tile.zoom;
  if (tile.zoom < 0 || tile.zoom > settings_.maximumZoom || tile.x < 0 || tile.y < 0 || tile.x >= tilesPerSide ||
      tile.y >= tilesPerSide) {
    return;
  }
  inFlight_.insert(key);
  enqueueDownload(tile);
}

void MapTileModel::cancelQueuedDownloads() {
  for (const MapTileId& tile : std::as_const(downloadQueue_)) {
    inFlight_.remove(tile.key());
  }
  downloadQueue_.clear();
}

void MapTileModel::stopRequesting() {
  requesting_ = false;
  cancelQueuedDownloads();
}

void MapTileModel::enqueueDownload(const MapTileId& tile) {
  downloadQueue_.append(tile);
  while (downloadQueue_.size() > settings_.maximumQueuedDownloads) {
    inFlight_.remove(downloadQueue_.takeFirst().key());
  }
  startQueuedDownloads();
}

bool MapTileModel::serverUnreachable() const {
  return !unreachableSince_.isNull() &&
         unreachableSince_.secsTo(QDateTime::currentDateTimeUtc()) < retryFailedAfterSeconds;
}

void MapTileModel::startQueuedDownloads() {
  if (serverUnreachable()) {
    // Each tile would wait for its own lookup of a host that does not resolve (five
    // seconds or more each, six at a time): they fail together instead.
    const QList<MapTileId> waiting = std::exchange(downloadQueue_, {});
    for (const MapTileId& tile : waiting) {
      fallBackOnTheCache(tile);
    }
    return;
  }
  while (downloadsRunning_ < settings_.maximumDownloads && !downloadQueue_.isEmpty()) {
    // Newest first: the tiles the view wants now.
    ++downloadsRunning_;
    get(downloadQueue_.takeLast(), QNetworkRequest::PreferNetwork);
  }
}

// PreferNetwork is HTTP's own rule: a fresh cached copy is used without a request, a
// stale one is revalidated (If-None-Match, If-Modified-Since) and kept on a 304.
// AlwaysCache reads the cache alone, however old the copy, but never one the server
// said must not be used unvalidated (no-cache).
void MapTileModel::get(const MapTileId& tile, QNetworkRequest::CacheLoadControl cacheUse) {
  QNetworkRequest request{QUrl(tileUrl(tile))};
  request.setHeader(QNetworkRequest::UserAgentHeader, settings_.userAgent);
  request.setTransferTimeout(transferTimeoutMilliseconds);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheUse);
  QNetworkReply* reply = network_->get(request);
  const bool countsAsDownload = cacheUse != QNetworkRequest::AlwaysCache;
  // The body is taken out of the reply as it comes and counted, so that a server
  // that sends without end (or announces gigabytes) is cut off at the limit. The
  // reply's own buffer is kept small: Qt then reads the socket only as fast as the
  // body is taken, and one endless answer cannot keep its network thread from the
  // other downloads.
  reply->setReadBufferSize(bodyChunkBytes);
  auto body = std::make_shared<QByteArray>();
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > settings_.maximumTileBytes) {
      cutOff(reply);
    }
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply, body] {
    if (reply->property(oversizedProperty).toBool()) {
      return;
    }
    body->append(reply->readAll());
    if (body->size() > settings_.maximumTileBytes) {
      body->clear();
      cutOff(reply);
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, tile, countsAsDownload, body] {
    if (!reply->property(oversizedProperty).toBool()) {
      body->append(reply->readAll());
    }
    onReplyFinished(reply, tile, countsAsDownload, std::move(*body));
  });
}

void MapTileModel::cutOff(QNetworkReply* reply) {
  if (!reply->property(oversizedProperty).toBool()) {
    reply->setProperty(oversizedProperty, true);
    reply->abort();  // finished() follows at once
  }
}

void MapTileModel::onReplyFinished(QNetworkReply* reply, const MapTileId& tile, bool countsAsDownload,
                                   QByteArray body) {
  reply->deleteLater();
  if (countsAsDownload) {
    --downloadsRunning_;
  }
  if (reply->property(oversizedProperty).toBool() || body.size() > settings_.maximumTileBytes) {
    // The server answered, so it can be reached; the tile is the fault.
    if (countsAsDownload) {
      unreachableSince_ = QDateTime();
    }
    refuseOversizedTile(tile);
    startQueuedDownloads();
    return;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (countsAsDownload) {
    // Any answer from the server, even an error status, shows it can be reached.
    if (status.isValid()) {
      unreachableSince_ = QDateTime();
    } else if (meansServerUnreachable(reply->error())) {
      unreachableSince_ = QDateTime::currentDateTimeUtc();
    }
  }
  if (reply->error() == QNetworkReply::NoError && status.toInt() == 200) {
    workers_.start([this, tile, bytes = std::move(body)] {
      QImage image = decodeTile(bytes);
      QMetaObject::invokeMethod(
          this, [this, tile, image = std::move(image)]() mutable { onDecoded(tile, std::move(image)); },
          Qt::QueuedConnection);
    });
  } else if (countsAsDownload && !status.isValid()) {
    fallBackOnTheCache(tile);
  } else {
    markFailed(tile);
  }
  startQueuedDownloads();
}

void MapTileModel::fallBackOnTheCache(const MapTileId& tile) {
  if (network_->cache()) {
    // No answer at all (offline, the server down or too slow): HTTP lets a client
    // that cannot reach the server show what it kept, however old.
    get(tile, QNetworkRequest::AlwaysCache);
  } else {
    markFailed(tile);
  }
}

void MapTileModel::onDecoded(const MapTileId& tile, QImage image) {
  if (image.isNull()) {
    // A broken answer must not be served again from the cache.
    if (QAbstractNetworkCache* cache = network_->cache()) {
      cache->remove(QUrl(tileUrl(tile)));
    }
    markFailed(tile);
    return;
  }
  inFlight_.remove(tile.key());
  memory_.insert(tile.key(), new QImage(std::move(image)));
  emit tileReady(tile);
}

void MapTileModel::refuseOversizedTile(const MapTileId& tile) {
  // Nothing of it may be served again from the cache.
  if (QAbstractNetworkCache* cache = network_->cache()) {
    cache->remove(QUrl(tileUrl(tile)));
  }
  markFailed(tile);
  if (!oversizedTileNoticed_) {
    oversizedTileNoticed_ = true;
    const QString megabytes = QString::number(static_cast<double>(settings_.maximumTileBytes) / (1024.0 * 1024.0));
    emit notice(QStringLiteral("a base-map tile from %1 was larger than %2 MiB and is left out")
                    .arg(QUrl(settings_.urlTemplate).host(), megabytes));
  }
}

void MapTileModel::markFailed(const MapTileId& tile) {
  inFlight_.remove(tile.key());
  failedAt_.insert(tile.key(), QDateTime::currentDateTimeUtc());
}

}  // namespace vantorel
