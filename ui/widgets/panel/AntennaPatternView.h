#pragma once

#include <memory>

#include <QWidget>

#include "core/antenna/AntennaPattern.h"

namespace vantorel {

// The chosen pattern's two cuts as AntennaPatternPicture draws them, in the palette's
// colours: the horizontal one and the vertical one leaned by the tilt. Shows nothing
// without a pattern. A thin view: the section hands it the pattern and the tilt.
class AntennaPatternView final : public QWidget {
  Q_OBJECT

 public:
  explicit AntennaPatternView(QWidget* parent = nullptr);

  void setPattern(std::shared_ptr<const AntennaPattern> pattern, double downtiltDegrees);
  const std::shared_ptr<const AntennaPattern>& pattern() const { return pattern_; }
  double downtiltDegrees() const { return downtiltDegrees_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const AntennaPattern> pattern_;
  double downtiltDegrees_ = 0.0;
};

}  // namespace vantorel
