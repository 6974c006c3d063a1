#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "core/engine/CoverageBand.h"
#include "render/legend/ColorLegend.h"

namespace vantorel {

// The legend box over the map: the title "Coverage Legend" and one swatch row per
// band, strongest first, or, while the map shows the signal layer, the signal map's
// ramp with its unit, or, while it shows a network's layer, that layer's rows under
// its name (the sites, or the classes); under it, while reports are shown, the ramp
// of their errors. A pure function of what it shows and of whether it is folded
// away to its title (the map folds it where it would hide the coverage). It ignores
// the mouse, so drags go to the map, unless the map made it foldable: then a click
// opens or folds it.
class ColorLegendView final : public QWidget {
  Q_OBJECT

 public:
  explicit ColorLegendView(std::vector<CoverageBand> bands = {}, QWidget* parent = nullptr);

  // Shows the bands' rows (and no ramp), `caption` under the title: the direction
  // they are of (ColorLegend::directionCaption), and `note` under the rows: the
  // calibration offset (ColorLegend::calibrationNote); none when empty.
  void setBands(std::vector<CoverageBand> bands, QString caption = {}, QString note = {});
  const QString& caption() const { return caption_; }
  // Shows the ramp instead of the rows.
  void setSignalLegend(SignalLegend legend);
  // Shows rows of another kind (a network's sites or classes) under `title`.
  // (Its caption and note go.)
  void setRows(std::vector<ColorLegendRow> rows, QString title);
  // The box's title: "Coverage Legend" unless setRows gave another.
  const QString& title() const { return title_; }
  // A second ramp under the rows or the ramp: the measured reports' errors; none to
  // show none.
  void setReportScale(std::optional<SignalLegend> scale);
  const std::optional<SignalLegend>& reportScale() const { return reportScale_; }
  const std::vector<ColorLegendRow>& rows() const { return rows_; }
  // The line under the rows or the ramp; empty when there is none.
  const QString& note() const { return signal_ ? signal_->note : note_; }
  // The ramp shown; none while the rows are.
  const std::optional<SignalLegend>& signalLegend() const { return signal_; }

  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed);
  bool isFoldable() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
  void setFoldable(bool foldable);

  // The size of the whole box, whether shown or folded.
  QSize expandedSize() const;
  QSize collapsedSize() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // The user opened (false) or folded (true) the legend with a click.
  void collapsedByUser(bool collapsed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refreshAccessibleText();
  void relayout();

  std::vector<ColorLegendRow> rows_;
  QString note_;  // under the rows
  std::optional<SignalLegend> signal_;
  QString title_ = QString::fromUtf8(ColorLegend::title);
  std::optional<SignalLegend> reportScale_;
  QString caption_;
  bool collapsed_ = false;
};

}  // namespace vantorel
