// Faults a tile download or the tile cache can meet in the field. Whatever happens,
// the lookup ends in an ElevationError (or the tile), the process stays up, and the
// cache folder never holds a partial file.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/elevation/ElevationError.h"
#include "core/elevation/SRTMElevationProvider.h"
#include "platform/http/CurlHttpClient.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/FolderContents.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using testing::LocalHttpServer;
using testing::ScriptedResponse;
using testing::TemporaryDirectory;
using testing::namesIn;

const GeoCoordinate site{34.2, -117.8};
const std::string tilePath = "/N34/N34W118.hgt.gz";
constexpr std::size_t fullTileBytes = std::size_t{3601} * 3601 * 2;

// A gzip file that inflates to two full tiles while its trailer claims 1000 bytes,
// so it overruns the decoder's buffer of one full tile.
std::string gzipBomb() {
  std::vector<std::uint8_t> bomb = testing::gzipCompress(std::vector<std::uint8_t>(2 * fullTileBytes, 0), 1);
  const std::uint32_t claimed = 1000;
  for (int i = 0; i < 4; ++i) bomb[bomb.size() - 4 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
  return testing::asString(bomb);
}

constexpr int smallSide = 1201;  // the smaller SRTM tile
constexpr std::size_t smallTileBytes = std::size_t{smallSide} * smallSide * 2;

std::string smallTile() {
  static const std::string tile = testing::asString(testing::gzipCompress(testing::makeUniformHgtBytes(smallSide, 700)));
  return tile;
}

// A small tile whose DEFLATE stream is intact but whose trailer byte `indexFromEnd`
// (0 to 3: ISIZE, 4 to 7: CRC-32) is changed: a corrupt tile that inflates cleanly.
std::string smallTileWithTrailerByteChanged(std::size_t indexFromEnd) {
  std::string tile = smallTile();
  tile[tile.size() - 1 - indexFromEnd] ^= 0x01;
  return tile;
}

std::string halfOf(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

class ProviderFaults : public ::testing::Test {
 protected:
  TemporaryDirectory cache;
  LocalHttpServer server;

  SRTMElevationProvider provider(SRTMElevationProvider::Settings settings = {}) {
    CurlHttpClient::Options options;
    options.connectTimeout = std::chrono::seconds(5);
    options.idleTimeout = std::chrono::seconds(1);
    settings.tileServerURL = server.baseURL();
    return SRTMElevationProvider(cache.path(), std::make_shared<CurlHttpClient>(options), settings);
  }

  std::vector<std::string> cacheContents() const { return namesIn(cache.path()); }

  static std::optional<ElevationError> failureOf(SRTMElevationProvider& provider) {
    try {
      provider.elevationMeters(site);
    } catch (const ElevationError& error) {
      return error;
    }
    return std::nullopt;
  }
};

struct DownloadFault {
  const char* name;
  ScriptedResponse response;
  ElevationError::Kind kind;
  // The whole description when it matters; empty: any.
  std::string description = {};
  SRTMElevationProvider::Settings settings = {};

  friend void PrintTo(const DownloadFault& fault, std::ostream* out) { *out << fault.name; }
};

// A body that would take 20 s at the trickle's 50 bytes a second.
const std::string trickledBody(1000, 'x');

class DownloadFaults : public ProviderFaults, public ::testing::WithParamInterface<DownloadFault> {};

TEST_P(DownloadFaults, EndInTheirErrorAndLeaveNoCacheFile) {
  server.respond(tilePath, GetParam().response);
  SRTMElevationProvider tiles = provider(GetParam().settings);
  const auto error = failureOf(tiles);
  ASSERT_TRUE(error.has_value()) << "the lookup should fail";
  EXPECT_EQ(error->kind(), GetParam().kind) << error->what();
  if (!GetParam().description.empty()) {
    EXPECT_EQ(error->errorDescription(), GetParam().description);
  }
  EXPECT_TRUE(cacheContents().empty());

  // Nothing of the fault stays behind: the next good answer is served normally.
  server.respond(tilePath, {200, smallTile()});
  EXPECT_EQ(tiles.elevationMeters(site), 700.0);
  EXPECT_EQ(cacheContents(), std::vector<std::string>{"N34W118.hgt"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFaults,
    ::testing::Values(
        // The connection goes away after half of the announced body, which is also
        // a Content-Length that promises more than arrives.
        DownloadFault{"connectionLostMidBody", {200, smallTile(), ScriptedResponse::Behaviour::closeMidBody},
                      ElevationError::Kind::network},
        DownloadFault{"stallAfterHeaders", {200, smallTile(), ScriptedResponse::Behaviour::stallAfterHeaders},
                      ElevationError::Kind::network},
        DownloadFault{"gzipBombPastTheBuffer", {200, gzipBomb()}, ElevationError::Kind::decompressionFailed},
        DownloadFault{"checksumMismatch", {200, smallTileWithTrailerByteChanged(4)},
                      ElevationError::Kind::decompressionFailed},
        DownloadFault{"sizeMismatch", {200, smallTileWithTrailerByteChanged(0)},
                      ElevationError::Kind::decompressionFailed},
        DownloadFault{"truncatedGzip", {200, halfOf(smallTile())}, ElevationError::Kind::decompressionFailed},
        DownloadFault{"emptyBody", {200, ""}, ElevationError::Kind::decompressionFailed},
        // Without a cap the body would fill the memory before its decoding failed.
        DownloadFault{"endlessBody", {200, "", ScriptedResponse::Behaviour::endless}, ElevationError::Kind::network,
                      "Network error fetching elevation tile: N34W118 was larger than 64 MB, which no tile is"},
        DownloadFault{"trickleUnderAShortDeadline", {200, trickledBody, ScriptedResponse::Behaviour::trickle},
                      ElevationError::Kind::network,
                      "Network error fetching elevation tile: N34W118 did not arrive within 1 s",
                      {.downloadTimeout = std::chrono::seconds(1)}},
        DownloadFault{"trickleBelowTheMinimumSpeed", {200, trickledBody, ScriptedResponse::Behaviour::trickle},
                      ElevationError::Kind::network,
                      "Network error fetching elevation tile: N34W118 arrived slower than 1024 bytes per second "
                      "for 1 s",
                      {.slowDownloadWindow = std::chrono::seconds(1)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- grids of other sizes

// A gzip of a uniform square grid of `side` × `side` samples.
std::string gzipGrid(int side) { return testing::asString(testing::gzipCompress(testing::makeUniformHgtBytes(side, 700))); }

// A valid small tile whose trailer claims `isize` bytes.
std::string smallTileClaiming(std::uint32_t isize) {
  std::string tile = smallTile();
  for (int i = 0; i < 4; ++i) tile[tile.size() - 4 + i] = static_cast<char>(isize >> (8 * i));
  return tile;
}

struct GridFault {
  const char* name;
  std::string body;
  ElevationError::Kind kind;
  std::int64_t reportedBytes;  // unexpectedTileSize only
};

class GridFaults : public ProviderFaults, public ::testing::WithParamInterface<GridFault> {};

// Only the two SRTM sizes are tiles, and nothing is inflated past the larger.
TEST_P(GridFaults, AreRefusedWithTheirSizeAndNotCached) {
  const GridFault& c = GetParam();
  server.respond(tilePath, {200, c.body});
  SRTMElevationProvider tiles = provider();
  const auto error = failureOf(tiles);
  ASSERT_TRUE(error.has_value()) << "the lookup should fail";
  EXPECT_EQ(error->kind(), c.kind) << error->what();
  if (c.kind == ElevationError::Kind::unexpectedTileSize) {
    EXPECT_EQ(error->code(), c.reportedBytes);
  }
  EXPECT_TRUE(cacheContents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GridFaults,
    ::testing::Values(
        // Would flatten the whole degree to one height.
        GridFault{"twoByTwo", gzipGrid(2), ElevationError::Kind::unexpectedTileSize, 8},
        GridFault{"squareButNoSRTMSize", gzipGrid(1000), ElevationError::Kind::unexpectedTileSize, 2000000},
        // 4001 × 4001 samples, 32 MB, from a body of a few kilobytes: decoded up to
        // the larger tile's size only.
        GridFault{"giantGrid", gzipGrid(4001), ElevationError::Kind::unexpectedTileSize, 32016002},
        // A trailer that overstates its content is a corrupt file, not a size.
        GridFault{"trailerClaimingFourGigabytes", smallTileClaiming(0xFFFFFFF0u),
                  ElevationError::Kind::decompressionFailed, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderFaults, BothSRTMSizesAreTiles) {
  server.respond(tilePath, {200, gzipGrid(3601)});
  server.respond("/N35/N35W118.hgt.gz", {200, gzipGrid(1201)});
  SRTMElevationProvider tiles = provider();
  EXPECT_EQ(tiles.elevationMeters(site), 700.0);
  EXPECT_EQ(tiles.elevationMeters({35.5, -117.5}), 700.0);
}

// ---------------------------------------------------------------- hostile cache entries

// Feeds a named pipe with zeros, like a device that never ends, up to a bound (so a
// reader that does read it sees an end); stops when destroyed.
class EndlessPipeWriter {
 public:
  explicit EndlessPipeWriter(fs::path pipe) : pipe_(std::move(pipe)), thread_([this] { run(); }) {}
  ~EndlessPipeWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    constexpr std::size_t bound = 64u << 20;
    int descriptor = -1;
    while (!stop_ && descriptor < 0) {
      // Without a reader the opening fails (ENXIO) rather than waiting.
      descriptor = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Once the pipe has been moved aside, the name may hold the downloaded tile.
    struct stat status {};
    if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode))) {
      ::close(descriptor);
      return;
    }
    const std::vector<char> zeros(1 << 16, 0);
    std::size_t written = 0;
    while (!stop_ && descriptor >= 0 && written < bound) {
      const ssize_t count = ::write(descriptor, zeros.data(), zeros.size());
      if (count > 0) {
        written += static_cast<std::size_t>(count);
      } else if (count < 0 && errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        break;  // the reader went away
      }
    }
    if (descriptor >= 0) ::close(descriptor);
  }

  fs::path pipe_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A Unix-domain socket bound under a name, as a server leaves one.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "cannot bind a socket at " << path;
    }
  }
  ~BoundSocket() { ::close(descriptor_); }

 private:
  int descriptor_;
};

struct HostileEntry {
  const char* name;
  // Puts the entry under `entry` (the tile's cache file name); `outside` is a folder
  // beside the cache folder for link targets. Returns whatever must live as long as
  // the test (a pipe's writer, a socket).
  std::function<std::shared_ptr<void>(const fs::path& entry, const fs::path& outside)> make;
  const char* problem;
};

class HostileCacheEntries : public ProviderFaults, public ::testing::WithParamInterface<HostileEntry> {
 protected:
  TemporaryDirectory outside;
};

// Whatever lies under a tile's name, the lookup neither hangs nor fails nor writes
// through it: the entry is moved aside and named once, the tile downloaded and
// cached, and the next provider reads it from the disk.
TEST_P(HostileCacheEntries, AreMovedAsideReportedOnceAndTheTileDownloaded) {
  const HostileEntry& c = GetParam();
  std::signal(SIGPIPE, SIG_IGN);
  server.respond(tilePath, {200, smallTile()});
  const fs::path entry = cache.path() / "N34W118.hgt";
  const std::shared_ptr<void> keepAlive = c.make(entry, outside.path());
  const auto outsideBefore = namesIn(outside.path());

  SRTMElevationProvider tiles = provider();
  auto lookup = std::async(std::launch::async, [&] { return tiles.elevationMeters(site); });
  ASSERT_EQ(lookup.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the lookup hangs";
  EXPECT_EQ(lookup.get(), 700.0);
  EXPECT_EQ(tiles.elevationMeters({34.7, -117.3}), 700.0);
  EXPECT_EQ(server.requestCount(tilePath), 1);

  const std::vector<UnusableCacheFile> reported = tiles.unusableCacheFiles();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].path, entry);
  EXPECT_EQ(reported[0].problem.substr(0, std::string(c.problem).size()), c.problem) << reported[0].problem;
  ASSERT_TRUE(reported[0].movedTo.has_value());
  const std::string asideName = reported[0].movedTo->filename().string();
  EXPECT_TRUE(asideName.starts_with("N34W118.hgt.bad-")) << asideName;
  const std::vector<std::string> names = cacheContents();
  EXPECT_EQ(names, (std::vector<std::string>{"N34W118.hgt", asideName}));
  EXPECT_EQ(fs::symlink_status(entry).type(), fs::file_type::regular);
  EXPECT_EQ(fs::file_size(entry), smallTileBytes);
  // Nothing was written where a link pointed.
  EXPECT_EQ(namesIn(outside.path()), outsideBefore);

  SRTMElevationProvider next = provider();
  EXPECT_EQ(next.elevationMeters(site), 700.0);
  EXPECT_EQ(server.requestCount(tilePath), 1);
  EXPECT_TRUE(next.unusableCacheFiles().empty());
}

void writeBytes(const fs::path& path, std::size_t count) {
  std::ofstream file(path, std::ios::binary);
  const std::vector<char> bytes(count, 1);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::shared_ptr<void> nothingToKeep() { return nullptr; }

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileCacheEntries,
    ::testing::Values(
        HostileEntry{"truncated",
                     [](const fs::path& entry, const fs::path&) {
                       writeBytes(entry, smallTileBytes - 2);
                       return nothingToKeep();
                     },
                     "it holds 2884800 bytes, which is no SRTM tile"},
        HostileEntry{"empty",
                     [](const fs::path& entry, const fs::path&) {
                       writeBytes(entry, 0);
                       return nothingToKeep();
                     },
                     "it is empty"},
        HostileEntry{"twoByTwoGrid",
                     [](const fs::path& entry, const fs::path&) {
                       writeBytes(entry, 8);
                       return nothingToKeep();
                     },
                     "it holds 8 bytes"},
        // Like a link to /etc/passwd: the link is moved, the file it names untouched.
        HostileEntry{"linkToAFileOutside",
                     [](const fs::path& entry, const fs::path& outside) {
                       std::ofstream(outside / "passwd") << "root:x:0:0:root:/root:/bin/bash\n";
                       fs::create_symlink(outside / "passwd", entry);
                       return nothingToKeep();
                     },
                     "it holds 32 bytes"},
        // A download would otherwise create the link's target outside the folder.
        HostileEntry{"linkToNothing",
                     [](const fs::path& entry, const fs::path& outside) {
                       fs::create_symlink(outside / "nowhere.hgt", entry);
                       return nothingToKeep();
                     },
                     "it is a link to nothing"},
        HostileEntry{"folder",
                     [](const fs::path& entry, const fs::path&) {
                       fs::create_directory(entry);
                       return nothingToKeep();
                     },
                     "it is a folder"},
        HostileEntry{"namedPipe",
                     [](const fs::path& entry, const fs::path&) -> std::shared_ptr<void> {
                       ::mkfifo(entry.c_str(), 0600);
                       return std::make_shared<EndlessPipeWriter>(entry);
                     },
                     "it is a named pipe"},
        // Like a link to /dev/zero: it never ends (a pipe fed with zeros here, as no
        // test makes a device node).
        HostileEntry{"linkToAnEndlessDeviceLikeFile",
                     [](const fs::path& entry, const fs::path& outside) -> std::shared_ptr<void> {
                       ::mkfifo((outside / "zero").c_str(), 0600);
                       fs::create_symlink(outside / "zero", entry);
                       return std::make_shared<EndlessPipeWriter>(outside / "zero");
                     },
                     "it is a named pipe"},
        HostileEntry{"socket",
                     [](const fs::path& entry, const fs::path&) -> std::shared_ptr<void> {
                       return std::make_shared<BoundSocket>(entry);
                     },
                     "it is a socket"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderFaults, TemporaryFilesOlderThanADayAreRemovedWhenTheCacheOpens) {
  const auto touch = [&](const std::string& name, std::chrono::hours age) {
    writeBytes(cache.path() / name, 100);
    fs::last_write_time(cache.path() / name, fs::file_time_type::clock::now() - age);
  };
  touch(".N34W118.hgt.partial-4242-0", std::chrono::hours(25));
  touch(".N35W118.hgt.partial-4242-1", std::chrono::hours(23));  // perhaps still being written
  touch("N34W118.hgt.bad-20250101T000000Z", std::chrono::hours(240));
  fs::create_directory(cache.path() / ".N36W118.hgt.partial-1-0");
  fs::last_write_time(cache.path() / ".N36W118.hgt.partial-1-0",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  SRTMElevationProvider tiles = provider();
  EXPECT_EQ(cacheContents(), (std::vector<std::string>{".N35W118.hgt.partial-4242-1", ".N36W118.hgt.partial-1-0",
                                                       "N34W118.hgt.bad-20250101T000000Z"}));
}

}  // namespace
}  // namespace vantorel
