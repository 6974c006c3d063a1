#pragma once

// The KMZ super-overlay of a coloured raster, with its tiles encoded on every core.
//
// GDAL's KMLSUPEROVERLAY driver (FORMAT=PNG) encodes the PNG tiles of its pyramid
// one after the other on one thread, which on a large map is most of the file's
// time. This writes the archive the driver writes, byte for byte, but encodes the
// tiles side by side: the tiles are cut and read from the source as the driver
// cuts and reads them (the same windows through the same RasterIO calls), each is
// encoded by the same PNG driver, and the archive gets the same entries in the same
// order through the same zip writer, with the same KML documents. The driver stays
// the reference of a differential test (SuperOverlayTest).
//
// Inside the GDAL module only; thread safety: as GdalFiles.h.

#include <string>
#include <string_view>

#include <gdal_priv.h>

#include "core/gdal/module/GdalFiles.h"

namespace vantorel::gdalfiles {

// Writes to `archive` (a .kmz file in GDAL's memory file system, created anew) the
// super-overlay of `colored`, a georeferenced 4-band Byte raster (RGBA) in
// geographic coordinates, as the driver's CreateCopy with FORMAT=PNG, NAME=`name`
// and DESCRIPTION=`descriptionHtml` writes it. When `documentKml` is not empty it
// goes into doc.kml before its closing </Document>, and the archive is then the one
// the driver's archive gives when rewritten entry by entry with that doc.kml first
// and without the folder entries. Throws SignalRasterWriteError naming `format`.
void writeSuperOverlay(const std::string& archive, GDALDataset& colored, const std::string& name,
                       const std::string& descriptionHtml, const std::string& documentKml, std::string_view format,
                       const GdalErrorCapture& errors);

}  // namespace vantorel::gdalfiles
