#pragma once

#include <optional>

#include <QWidget>

#include "core/engine/PathProfile.h"
#include "core/units/UnitSystem.h"

namespace vantorel {

// A thin widget over PathProfileRenderer: paints the profile it was given, or an
// empty background while there is none.
class PathProfileView final : public QWidget {
  Q_OBJECT

 public:
  explicit PathProfileView(QWidget* parent = nullptr);

  void setProfile(std::optional<PathProfile> profile);
  const std::optional<PathProfile>& profile() const { return profile_; }
  void setUnitSystem(UnitSystem units);
  UnitSystem unitSystem() const { return units_; }

  QSize sizeHint() const override { return {760, 380}; }
  QSize minimumSizeHint() const override { return {360, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<PathProfile> profile_;
  UnitSystem units_ = UnitSystem::imperial;
};

}  // namespace vantorel
