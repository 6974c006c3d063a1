#pragma once

#include <cmath>

#include "core/engine/SignalGrid.h"
#include "core/engine/SiteParameters.h"
#include "core/link/LinkDirection.h"

namespace vantorel {

// A power in dBm: 10 log10(P × 1000) for P in watts; 0 W gives −∞, NaN gives NaN.
double dBmFromWatts(double watts);

// The levels of one path in each direction, from the one path loss the model gives
// it (PropagationModel::pathLoss), as sums in dB:
//   talk-out  = repeater power − feed line + repeater antenna gain toward the point
//               − path loss + station antenna gain, at the station receiver's input;
//   talk-in   = station power + station antenna gain − path loss + repeater antenna
//               gain toward the station − feed line, at the repeater receiver's input;
//   both ways = the weaker of the two.
// One loss serves both directions because every model gives the same loss from
// either end of a path (the heights swapped, the profile reversed). A band's
// threshold is a level at the receiving end whichever way the link runs, so a point
// meets a band both ways exactly when both levels meet it.
//
// A model that scores no level (line of sight: the clearance of the first Fresnel
// zone in %) scores the same in every direction, and the budget passes its figure
// on unchanged.
//
// Evaluated in a fixed order: talk-out is ((power − feed line) + gain − loss) +
// station gain, so with no feed line it is to the last bit the level the models gave
// before the station had a transmitter of its own (x − 0 is x).
//
// Cheap and inline, called for every sample: nothing is checked (the run's refusals
// see to the inputs). NaN in, NaN out. Thread safety: immutable.
class LinkBudget {
 public:
  // The budget of `parameters` (their antenna gain is not read: each call passes the
  // gain toward its own point) for a model scoring in `unit`.
  LinkBudget(const SiteParameters& parameters, SignalUnit unit);

  SignalUnit unit() const { return unit_; }

  // `repeaterGainDbi` is the repeater antenna's gain toward the other end: its peak
  // gain plus the pattern's offset on the path's bearing.
  double talkOut(double pathLoss, double repeaterGainDbi) const {
    if (unit_ != SignalUnit::dBm) return pathLoss;
    return ((repeaterPowerLessFeedLineDbm_ + repeaterGainDbi) - pathLoss) + stationAntennaGainDbi_;
  }
  double talkIn(double pathLoss, double repeaterGainDbi) const {
    if (unit_ != SignalUnit::dBm) return pathLoss;
    return ((stationEirpDbm_ - pathLoss) + repeaterGainDbi) - feedLineLossDb_;
  }
  double bothWays(double pathLoss, double repeaterGainDbi) const {
    const double out = talkOut(pathLoss, repeaterGainDbi);
    const double in = talkIn(pathLoss, repeaterGainDbi);
    // The weaker; a level that is not a number makes the pair none.
    return std::isnan(out) || out <= in ? out : in;
  }
  double level(LinkDirection direction, double pathLoss, double repeaterGainDbi) const {
    switch (direction) {
      case LinkDirection::talkIn:
        return talkIn(pathLoss, repeaterGainDbi);
      case LinkDirection::bothWays:
        return bothWays(pathLoss, repeaterGainDbi);
      case LinkDirection::talkOut:
        break;
    }
    return talkOut(pathLoss, repeaterGainDbi);
  }

 private:
  SignalUnit unit_;
  double repeaterPowerLessFeedLineDbm_;  // 10 log10(P × 1000) − feed line
  double feedLineLossDb_;
  double stationEirpDbm_;                // 10 log10(Ps × 1000) + station antenna gain
  double stationAntennaGainDbi_;
};

}  // namespace vantorel
