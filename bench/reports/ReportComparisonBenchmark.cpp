// 100 000 signal reports: reading them from CSV, comparing them with the predictions
// on one thread and on all, beside the plain way of predicting them (one path
// profile after another, as `profile` would be run once per report) and beside one
// default coverage run of the same site, all measured in the same run.
//
//   build/release/bench/reports/report_comparison_benchmark --benchmark_counters_tabular=true
//
// The terrain is analytic (rolling ground and a ridge, tests/support), so the figures
// are the comparison's own, not the tiles'. Reference/Profiles also runs the
// comparison once, untimed, and fails unless every prediction is the profile's to the
// last bit.

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/geodesy/GeoMath.h"
#include "core/reports/ReportComparison.h"
#include "core/reports/SignalReportReader.h"
#include "tests/support/SyntheticTerrain.h"

namespace {

using namespace vantorel;

constexpr std::size_t reportCount = 100'000;
const GeoCoordinate site{36.578581, -118.291995};

SiteParameters parameters() {
  return SiteParameters(site, 30.48, 6.0, 50.0, 146.52, 40.2336, PropagationModelType::terrainDiffraction, 1.5, 0.0);
}

std::shared_ptr<ElevationProviding> terrain() {
  static const auto ground = std::make_shared<testing::RidgeTerrain>(site.longitude + 0.12, 420.0, 0.02);
  return ground;
}

// A drive-test's spread: every bearing, out to the 40 km radius and a little past it.
const std::vector<SignalReport>& reports() {
  static const std::vector<SignalReport> made = [] {
    std::vector<SignalReport> all;
    all.reserve(reportCount);
    for (std::size_t i = 0; i < reportCount; ++i) {
      const double bearing = std::fmod(static_cast<double>(i) * 137.50776, 360.0);
      const double distance = 200.0 + 45000.0 * std::sqrt(static_cast<double>(i) / reportCount);
      all.push_back(SignalReport{static_cast<std::int64_t>(i) + 2, GeoMath::destination(site, bearing, distance),
                                 -90.0 - static_cast<double>(i % 40), std::nullopt});
    }
    return all;
  }();
  return made;
}

const std::string& reportsCSV() {
  static const std::string text = [] {
    std::ostringstream csv;
    csv.precision(17);
    csv << "time,lat,lon,RSSI (dBm),snr,speed_kmh\n";
    for (const SignalReport& report : reports()) {
      csv << "2025-05-10T14:02:11Z," << report.location.latitude << ',' << report.location.longitude << ','
          << report.measuredDbm << ",7.5,48\n";
    }
    return csv.str();
  }();
  return text;
}

SignalReportSet reportSet() {
  SignalReportSet set;
  set.reports = reports();
  return set;
}

std::size_t threadsFor(const benchmark::State& state) {
  return state.range(0) == 0 ? std::thread::hardware_concurrency() : static_cast<std::size_t>(state.range(0));
}

void Read(benchmark::State& state) {
  const std::string& text = reportsCSV();
  for (auto _ : state) {
    std::istringstream in(text);
    const SignalReportSet set = SignalReportReader::read(in, 146.52);
    if (set.reports.size() != reportCount) state.SkipWithError("not every row read");
    benchmark::DoNotOptimize(set.reports.data());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void Compare(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsFor(state));
  const ReportComparer comparer{plainElevationSource(terrain()), 72, 120};
  const SignalReportSet set = reportSet();
  for (auto _ : state) {
    const ReportComparisonOutcome outcome = comparer.compare(parameters(), ModelSettings{}, {}, set, {}, {});
    if (outcome.comparison.reports.size() != reportCount) state.SkipWithError("not every report compared");
    benchmark::DoNotOptimize(outcome.comparison.overall.rmseDb);
  }
}

// The plain way: one path profile after another on one thread, the statistics of
// their errors after.
void ReferenceProfiles(benchmark::State& state) {
  const PathProfileCalculator calculator(terrain());
  const std::vector<SignalReport>& all = reports();
  std::vector<double> predicted(all.size());
  for (auto _ : state) {
    std::vector<double> errors(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      predicted[i] = calculator.computeProfile(parameters(), all[i].location).score;
      errors[i] = predicted[i] - all[i].measuredDbm;
    }
    benchmark::DoNotOptimize(ErrorStatistics::of(errors).rmseDb);
  }
  const ReportComparer comparer{plainElevationSource(terrain()), 72, 120};
  const ReportComparison comparison = comparer.compare(parameters(), ModelSettings{}, {}, reportSet(), {}, {}).comparison;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (comparison.reports[i].predictedDbm != predicted[i]) {
      state.SkipWithError("a comparison's prediction differs from the path profile's");
      return;
    }
  }
}

// One default run of the site (72 × 120), for scale.
void CoverageRun(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsFor(state));
  const CoverageCalculator calculator(terrain());
  for (auto _ : state) {
    benchmark::DoNotOptimize(calculator.computeCoverage(parameters()).bearingSamples.data());
  }
}

BENCHMARK(Read)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(Compare)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK(ReferenceProfiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(CoverageRun)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
