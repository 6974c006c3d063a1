#include "core/engine/itm/detail/ReferenceAttenuation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/engine/itm/detail/TerrainIrregularity.h"

// The numbers in these formulas are the published algorithm's own (Hufford, "The
// Algorithm": the reference attenuation and its special functions): empirical fits
// and rounded coefficients that define
// the model, kept as published so that results agree with the reference values.

namespace vantorel::itm {
namespace {

// Attenuation of one knife edge, in terms of the square of its Fresnel-Kirchhoff
// parameter v.
double knifeEdgeDb(double vSquared) {
  if (vSquared < 5.76) {
    return 6.02 + 9.11 * std::sqrt(vSquared) - 1.27 * vSquared;
  }
  return 12.953 + 4.343 * std::log(vSquared);
}

// Height-gain function F(x, K) of the smooth-earth ("three radii") diffraction, for
// a normalised distance x and normalised surface admittance K.
double heightGainDb(double x, double k) {
  if (x < 200.0) {
    const double w = -std::log(k);
    if (k < 1e-5 || x * w * w * w > 5495.0) {
      double gain = -117.0;
      if (x > 1.0) {
        gain += 17.372 * std::log(x);
      }
      return gain;
    }
    return 2.5e-5 * x * x / k - 8.686 * w - 15.0;
  }
  double gain = 0.05751 * x - 4.343 * std::log(x);
  if (x < 2000.0) {
    const double w = 0.0134 * x * std::exp(-0.005 * x);
    gain = (1.0 - w) * gain + w * (17.372 * std::log(x) - 117.0);
  }
  return gain;
}

// The frequency gain function H0(r, ηs) of troposcatter: tabulated in ηs = 1 … 5 and interpolated linearly between.
double scatterFrequencyGainDb(double r, double eta) {
  static constexpr double a[5] = {25.0, 80.0, 177.0, 395.0, 705.0};
  static constexpr double b[5] = {24.0, 45.0, 68.0, 80.0, 105.0};
  // The row is chosen on the double before any conversion: a path of absurd
  // geometry (a terrain file with heights of 1e60 m) gives an ηs no int can hold.
  int row = 1;
  double fraction = 0.0;
  if (eta >= 5.0) {
    row = 5;
  } else if (eta >= 1.0) {
    row = static_cast<int>(eta);
    fraction = eta - row;
  }
  const double x = (1.0 / r) * (1.0 / r);
  double gain = 4.343 * std::log((a[row - 1] * x + b[row - 1]) * x + 1.0);
  if (fraction != 0.0) {
    gain = (1.0 - fraction) * gain + fraction * 4.343 * std::log((a[row] * x + b[row]) * x + 1.0);
  }
  return gain;
}

// The attenuation function F(θd) of troposcatter, θd in metres times radians.
double scatterDistanceDb(double thetaD) {
  if (thetaD <= 10e3) {
    return 133.4 + 0.332e-3 * thetaD - 4.343 * std::log(thetaD);
  }
  if (thetaD <= 70e3) {
    return 104.6 + 0.212e-3 * thetaD - 1.086 * std::log(thetaD);
  }
  return 71.8 + 0.157e-3 * thetaD + 2.171 * std::log(thetaD);
}

// The quantities the distance-dependent parts share.
struct Geometry {
  const PathParameters& path;
  double smoothEarthHorizonSumMeters;  // dLs
  double horizonSumMeters;             // dL
  double horizonAngleSumRadians;       // θe, not below −dL γe
};

// Diffraction: a weighted mean of double knife-edge and smooth-earth ("three
// radii") attenuation plus the clutter term. What does
// not depend on the distance is worked out once.
class Diffraction {
 public:
  explicit Diffraction(const Geometry& g) : g_(g) {
    const PathParameters& p = g.path;
    const double structural = p.structuralHeightMeters[0] * p.structuralHeightMeters[1];
    const double excess = p.effectiveHeightMeters[0] * p.effectiveHeightMeters[1] - structural;
    // The point-to-point mode adds 10 m² so that very low antennas do not make the
    // weight blow up.
    heightFactor_ = std::sqrt(1.0 + excess / (structural + 10.0));
    horizonFactorMeters_ = g.horizonSumMeters + g.horizonAngleSumRadians / p.effectiveCurvaturePerMeter;

    const double sigmaH =
        roughnessStandardDeviationMeters(irregularityOverStretchMeters(p.deltaHMeters, g.smoothEarthHorizonSumMeters));
    clutterDb_ = std::min(15.0, 2.171 * std::log(1.0 + 4.77e-4 * structural * p.waveNumberPerMeter * sigmaH));

    admittance_ = p.groundAdmittance;
    terminalGainDb_ = 20.0;
    terminalDistance_ = 0.0;
    for (int j = 0; j < 2; ++j) {
      const double radius = 0.5 * p.horizonDistanceMeters[j] * p.horizonDistanceMeters[j] / p.effectiveHeightMeters[j];
      const double scale = std::pow(radius * p.waveNumberPerMeter, 1.0 / 3.0);
      const double k = admittance_ / scale;
      const double x = (1.607 - k) * 151.0 * scale * p.horizonDistanceMeters[j] / radius;
      terminalDistance_ += x;
      terminalGainDb_ += heightGainDb(x, k);
    }
  }

  // `knifeEdgeOnly` is set when the smooth-earth term is undefined at this distance.
  double attenuationDb(double distanceMeters, bool& knifeEdgeOnly) const {
    const PathParameters& p = g_.path;
    const double k = p.waveNumberPerMeter;
    const double theta = g_.horizonAngleSumRadians + distanceMeters * p.effectiveCurvaturePerMeter;
    const double beyondHorizons = distanceMeters - g_.horizonSumMeters;

    const double v = 0.0795775 * k * beyondHorizons * theta * theta;
    const double knifeEdges =
        knifeEdgeDb(v * p.horizonDistanceMeters[0] / (beyondHorizons + p.horizonDistanceMeters[0])) +
        knifeEdgeDb(v * p.horizonDistanceMeters[1] / (beyondHorizons + p.horizonDistanceMeters[1]));

    const double radius = beyondHorizons / theta;
    const double scale = std::pow(radius * k, 1.0 / 3.0);
    const double admittance = admittance_ / scale;
    const double x = (1.607 - admittance) * 151.0 * scale * theta + terminalDistance_;
    if (!(x > 0.0)) {
      // The published algorithm takes the logarithm of a negative number here: its
      // linear fit B(K) = 1.607 − K of the first root has turned negative, which
      // happens to a high antenna close to its horizon over very conductive ground
      // (sea water in vertical polarization). The smooth-earth theory does not
      // describe such a sharp near edge at all; the knife edges do.
      knifeEdgeOnly = true;
      return knifeEdges + clutterDb_;
    }
    const double smoothEarth = 0.05751 * x - 4.343 * std::log(x) - terminalGainDb_;

    const double roughness =
        (heightFactor_ + horizonFactorMeters_ / distanceMeters) *
        std::min(irregularityOverStretchMeters(p.deltaHMeters, distanceMeters) * k, 6283.2);
    const double weight = 25.1 / (25.1 + std::sqrt(roughness));
    return weight * smoothEarth + (1.0 - weight) * knifeEdges + clutterDb_;
  }

 private:
  const Geometry& g_;
  double heightFactor_;
  double horizonFactorMeters_;
  double clutterDb_;
  double admittance_;
  double terminalGainDb_;
  double terminalDistance_;
};

// Line of sight: the two-ray field over a rough, finitely conducting earth, blended
// with the extended diffraction line.
class LineOfSight {
 public:
  LineOfSight(const Geometry& g, double diffractionInterceptDb, double diffractionSlopeDbPerMeter)
      : g_(g), interceptDb_(diffractionInterceptDb), slopeDbPerMeter_(diffractionSlopeDbPerMeter) {
    const PathParameters& p = g.path;
    weight_ = 0.021 / (0.021 + p.waveNumberPerMeter * p.deltaHMeters / std::max(10e3, g.smoothEarthHorizonSumMeters));
  }

  double attenuationDb(double distanceMeters) const {
    const PathParameters& p = g_.path;
    const double k = p.waveNumberPerMeter;
    const double sigmaH =
        roughnessStandardDeviationMeters(irregularityOverStretchMeters(p.deltaHMeters, distanceMeters));

    const double heights = p.effectiveHeightMeters[0] + p.effectiveHeightMeters[1];
    const double sinPsi = heights / std::sqrt(distanceMeters * distanceMeters + heights * heights);
    std::complex<double> reflection = (sinPsi - p.groundImpedance) / (sinPsi + p.groundImpedance) *
                                      std::exp(-std::min(10.0, k * sigmaH * sinPsi));
    const double magnitudeSquared = std::norm(reflection);
    if (magnitudeSquared < 0.25 || magnitudeSquared < sinPsi) {
      reflection *= std::sqrt(sinPsi / magnitudeSquared);
    }

    double phase = 2.0 * k * p.effectiveHeightMeters[0] * p.effectiveHeightMeters[1] / distanceMeters;
    if (phase > std::numbers::pi / 2.0) {
      phase = std::numbers::pi - (std::numbers::pi / 2.0) * (std::numbers::pi / 2.0) / phase;
    }
    const double twoRayDb = -4.343 * std::log(std::norm(std::complex<double>(std::cos(phase), -std::sin(phase)) +
                                                         reflection));
    const double diffractionDb = interceptDb_ + slopeDbPerMeter_ * distanceMeters;
    return (twoRayDb - diffractionDb) * weight_ + diffractionDb;
  }

 private:
  const Geometry& g_;
  double interceptDb_;
  double slopeDbPerMeter_;
  double weight_;
};

// Troposcatter. The published algorithm keeps the last
// frequency gain H0 between calls and holds it once it exceeds 15 dB, so that the
// second of the two calls it makes does not jump; `heldGainDb` is that state, −15
// before the first call. Returns 1001 where scatter is undefined (both terminals too
// low for the angle).
double scatterDb(const Geometry& g, double distanceMeters, double& heldGainDb) {
  const PathParameters& p = g.path;
  double asymmetry = p.horizonDistanceMeters[0] - p.horizonDistanceMeters[1];
  double heightRatio = p.effectiveHeightMeters[1] / p.effectiveHeightMeters[0];
  if (asymmetry < 0.0) {
    asymmetry = -asymmetry;
    heightRatio = 1.0 / heightRatio;
  }
  const double ns = p.surfaceRefractivityNUnits;
  const double refractivityFactor = (5.67e-6 * ns - 2.32e-3) * ns + 0.031;

  double gainDb;
  if (heldGainDb > 15.0) {
    gainDb = heldGainDb;
  } else {
    const double theta = p.horizonAngleRadians[0] + p.horizonAngleRadians[1] +
                         distanceMeters * p.effectiveCurvaturePerMeter;
    const double r1 = 2.0 * p.waveNumberPerMeter * theta * p.effectiveHeightMeters[0];
    const double r2 = 2.0 * p.waveNumberPerMeter * theta * p.effectiveHeightMeters[1];
    if (r1 < 0.2 && r2 < 0.2) {
      return 1001.0;
    }
    double s = (distanceMeters - asymmetry) / (distanceMeters + asymmetry);
    double q = heightRatio / s;
    s = std::max(0.1, s);
    q = std::min(std::max(0.1, q), 10.0);
    const double scatterHeightMeters =
        (distanceMeters - asymmetry) * (distanceMeters + asymmetry) * theta * 0.25 / distanceMeters;
    const double eta = (refractivityFactor * std::exp(-std::pow(std::min(1.7, scatterHeightMeters / 8.0e3), 6.0)) + 1.0) *
                       scatterHeightMeters / 1.7556e3;
    const double etaAtLeastOne = std::max(eta, 1.0);
    gainDb = 0.5 * (scatterFrequencyGainDb(r1, etaAtLeastOne) + scatterFrequencyGainDb(r2, etaAtLeastOne));
    gainDb += std::min(gainDb, (1.38 - std::log(etaAtLeastOne)) * std::log(s) * std::log(q) * 0.49);
    gainDb = std::max(gainDb, 0.0);
    if (eta < 1.0) {
      const double ends = (1.0 + std::numbers::sqrt2 / r1) * (1.0 + std::numbers::sqrt2 / r2);
      gainDb = eta * gainDb +
               (1.0 - eta) * 4.343 * std::log(ends * ends * (r1 + r2) / (r1 + r2 + 2.0 * std::numbers::sqrt2));
    }
    if (gainDb > 15.0 && heldGainDb >= 0.0) {
      gainDb = heldGainDb;
    }
  }
  heldGainDb = gainDb;

  const double theta = g.horizonAngleSumRadians + distanceMeters * p.effectiveCurvaturePerMeter;
  return scatterDistanceDb(theta * distanceMeters) +
         4.343 * std::log(47.7 * p.waveNumberPerMeter * theta * theta * theta * theta) -
         0.1 * (ns - 301.0) * std::exp(-theta * distanceMeters / 40e3) + gainDb;
}

}  // namespace

ReferenceAttenuation referenceAttenuation(const PathParameters& p) {
  ReferenceAttenuation result;
  const double gamma = p.effectiveCurvaturePerMeter;
  const double k = p.waveNumberPerMeter;
  const double d = p.distanceMeters;
  for (int j = 0; j < 2; ++j) {
    result.smoothEarthHorizonMeters[j] = std::sqrt(2.0 * p.effectiveHeightMeters[j] / gamma);
  }
  const double smoothEarthHorizonSum = result.smoothEarthHorizonMeters[0] + result.smoothEarthHorizonMeters[1];
  const double horizonSum = p.horizonDistanceMeters[0] + p.horizonDistanceMeters[1];
  const Geometry g{p, smoothEarthHorizonSum, horizonSum,
                   std::max(p.horizonAngleRadians[0] + p.horizonAngleRadians[1], -horizonSum * gamma)};

  // The diffraction line through two distances beyond the horizons, 1.3787 and
  // 4.1361 times the natural length of diffraction over the effective earth.
  const Diffraction diffraction(g);
  const double naturalLength = std::pow(k * gamma * gamma, -1.0 / 3.0);
  const double d3 = std::max(smoothEarthHorizonSum, horizonSum + 1.3787 * naturalLength);
  const double d4 = d3 + 2.7574 * naturalLength;
  const double a3 = diffraction.attenuationDb(d3, result.knifeEdgeDiffractionOnly);
  const double a4 = diffraction.attenuationDb(d4, result.knifeEdgeDiffractionOnly);
  const double diffractionSlope = (a4 - a3) / (d4 - d3);
  const double diffractionIntercept = a3 - diffractionSlope * d3;

  double attenuation;
  if (d < smoothEarthHorizonSum) {
    // A curve A0 + K1 d + K2 ln d through the line-of-sight values at d0 and d1 and
    // the diffraction line at the smooth-earth horizon d2, with K1, K2 not negative.
    const LineOfSight lineOfSight(g, diffractionIntercept, diffractionSlope);
    const double d2 = smoothEarthHorizonSum;
    const double a2 = diffractionIntercept + d2 * diffractionSlope;
    double d0 = 1.908 * k * p.effectiveHeightMeters[0] * p.effectiveHeightMeters[1];
    double d1;
    if (diffractionIntercept >= 0.0) {
      d0 = std::min(d0, 0.5 * horizonSum);
      d1 = d0 + 0.25 * (horizonSum - d0);
    } else {
      d1 = std::max(-diffractionIntercept / diffractionSlope, 0.25 * horizonSum);
    }
    const double a1 = lineOfSight.attenuationDb(d1);
    double k1 = 0.0;
    double k2 = 0.0;
    bool curved = false;
    if (d0 < d1) {
      const double a0 = lineOfSight.attenuationDb(d0);
      const double logRatio = std::log(d2 / d0);
      k2 = std::max(0.0, ((d2 - d0) * (a1 - a0) - (d1 - d0) * (a2 - a0)) /
                             ((d2 - d0) * std::log(d1 / d0) - (d1 - d0) * logRatio));
      curved = diffractionIntercept >= 0.0 || k2 > 0.0;
      if (curved) {
        k1 = (a2 - a0 - k2 * logRatio) / (d2 - d0);
        if (k1 < 0.0) {
          k1 = 0.0;
          k2 = std::max(a2 - a0, 0.0) / logRatio;
          if (k2 == 0.0) {
            k1 = diffractionSlope;
          }
        }
      }
    }
    if (!curved) {
      k1 = std::max(a2 - a1, 0.0) / (d2 - d1);
      k2 = 0.0;
      if (k1 == 0.0) {
        k1 = diffractionSlope;
      }
    }
    const double interceptDb = a2 - k1 * d2 - k2 * std::log(d2);
    attenuation = interceptDb + k1 * d + k2 * std::log(d);
    result.region = AttenuationRegion::lineOfSight;
  } else {
    // The troposcatter line through two distances 200 km and 400 km past the
    // horizons; it takes over from diffraction where the two lines meet, but not
    // before the smooth-earth horizon nor short of a frequency-dependent distance
    // past the horizons.
    double heldGain = -15.0;
    const double d5 = horizonSum + 200e3;
    const double d6 = d5 + 200e3;
    const double a6 = scatterDb(g, d6, heldGain);
    const double a5 = scatterDb(g, d5, heldGain);
    double scatterSlope = diffractionSlope;
    double scatterIntercept = diffractionIntercept;
    double takeover = 10e6;
    if (a5 < 1000.0) {
      scatterSlope = (a6 - a5) / 200e3;
      takeover = std::max({smoothEarthHorizonSum, horizonSum + 0.3 * naturalLength * p.logScaledWaveNumber,
                           (a5 - diffractionIntercept - scatterSlope * d5) / (diffractionSlope - scatterSlope)});
      scatterIntercept = (diffractionSlope - scatterSlope) * takeover + diffractionIntercept;
    }
    if (d > takeover) {
      attenuation = scatterIntercept + scatterSlope * d;
      result.region = AttenuationRegion::scatter;
    } else {
      attenuation = diffractionIntercept + diffractionSlope * d;
      result.region = AttenuationRegion::diffraction;
    }
  }
  result.attenuationDb = std::max(attenuation, 0.0);
  return result;
}

}  // namespace vantorel::itm
