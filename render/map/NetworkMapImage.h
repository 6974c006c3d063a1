#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include "core/network/NetworkMap.h"
#include "core/support/RawValueEnum.h"
#include "render/legend/ColorLegend.h"

namespace vantorel {

// Which layer of a network's map the coverage map shows.
enum class NetworkLayer {
  bestServer,  // each place in the colour of the site that serves it best
  overlap,     // how many sites reach each place
  margin,      // by how much the best server leads the next one
};

template <>
struct EnumCases<NetworkLayer> {
  static constexpr std::array all{NetworkLayer::bestServer, NetworkLayer::overlap, NetworkLayer::margin};
};

// "Best server", "Overlap", "Margin": the map's toggle.
std::string_view displayName(NetworkLayer layer);

// A network's map as the coverage map paints it: its three layers coloured, with
// rows laid out in Web Mercator as the signal map's are (SignalMapImage), so each is
// drawn as one rectangle of the world square. Transparent where no site reaches
// (and, for the margin, where fewer than two do).
//
// Thread safety: a value; make() is pure and runs off the UI thread.
struct NetworkMapImage {
  QImage bestServer;
  QImage overlap;
  QImage margin;
  QRectF worldRect;  // the map's outer edges, in world coordinates

  const QImage& image(NetworkLayer layer) const;

  static NetworkMapImage make(const NetworkMap& map);

  // The colours of the overlap and margin layers, by class: a place one site
  // reaches, two, three, four or more; a margin under 3 dB, under 6, under 10, 10
  // or more (under line of sight, of clearance: under 10 %, 25, 50, 50 or more).
  static QColor overlapColor(int sites);
  static QColor marginColor(double margin, SignalUnit unit);

  // The legend of a layer: the title ("Best server", "Overlap", "Margin over next
  // server (dB)") and a row per site (its row and name, in its colour) or class.
  static QString legendTitle(NetworkLayer layer, SignalUnit unit);
  static std::vector<ColorLegendRow> legendRows(NetworkLayer layer, SignalUnit unit,
                                                std::span<const std::string> siteNames);
};

}  // namespace vantorel
