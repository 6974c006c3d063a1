#include "core/link/LinkBudget.h"

namespace vantorel {

double dBmFromWatts(double watts) { return 10.0 * std::log10(watts * 1000.0); }

LinkBudget::LinkBudget(const SiteParameters& parameters, SignalUnit unit)
    : unit_(unit),
      repeaterPowerLessFeedLineDbm_(dBmFromWatts(parameters.transmitPowerWatts) - parameters.feedLineLossDb),
      feedLineLossDb_(parameters.feedLineLossDb),
      stationEirpDbm_(dBmFromWatts(parameters.stationTransmitPowerWatts) + parameters.receiverAntennaGainDbi),
      stationAntennaGainDbi_(parameters.receiverAntennaGainDbi) {}

}  // namespace vantorel
