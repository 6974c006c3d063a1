// The desktop program: starts Qt's event loop with one Vantorel window and returns
// when the application quits.
#include <QApplication>

#include "app/VantorelApp.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vantorel::VantorelApp vantorel;
  vantorel.openWindow();
  return QApplication::exec();
}
