#pragma once

#include <QList>
#include <QWidget>

#include <utility>

#include "core/run/RunRefusals.h"
#include "render/map/CoverageLayer.h"
#include "ui/widgets/panel/LogoHeaderView.h"
#include "ui/widgets/panel/PanelEnvironment.h"

class QAction;
class QScrollArea;

namespace vantorel {

class AnalysisSection;
class CalculationSection;
class IconLabel;
class ContactSection;
class CoverageViewModel;
class FrequencySection;
class ProfileSection;
class RepeaterHardwareSection;
class RepeaterLocationSection;
class StationSection;
class TerrainSection;
class UnitsSection;
class UnreadInputGuard;

// The sidebar of the main window: the logo header and a scrolling form of sections
// (ui/widgets/panel/*Section) through which the user edits the window's view model,
// starts a run, saves and loads profiles and mails the results. It owns no data:
// every control reads and writes a property of one of the view model's parts or
// calls one of their operations, and every message it shows is theirs. The panel
// composes the sections and keeps what spans them: the commands, the mark on the
// field a failure is about (with the message at the foot of that field's section,
// scrolled into view with the field), and the guard against acting on unread
// numbers.
class ParametersPanel final : public QWidget {
  Q_OBJECT

 public:
  using Environment = PanelEnvironment;

  explicit ParametersPanel(CoverageViewModel* viewModel, QWidget* parent = nullptr);
  ParametersPanel(CoverageViewModel* viewModel, Environment environment, QWidget* parent = nullptr);

  CoverageViewModel* viewModel() const { return viewModel_; }

  // The panel's commands, for a window's menus and shortcuts. Each does what its
  // button does (committing an edit in progress first) and is enabled exactly while
  // its button is shown and enabled (Cancel: while a run goes).
  QAction* calculateAction() const { return calculateAction_; }
  QAction* cancelAction() const { return cancelAction_; }
  QAction* saveProfileAction() const { return saveProfileAction_; }
  QAction* loadProfileAction() const { return loadProfileAction_; }
  QAction* exportCoverageAction() const { return exportCoverageAction_; }

  // The width the form needs to show every row without scrolling sideways.
  int preferredWidth() const;

  // The map's layer the user looks at, which the export offers first.
  void setShownLayer(CoverageLayer layer);

 private:
  // Marks the field the failure is about and shows the message under its section,
  // or takes both away; then brings the field (or, for a failure of no one field,
  // the error line) into view.
  void showFailure();
  // The field or row a failure about `input` concerns; none for an input the panel
  // has no field of.
  QWidget* fieldFor(RunInput input) const;

  CoverageViewModel* viewModel_;
  Environment environment_;
  UnreadInputGuard* guard_ = nullptr;

  QScrollArea* scroll_ = nullptr;
  UnitsSection* units_ = nullptr;
  RepeaterLocationSection* location_ = nullptr;
  RepeaterHardwareSection* hardware_ = nullptr;
  FrequencySection* frequency_ = nullptr;
  StationSection* station_ = nullptr;
  AnalysisSection* analysis_ = nullptr;
  TerrainSection* terrain_ = nullptr;
  CalculationSection* calculation_ = nullptr;
  ProfileSection* profile_ = nullptr;
  ContactSection* contact_ = nullptr;
  // The message lines at the feet of the sections with fields, each section's.
  QList<std::pair<QWidget*, IconLabel*>> sectionMessages_;

  QAction* calculateAction_ = nullptr;
  QAction* cancelAction_ = nullptr;
  QAction* saveProfileAction_ = nullptr;
  QAction* loadProfileAction_ = nullptr;
  QAction* exportCoverageAction_ = nullptr;
};

}  // namespace vantorel
