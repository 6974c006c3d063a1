#include "cli/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantorel::cli {

void ProgressBar::show(double fraction) {
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  if (percent == lastPercent_) {
    return;
  }
  lastPercent_ = percent;
  constexpr int width = 30;
  const int filled = percent * width / 100;
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", percent);
  draw(task_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
       std::string(static_cast<std::size_t>(width - filled), ' ') + "] " + figure);
}

void ProgressBar::show(const TileDownloadProgress& download) {
  draw(download.text());
  lastPercent_ = downloadShown;  // the bar is drawn again, whatever its percentage
}

void ProgressBar::finish() {
  if (lastPercent_ != nothingShown) {
    err_ << '\n' << std::flush;
    lastPercent_ = nothingShown;
    drawnLength_ = 0;
  }
}

void ProgressBar::draw(const std::string& line) {
  err_ << '\r' << line;
  if (line.size() < drawnLength_) {
    err_ << std::string(drawnLength_ - line.size(), ' ');
  }
  err_ << std::flush;
  // What lies beyond is blank now.
  drawnLength_ = line.size();
}

}  // namespace vantorel::cli
