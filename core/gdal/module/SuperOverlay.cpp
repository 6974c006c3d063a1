#include "core/gdal/module/SuperOverlay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_group.h>

// What the driver does, step for step (GDAL 3.6, FORMAT=PNG on a 4-band Byte source
// in geographic coordinates, no ALTITUDE or FIX_ANTIMERIDIAN):
// - The longer side is halved until it is at most 400 pixels, one zoom level each
//   time; the tile is what is left, the other side in proportion, rounded down.
// - Zoom levels from the finest to the coarsest; in each, columns from the west,
//   in each column tiles from the south: the entry "zoom/ix/iy.png" and beside it
//   its KML "zoom/ix/iy.kml", after the folders "zoom" and "zoom/ix" are made. A
//   level has as many whole tiles (of the finest tile times 2^(levels − zoom)
//   source pixels) as fit, at least one; the rest of the source is left out.
// - A tile's rows are read one at a time, band after band: the source rows of one
//   tile row ((2^(levels − zoom)) of them) into one row of the tile's width, GDAL's
//   nearest-neighbour decimation. The tile, a 4-band MEM dataset, goes to the PNG
//   driver. Here the same reads run in the same order on one thread (the source is
//   one dataset, which GDAL reads on one thread at a time); the encoding, which
//   depends on nothing but the tile, runs on every core; the archive is written in
//   the driver's order on one thread, doc.kml while the tiles are encoded.
// - The KML documents are the driver's to the character: numbers as C's "%f" (six
//   decimals; to_chars writes the same digits), the name and description escaped
//   by the same GDAL function, a tile's extent computed in the same order of
//   operations, children linked as the driver links them (those made one level
//   down within the tile) and a tile kept visible at every size unless it has
//   grandchildren.

namespace vantorel::gdalfiles {

namespace {

constexpr int bandCount = 4;
constexpr double largestTileSide = 400.0;

// C's "%f": six decimals, correctly rounded, never the locale's decimal comma.
std::string fixed6(double value) {
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
  return std::string(buffer.data(), result.ptr);
}

std::string escapedXml(const std::string& text) {
  char* escaped = CPLEscapeString(text.c_str(), -1, CPLES_XML);
  std::string result = escaped;
  CPLFree(escaped);
  return result;
}

struct Pyramid {
  int xsize = 0;
  int ysize = 0;
  int maxZoom = 0;
  int tileXSize = 0;
  int tileYSize = 0;
  std::array<double, 6> transform{};
};

Pyramid pyramidOf(GDALDataset& source, std::string_view format, const GdalErrorCapture& errors) {
  Pyramid p;
  p.xsize = source.GetRasterXSize();
  p.ysize = source.GetRasterYSize();
  if (source.GetGeoTransform(p.transform.data()) != CE_None) errors.fail(format, "the raster has no georeference");
  if (p.xsize >= p.ysize) {
    double side = p.xsize;
    while (side > largestTileSide) {
      side = side / 2;
      ++p.maxZoom;
    }
    p.tileXSize = static_cast<int>(side);
    p.tileYSize = static_cast<int>(side * p.ysize / p.xsize);
  } else {
    double side = p.ysize;
    while (side > largestTileSide) {
      side = side / 2;
      ++p.maxZoom;
    }
    p.tileYSize = static_cast<int>(side);
    p.tileXSize = static_cast<int>(side * p.xsize / p.ysize);
  }
  if (p.tileXSize < 1 || p.tileYSize < 1) errors.fail(format, "the raster is too narrow for tiles");
  return p;
}

using TileKey = std::pair<int, int>;
// A child tile and whether it has children of its own.
using Child = std::pair<TileKey, bool>;

struct Tile {
  int zoom = 0;
  int ix = 0;
  int iy = 0;
  // The source window and the tile's size in pixels.
  int rx = 0;
  int ry = 0;
  int rxsize = 0;
  int rysize = 0;
  int dxsize = 0;
  int dysize = 0;
  bool firstOfLevel = false;
  bool firstOfColumn = false;
  std::vector<Child> children;
};

// Every tile in the driver's order, with the children it links to.
std::vector<Tile> tilesOf(const Pyramid& p) {
  std::vector<Tile> tiles;
  std::map<TileKey, std::vector<Child>> childTiles;
  for (int zoom = p.maxZoom; zoom >= 0; --zoom) {
    const int rmaxxsize = p.tileXSize * (1 << (p.maxZoom - zoom));
    const int rmaxysize = p.tileYSize * (1 << (p.maxZoom - zoom));
    const int xloop = std::max(1, p.xsize / rmaxxsize);
    const int yloop = std::max(1, p.ysize / rmaxysize);
    std::map<TileKey, std::vector<Child>> currentTiles;
    for (int ix = 0; ix < xloop; ++ix) {
      for (int iy = 0; iy < yloop; ++iy) {
        Tile tile;
        tile.zoom = zoom;
        tile.ix = ix;
        tile.iy = iy;
        tile.rxsize = rmaxxsize;
        tile.rx = ix * rmaxxsize;
        tile.dxsize = tile.rxsize / rmaxxsize * p.tileXSize;
        tile.rysize = rmaxysize;
        tile.ry = p.ysize - iy * rmaxysize - tile.rysize;
        tile.dysize = tile.rysize / rmaxysize * p.tileYSize;
        tile.firstOfLevel = ix == 0 && iy == 0;
        tile.firstOfColumn = iy == 0;
        const auto found = childTiles.find({ix, iy});
        if (found != childTiles.end()) tile.children = found->second;
        currentTiles[{ix / 2, iy / 2}].push_back({{ix, iy}, !tile.children.empty()});
        tiles.push_back(std::move(tile));
      }
    }
    childTiles = std::move(currentTiles);
  }
  return tiles;
}

std::string rootKml(const Pyramid& p, const std::string& name, const std::string& descriptionHtml) {
  const std::array<double, 6>& t = p.transform;
  const double north = t[3];
  const double south = t[3] + t[5] * p.ysize;
  const double east = t[0] + t[1] * p.xsize;
  const double west = t[0];
  std::string kml;
  kml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  kml += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
  kml += "\t<Document>\n";
  kml += "\t\t<name>" + escapedXml(name) + "</name>\n";
  kml += "\t\t<description>" + escapedXml(descriptionHtml) + "</description>\n";
  kml += "\t\t<styleUrl>#hideChildrenStyle</styleUrl>\n";
  kml += "\t\t<Style id=\"hideChildrenStyle\">\n";
  kml += "\t\t\t<ListStyle id=\"hideChildren\">\n";
  kml += "\t\t\t\t<listItemType>checkHideChildren</listItemType>\n";
  kml += "\t\t\t</ListStyle>\n";
  kml += "\t\t</Style>\n";
  kml += "\t\t<NetworkLink>\n";
  kml += "\t\t\t<open>1</open>\n";
  kml += "\t\t\t<Region>\n";
  kml += "\t\t\t\t<LatLonAltBox>\n";
  kml += "\t\t\t\t\t<north>" + fixed6(north) + "</north>\n";
  kml += "\t\t\t\t\t<south>" + fixed6(south) + "</south>\n";
  kml += "\t\t\t\t\t<east>" + fixed6(east) + "</east>\n";
  kml += "\t\t\t\t\t<west>" + fixed6(west) + "</west>\n";
  kml += "\t\t\t\t</LatLonAltBox>\n";
  kml += "\t\t\t\t<Lod>\n";
  kml += "\t\t\t\t\t<minLodPixels>" + std::to_string(p.tileXSize / 2) + "</minLodPixels>\n";
  kml += "\t\t\t\t\t<maxLodPixels>-1</maxLodPixels>\n";
  kml += "\t\t\t\t</Lod>\n";
  kml += "\t\t\t</Region>\n";
  kml += "\t\t\t<Link>\n";
  kml += "\t\t\t\t<href>0/0/0.kml</href>\n";
  kml += "\t\t\t\t<viewRefreshMode>onRegion</viewRefreshMode>\n";
  kml += "\t\t\t</Link>\n";
  kml += "\t\t</NetworkLink>\n";
  kml += "\t</Document>\n";
  kml += "</kml>\n";
  return kml;
}

std::string boxLines(const char* tabs, double north, double south, double east, double west) {
  const std::string indent = tabs;
  return indent + "<north>" + fixed6(north) + "</north>\n" + indent + "<south>" + fixed6(south) + "</south>\n" +
         indent + "<east>" + fixed6(east) + "</east>\n" + indent + "<west>" + fixed6(west) + "</west>\n";
}

std::string tileKml(const Pyramid& p, const Tile& tile) {
  const double south = p.transform[3] + p.transform[5] * p.ysize;
  const double west = p.transform[0];
  double zoomXPixel = p.transform[1] * std::pow(2.0, p.maxZoom - tile.zoom);
  double zoomYPixel = std::fabs(p.transform[5]) * std::pow(2.0, p.maxZoom - tile.zoom);
  if (zoomXPixel == 0) zoomXPixel = 1;
  if (zoomYPixel == 0) zoomYPixel = 1;
  const int ix = tile.ix;
  const int iy = tile.iy;
  const int dxsize = tile.dxsize;
  const int dysize = tile.dysize;
  // The driver's order of operations, to the last bit of each corner.
  const double tnorth = south + zoomYPixel * ((iy + 1) * dysize);
  const double tsouth = south + zoomYPixel * (iy * dysize);
  const double teast = west + zoomXPixel * ((ix + 1) * dxsize);
  const double twest = west + zoomXPixel * ix * dxsize;

  const int minLodPixels = tile.zoom == 0 ? 1 : 128;
  int maxLodPixels = -1;
  if (tile.zoom < p.maxZoom) {
    const bool grandchildren =
        std::any_of(tile.children.begin(), tile.children.end(), [](const Child& child) { return child.second; });
    maxLodPixels = grandchildren ? 2048 : -1;
  }
  const std::string name = std::to_string(tile.zoom) + "/" + std::to_string(ix) + "/" + std::to_string(iy);

  std::string kml;
  kml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  kml += "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n";
  kml += "\t<Document>\n";
  kml += "\t\t<name>" + name + ".kml</name>\n";
  kml += "\t\t<styleUrl>#hideChildrenStyle</styleUrl>\n";
  kml += "\t\t<Style id=\"hideChildrenStyle\">\n";
  kml += "\t\t\t<ListStyle id=\"hideChildren\">\n";
  kml += "\t\t\t\t<listItemType>checkHideChildren</listItemType>\n";
  kml += "\t\t\t</ListStyle>\n";
  kml += "\t\t</Style>\n";
  kml += "\t\t<Region>\n";
  kml += "\t\t\t<LatLonAltBox>\n";
  kml += boxLines("\t\t\t\t", tnorth, tsouth, teast, twest);
  kml += "\t\t\t</LatLonAltBox>\n";
  kml += "\t\t\t<Lod>\n";
  kml += "\t\t\t\t<minLodPixels>" + std::to_string(minLodPixels) + "</minLodPixels>\n";
  kml += "\t\t\t\t<maxLodPixels>" + std::to_string(maxLodPixels) + "</maxLodPixels>\n";
  kml += "\t\t\t</Lod>\n";
  kml += "\t\t</Region>\n";
  kml += "\t\t<GroundOverlay>\n";
  kml += "\t\t\t<drawOrder>" + std::to_string(tile.zoom) + "</drawOrder>\n";
  kml += "\t\t\t<Icon>\n";
  kml += "\t\t\t\t<href>" + std::to_string(iy) + ".png</href>\n";
  kml += "\t\t\t</Icon>\n";
  kml += "\t\t\t<LatLonBox>\n";
  kml += boxLines("\t\t\t\t", tnorth, tsouth, teast, twest);
  kml += "\t\t\t</LatLonBox>\n";
  kml += "\t\t</GroundOverlay>\n";
  for (const Child& child : tile.children) {
    const auto [cx, cy] = child.first;
    const double cnorth = south + zoomYPixel / 2 * ((cy + 1) * dysize);
    const double csouth = south + zoomYPixel / 2 * (cy * dysize);
    const double ceast = west + zoomXPixel / 2 * ((cx + 1) * dxsize);
    const double cwest = west + zoomXPixel / 2 * cx * dxsize;
    const std::string childName =
        std::to_string(tile.zoom + 1) + "/" + std::to_string(cx) + "/" + std::to_string(cy);
    kml += "\t\t<NetworkLink>\n";
    kml += "\t\t\t<name>" + childName + ".png</name>\n";
    kml += "\t\t\t<Region>\n";
    kml += "\t\t\t\t<Lod>\n";
    kml += "\t\t\t\t\t<minLodPixels>128</minLodPixels>\n";
    kml += "\t\t\t\t\t<maxLodPixels>-1</maxLodPixels>\n";
    kml += "\t\t\t\t</Lod>\n";
    kml += "\t\t\t\t<LatLonAltBox>\n";
    kml += boxLines("\t\t\t\t\t", cnorth, csouth, ceast, cwest);
    kml += "\t\t\t\t</LatLonAltBox>\n";
    kml += "\t\t\t</Region>\n";
    kml += "\t\t\t<Link>\n";
    kml += "\t\t\t\t<href>../../" + childName + ".kml</href>\n";
    kml += "\t\t\t\t<viewRefreshMode>onRegion</viewRefreshMode>\n";
    kml += "\t\t\t\t<viewFormat/>\n";
    kml += "\t\t\t</Link>\n";
    kml += "\t\t</NetworkLink>\n";
  }
  kml += "\t</Document>\n";
  kml += "</kml>\n";
  return kml;
}

// One tile on its way through the pipeline: its pixels (band after band), then its PNG.
struct TileWork {
  const Tile* tile = nullptr;
  std::size_t index = 0;
  std::vector<GByte> pixels;
  std::vector<GByte> png;
};

void readTile(GDALDataset& source, TileWork& work, std::string_view format) {
  // The pipeline's stages run on any of its threads, and GDAL keeps its error
  // handlers per thread: each stage has its own.
  const GdalErrorCapture errors;
  const Tile& tile = *work.tile;
  const int rowOffset = tile.rysize / tile.dysize;
  // rysize is dysize times a power of two, so this is the tile's height.
  const int rows = std::min(tile.rysize / rowOffset, tile.dysize);
  const auto bandBytes = static_cast<std::size_t>(tile.dxsize) * static_cast<std::size_t>(tile.dysize);
  work.pixels.assign(bandBytes * bandCount, 0);
  for (int row = 0; row < rows; ++row) {
    for (int band = 1; band <= bandCount; ++band) {
      GByte* line = work.pixels.data() + static_cast<std::size_t>(band - 1) * bandBytes +
                    static_cast<std::size_t>(row) * static_cast<std::size_t>(tile.dxsize);
      if (source.GetRasterBand(band)->RasterIO(GF_Read, tile.rx, tile.ry + row * rowOffset, tile.rxsize, rowOffset,
                                               line, tile.dxsize, 1, GDT_Byte, 0, 0, nullptr) == CE_Failure) {
        errors.fail(format, "a tile could not be read");
      }
    }
  }
}

void encodeTile(TileWork& work, const MemoryFolder& folder, std::string_view format) {
  const GdalErrorCapture errors;
  const CPLConfigOptionSetter openAfterCopy("GDAL_OPEN_AFTER_COPY", "NO", false);
  const Tile& tile = *work.tile;
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
  if (memory == nullptr || png == nullptr) errors.fail(format, "GDAL has no MEM or PNG driver");
  const DatasetPtr pixels(memory->Create("", tile.dxsize, tile.dysize, bandCount, GDT_Byte, nullptr));
  if (!pixels) errors.fail(format, "GDAL could not create a tile");
  std::array<int, bandCount> bandMap{1, 2, 3, 4};
  if (pixels->RasterIO(GF_Write, 0, 0, tile.dxsize, tile.dysize, work.pixels.data(), tile.dxsize, tile.dysize,
                       GDT_Byte, bandCount, bandMap.data(), 1, tile.dxsize,
                       static_cast<GSpacing>(tile.dxsize) * tile.dysize, nullptr) != CE_None) {
    errors.fail(format, "GDAL could not fill a tile");
  }
  const std::string file = folder.file("tile-" + std::to_string(work.index) + ".png");
  // As the driver asks: nothing deleted before, nothing opened after.
  const char* const options[] = {"@QUIET_DELETE_ON_CREATE_COPY=NO", nullptr};
  DatasetPtr(png->CreateCopy(file.c_str(), pixels.get(), FALSE, const_cast<char**>(options), nullptr, nullptr));
  if (errors.failed()) errors.fail(format, "GDAL could not encode a tile");
  vsi_l_offset length = 0;
  GByte* bytes = VSIGetMemFileBuffer(file.c_str(), &length, TRUE);
  if (bytes == nullptr) errors.fail(format, "GDAL encoded no tile");
  work.png.assign(bytes, bytes + length);
  CPLFree(bytes);
  work.pixels = {};
}

void put(const std::string& file, const void* bytes, std::size_t size, std::string_view format,
         const GdalErrorCapture& errors) {
  VSILFILE* handle = VSIFOpenL(file.c_str(), "wb");
  if (handle == nullptr) errors.fail(format, "the archive could not be written");
  const bool written = VSIFWriteL(bytes, 1, size, handle) == size;
  if (VSIFCloseL(handle) != 0 || !written) errors.fail(format, "the archive could not be written");
}

}  // namespace

void writeSuperOverlay(const std::string& archive, GDALDataset& colored, const std::string& name,
                       const std::string& descriptionHtml, const std::string& documentKml, std::string_view format,
                       const GdalErrorCapture& errors) {
  if (colored.GetRasterCount() != bandCount) errors.fail(format, "the coloured raster is not RGBA");
  const Pyramid pyramid = pyramidOf(colored, format, errors);
  const std::vector<Tile> tiles = tilesOf(pyramid);
  const MemoryFolder scratch;

  std::string document = rootKml(pyramid, name, descriptionHtml);
  // The driver writes its archive with one handle held open and makes the folders;
  // the archive with lines added is rewritten an entry at a time, folders left out.
  const bool rewritten = !documentKml.empty();
  if (rewritten) document.insert(document.rfind("</Document>"), documentKml);
  const std::string root = "/vsizip/" + archive;
  VSILFILE* held = nullptr;
  if (!rewritten) {
    held = VSIFOpenL(root.c_str(), "wb");
    if (held == nullptr) errors.fail(format, "the archive could not be created");
  }
  struct CloseHeld {
    VSILFILE*& handle;
    ~CloseHeld() {
      if (handle != nullptr) VSIFCloseL(handle);
    }
  } closeHeld{held};
  // doc.kml, the archive's first entry, is compressed while the tiles are encoded:
  // with the farthest reach's lines it can be megabytes of text. The tiles go into
  // the archive after it, in order, once all are encoded.
  tbb::task_group documentTask;
  documentTask.run([&] {
    const GdalErrorCapture taskErrors;
    put(root + "/doc.kml", document.data(), document.size(), format, taskErrors);
  });
  std::vector<std::vector<GByte>> pngs(tiles.size());
  try {
    // A tile's pixels are held from its reading to its encoding: a tile in flight
    // per worker, and two more so that none waits for the reading.
    const auto inFlight = static_cast<std::size_t>(tbb::info::default_concurrency() + 2);
    std::size_t next = 0;
    tbb::parallel_pipeline(
        inFlight,
        tbb::make_filter<void, std::shared_ptr<TileWork>>(
            tbb::filter_mode::serial_in_order,
            [&](tbb::flow_control& control) -> std::shared_ptr<TileWork> {
              if (next == tiles.size()) {
                control.stop();
                return nullptr;
              }
              auto work = std::make_shared<TileWork>();
              work->tile = &tiles[next];
              work->index = next++;
              readTile(colored, *work, format);
              return work;
            }) &
            tbb::make_filter<std::shared_ptr<TileWork>, void>(
                tbb::filter_mode::parallel, [&](const std::shared_ptr<TileWork>& work) {
                  encodeTile(*work, scratch, format);
                  pngs[work->index] = std::move(work->png);
                }));
  } catch (...) {
    // The document's task uses this frame: it ends before the failure leaves it.
    try {
      documentTask.wait();
    } catch (...) {
    }
    throw;
  }
  documentTask.wait();

  for (std::size_t index = 0; index < tiles.size(); ++index) {
    const Tile& tile = tiles[index];
    const std::string level = root + "/" + std::to_string(tile.zoom);
    const std::string column = level + "/" + std::to_string(tile.ix);
    if (!rewritten && tile.firstOfLevel) VSIMkdir(level.c_str(), 0775);
    if (!rewritten && tile.firstOfColumn) VSIMkdir(column.c_str(), 0775);
    const std::string base = column + "/" + std::to_string(tile.iy);
    put(base + ".png", pngs[index].data(), pngs[index].size(), format, errors);
    pngs[index] = {};
    const std::string kml = tileKml(pyramid, tile);
    put(base + ".kml", kml.data(), kml.size(), format, errors);
  }
  if (held != nullptr) {
    const int closed = VSIFCloseL(held);
    held = nullptr;
    if (closed != 0) errors.fail(format, "the archive could not be closed");
  }
  if (errors.failed()) errors.fail(format, "GDAL could not write the archive");
}

}  // namespace vantorel::gdalfiles
