#pragma once

#include <optional>
#include <span>

#include <QImage>
#include <QRectF>

#include "core/engine/CoverageBand.h"
#include "core/engine/SignalGrid.h"

namespace vantorel {

// The signal map as the coverage map paints it: the run's scores resampled to the
// north-up raster of the GeoTIFF (SignalResampler), coloured by the bands' ramp
// (SignalColorRamp), with its rows laid out in Web Mercator so that it is drawn as
// one plain rectangle of the world square, as the relief is. The same raster coloured
// by the band each cell lies in (BandRaster, the KMZ's colours) is the band map the
// Bands layer paints under the outline of the bands' farthest reach.
//
// Thread safety: a value; make() is pure and runs off the UI thread.
struct SignalMapImage {
  // Premultiplied ARGB, a whole number of columns per raster column (one, or up to 8
  // for a raster under 512 cells across, whose pixels beyond the radius are then left
  // clear), west to east; rows evenly spaced in Web-Mercator y, north to south, each
  // showing the raster row under its centre. Transparent where the raster has no
  // value and where the score is weaker than the weakest band.
  QImage image;
  // The same cells, each in the colour (and opacity) of the strongest band its score
  // meets; transparent where it meets none.
  QImage bandImage;
  QRectF worldRect;  // the raster's outer edges, in world coordinates
  SignalUnit unit = SignalUnit::dBm;

  // Throws SignalRasterError where no raster can be made (near the poles, across the
  // antimeridian). `cellSizeMeters` as SignalResampler::resample takes it.
  static SignalMapImage make(const SignalGrid& grid, std::span<const CoverageBand> bands,
                             std::optional<double> cellSizeMeters = std::nullopt);
};

}  // namespace vantorel
