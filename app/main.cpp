// The desktop program: answers --help and --version on the terminal, or starts Qt's
// event loop with one Vantorel window and returns when the application quits.
#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QTextStream>

#include "app/VantorelApp.h"

namespace {
QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  return arguments;
}
}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a save then fails with EFBIG and says so,
  // instead of the signal ending the program with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (vantorel::VantorelApp::asksOnlyForText(argumentsOf(argc, argv))) {
    // No window system needed: this works on a terminal without a display.
    QCoreApplication application(argc, argv);
    vantorel::VantorelApp::describeApplication();
    return vantorel::VantorelApp::handleCommandLine(QCoreApplication::arguments(), out, err).value_or(0);
  }
  QApplication application(argc, argv);
  vantorel::VantorelApp vantorel;
  if (const auto status = vantorel::VantorelApp::handleCommandLine(QApplication::arguments(), out, err)) {
    return *status;
  }
  vantorel.openWindow();
  return QApplication::exec();
}
