#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>

#include "core/elevation/TileDownloadProgress.h"

namespace vantorel::cli {

// Prints a bar like "Calculating coverage [##########          ]  50%" on one
// terminal line, redrawn only when the whole percentage changes; before it, the
// downloads of the run's tiles on the same line ("Downloading terrain N44W071 — 12
// of 25 MB (2 of 4 tiles)").
class ProgressBar {
 public:
  // `task` names the bar's work: "Calculating coverage", "Predicting reports".
  explicit ProgressBar(std::ostream& err, std::string task = "Calculating coverage")
      : err_(err), task_(std::move(task)) {}

  void show(double fraction);
  void show(const TileDownloadProgress& download);
  // Ends the bar's line so that whatever follows starts on a fresh one.
  void finish();

 private:
  static constexpr int nothingShown = -1;
  static constexpr int downloadShown = -2;

  // Over the line drawn before, blanking what the new one does not cover.
  void draw(const std::string& line);

  std::ostream& err_;
  std::string task_;
  int lastPercent_ = nothingShown;
  std::size_t drawnLength_ = 0;
};

}  // namespace vantorel::cli
