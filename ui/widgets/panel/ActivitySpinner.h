#pragma once

#include <QIcon>
#include <QObject>
#include <QTimer>

namespace vantorel {

// A small indeterminate spinner as a sequence of icons: a ring of twelve ticks whose
// brightest tick goes round. Whoever shows it takes frame() on every frameChanged().
class ActivitySpinner final : public QObject {
  Q_OBJECT

 public:
  explicit ActivitySpinner(QObject* parent = nullptr);

  void start();
  void stop();
  bool isSpinning() const { return timer_.isActive(); }
  QIcon frame() const;

 signals:
  void frameChanged();

 private:
  QTimer timer_;
  int step_ = 0;
};

}  // namespace vantorel
