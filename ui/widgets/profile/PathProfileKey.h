#pragma once

#include <QWidget>

#include "core/engine/PathProfile.h"

class QGridLayout;

namespace vantorel {

// The key under the path profile chart: a swatch and a name for each line and mark
// the chart of the profile shows (PathProfileRenderer::key), three to a row.
class PathProfileKey final : public QWidget {
  Q_OBJECT

 public:
  explicit PathProfileKey(QWidget* parent = nullptr);

  void setProfile(const PathProfile& profile);
  // The entries' names, in order.
  QStringList entries() const;

 private:
  QGridLayout* grid_;
};

}  // namespace vantorel
