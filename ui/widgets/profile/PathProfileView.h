#pragma once

#include <cstddef>
#include <optional>

#include <QWidget>

#include "core/engine/PathProfile.h"
#include "core/units/UnitSystem.h"

namespace vantorel {

// A thin widget over PathProfileRenderer: paints the profile it was given, or an
// empty background while there is none. The point under the mouse (or, with the
// focus, moved by the arrow keys; Shift takes ten steps) is marked on the chart and
// told by hoveredPointChanged, for a readout of its heights.
class PathProfileView final : public QWidget {
  Q_OBJECT

 public:
  explicit PathProfileView(QWidget* parent = nullptr);

  void setProfile(std::optional<PathProfile> profile);
  const std::optional<PathProfile>& profile() const { return profile_; }
  void setUnitSystem(UnitSystem units);
  UnitSystem unitSystem() const { return units_; }
  // The index of the marked point of the profile; none while no point is marked.
  const std::optional<std::size_t>& hoveredPoint() const { return hovered_; }

  QSize sizeHint() const override { return {760, 380}; }
  QSize minimumSizeHint() const override { return {360, 220}; }

 signals:
  void hoveredPointChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setHovered(std::optional<std::size_t> point);

  std::optional<PathProfile> profile_;
  UnitSystem units_ = UnitSystem::imperial;
  std::optional<std::size_t> hovered_;
};

}  // namespace vantorel
