#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QThreadPool>

#include "core/engine/CoverageResult.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/network/NetworkResult.h"
#include "render/map/CoverageLayer.h"
#include "render/map/MapCamera.h"
#include "render/map/MapProjection.h"
#include "render/map/NetworkMapImage.h"
#include "render/map/SignalMapImage.h"

namespace vantorel {

// All wedges of one band as one path in world coordinates. The wedges of a band meet
// only along shared edges, so the path is their outline: neighbouring wedges chained
// into one polygon. Filling it looks like filling each wedge, without the faint seams
// anti-aliasing leaves between separately filled neighbours, and without 72 edges
// meeting at the site (which the raster engine's anti-aliasing handles very slowly).
struct SectorLayer {
  QString bandId;
  QColor fill;  // the band's colour, its own alpha as opacity
  QPainterPath worldPath;
};

// A site of the window's network, as the map marks it.
struct NetworkSiteMarker {
  GeoCoordinate location;
  QString name;
  friend bool operator==(const NetworkSiteMarker&, const NetworkSiteMarker&) = default;
};

// A measured signal report as the map shows it: a point coloured by its error
// (ErrorColorRamp), with the text of its tooltip.
struct MapReportPoint {
  GeoCoordinate location;
  double errorDb = 0.0;  // predicted − measured
  QString tooltip;
};

// What the coverage map shows, without any widget: the result, the site and its
// label, the sector layers built from the result, the signal map made from the
// result's scores, which of the two is shown, and the camera with its framing rules.
// The widget, the tests and an offscreen picture share it.
//
// The signal map is made on the model's own worker as soon as a result with a
// SignalGrid arrives, whichever layer is shown, so the toggle shows it at once; until
// it is there the signal layer is empty (hasPendingSignalMap()).
//
// Thread safety: main thread only; the worker reports back through a queued call.
class CoverageMapModel final : public QObject {
  Q_OBJECT

 public:
  // The first inputs move nothing: the camera starts automatic.
  CoverageMapModel(std::optional<CoverageResult> coverageResult, std::optional<GeoCoordinate> siteLocation,
                   QString siteLabel, QObject* parent = nullptr);
  ~CoverageMapModel() override;

  // New inputs, as the owner sees them now. The camera frames a result that has just
  // appeared on its own site; while there is no result it follows a changed, present
  // site with a 0.3° span; otherwise it stays where it is.
  void update(std::optional<CoverageResult> coverageResult, std::optional<GeoCoordinate> siteLocation,
              QString siteLabel);

  const std::optional<CoverageResult>& coverageResult() const { return coverageResult_; }
  const std::optional<GeoCoordinate>& siteLocation() const { return siteLocation_; }
  const QString& siteLabel() const { return siteLabel_; }
  // In drawing order: weakest band first.
  const std::vector<SectorLayer>& sectorLayers() const { return sectorLayers_; }

  // Changes with every update(), so painters can tell whether cached layers still hold.
  std::uint64_t contentGeneration() const { return contentGeneration_; }

  // Which picture of the result the map shows; the wedges at first.
  CoverageLayer layer() const { return layer_; }
  void setLayer(CoverageLayer layer);
  // The signal map of the current result, once made; nullptr before, without a result
  // or a SignalGrid, and when it could not be made.
  const SignalMapImage* signalMap() const { return signalMap_.get(); }
  // Whether the current result's signal map is still being made.
  bool hasPendingSignalMap() const { return signalMapPending_; }
  // Why the current result has no signal map (SignalRasterError's text); empty
  // otherwise.
  const QString& signalMapProblem() const { return signalMapProblem_; }

  // The window's network: every site marked by its name, and the last network run,
  // whose map's layers are made on the model's worker as soon as it arrives.
  void setNetwork(std::vector<NetworkSiteMarker> sites, std::shared_ptr<const NetworkResult> result);
  const std::vector<NetworkSiteMarker>& networkSites() const { return networkSites_; }
  const std::shared_ptr<const NetworkResult>& networkResult() const { return networkResult_; }
  // The network's layer shown instead of the result's; none: the result's layer().
  // A layer is shown only while there is a network result to show it of.
  const std::optional<NetworkLayer>& networkLayer() const { return networkLayer_; }
  void setNetworkLayer(std::optional<NetworkLayer> layer);
  // Whether a network layer is what the map shows now.
  bool showsNetwork() const { return networkLayer_ && networkResult_; }
  // The network's coloured layers, once made; nullptr before and without a result.
  const NetworkMapImage* networkMap() const { return networkMap_.get(); }
  // The measured reports drawn over the coverage, in drawing order; none at first.
  // Setting them moves no camera.
  const std::vector<MapReportPoint>& reportPoints() const { return reportPoints_; }
  void setReportPoints(std::vector<MapReportPoint> points);

  MapCamera& camera() { return camera_; }
  const MapCamera& camera() const { return camera_; }

  // The camera's region, or while automatic the region that frames the marker and the
  // sectors (the whole world when there is nothing to show).
  MapRegion effectiveRegion() const;

  // The region a finished result is framed with: 2.2 analysis radii of latitude,
  // widened in longitude away from the equator.
  static MapRegion regionFramingResult(const CoverageResult& result);
  // The region a network's map is framed with: its edges and a tenth more.
  static MapRegion regionFramingNetwork(const NetworkMap& map);
  // The region a new site without a result is shown with.
  static MapRegion regionAroundSite(const GeoCoordinate& site);

  // Turns a result into the layers the renderer fills (the sectors are built afresh).
  static std::vector<SectorLayer> buildSectorLayers(const CoverageResult& result);

 signals:
  // The inputs, the layers, the chosen layer, the signal map or the reports changed; the camera
  // reports through camera().changed().
  void contentChanged();

 private:
  void startSignalMap();
  void onSignalMapMade(std::uint64_t generation, std::shared_ptr<const SignalMapImage> map, const QString& problem);
  void startNetworkMap();

  std::optional<CoverageResult> coverageResult_;
  std::optional<GeoCoordinate> siteLocation_;
  QString siteLabel_;
  std::vector<SectorLayer> sectorLayers_;
  std::vector<MapReportPoint> reportPoints_;
  std::uint64_t contentGeneration_ = 1;
  CoverageLayer layer_ = CoverageLayer::bands;
  std::shared_ptr<const SignalMapImage> signalMap_;
  QString signalMapProblem_;
  bool signalMapPending_ = false;
  std::uint64_t signalGeneration_ = 0;  // of the map last asked for
  std::vector<NetworkSiteMarker> networkSites_;
  std::shared_ptr<const NetworkResult> networkResult_;
  std::optional<NetworkLayer> networkLayer_;
  std::shared_ptr<const NetworkMapImage> networkMap_;
  std::uint64_t networkGeneration_ = 0;  // of the network map last asked for
  MapCamera camera_;
  QThreadPool signalWorker_;   // last two: waited for before anything above goes
  QThreadPool networkWorker_;
};

}  // namespace vantorel
