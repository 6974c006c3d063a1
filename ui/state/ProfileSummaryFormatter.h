#pragma once

#include <optional>

#include <QString>

#include "core/engine/CoverageResult.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/units/UnitSystem.h"

namespace vantorel::ProfileSummaryFormatter {

// Whether the result handed to summaryText was made from the settings it lists.
enum class ResultFreshness { current, outdated };

// The plain-text summary of the e-mail draft: optional callsign line, the site and
// every setting (the calibration offset only when the model's levels carry one,
// appliedCalibrationOffsetDb), then the coverage figures per band (strongest first), a note that
// no calculation was run, or, for an outdated result, a note that the inputs changed
// since (the figures followed by the antenna's downtilt and whether its vertical
// pattern was used, for a result that says so); then the notes when given. Lines joined by "\n", none at the end. The
// settings are printed as the panel's fields show them (DisplayPrecision: every digit
// typed, "462.5625 MHz"; heights and the radius to two decimals in the chosen units,
// at least one decimal each), the coverage figures with "%.1f".
// The station is named by its preset ("Handheld") or "Custom", beside its power,
// and the direction shown is the one the figures are of.
QString summaryText(const SiteParameters& parameters, UnitSystem unitSystem,
                    const std::optional<CoverageResult>& coverageResult, const QString& callsign, const QString& notes,
                    ResultFreshness freshness = ResultFreshness::current,
                    LinkDirection direction = LinkDirection::talkOut, const ModelSettings& modelSettings = {});

// A result in one sentence, for whoever cannot see the map (its accessible
// description): "Coverage: " and, strongest band first, each band's label with its
// farthest and mean reach in the chosen units ("Excellent (>= -80 dBm) to 12.4 mi
// max, 8.0 mi average; …"), then for a result that says so "Antenna downtilt: 6.0°
// (vertical pattern used).". A result in another direction than talk-out says so
// first: "Talk-in coverage: …".
QString coverageInWords(const CoverageResult& result, UnitSystem unitSystem);

}  // namespace vantorel::ProfileSummaryFormatter
