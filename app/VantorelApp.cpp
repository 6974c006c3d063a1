#include "app/VantorelApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include "app/ContentView.h"
#include "app/DesktopParts.h"
#include "ui/widgets/panel/SystemIcons.h"

namespace vantorel {

namespace {
struct Parser {
  QCommandLineParser parser;
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();

  Parser() {
    parser.setApplicationDescription(
        QStringLiteral("Predicts the radio coverage of a repeater over SRTM terrain and draws it on a map.\n"
                       "For a calculation without the window, see vantorel-cli --help."));
  }
};
}  // namespace

VantorelApp::VantorelApp() {
  describeApplication();
  QApplication::setWindowIcon(SystemIcons::applicationIcon());
  // The windows' runs are cancelled as their windows close; what is left (a path
  // profile's download, say) stops here, before the application object waits for
  // the background runs.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { DesktopParts::quitting().cancel(); });
}

void VantorelApp::describeApplication() {
  // Also where QSettings keeps the program's settings: ~/.config/Vantorel/Vantorel.conf.
  QCoreApplication::setOrganizationName(QStringLiteral("Vantorel"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantorel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantorel"));
  // Matches the installed desktop entry, so the desktop shows the right icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("vantorel"));
}

bool VantorelApp::asksOnlyForText(const QStringList& arguments) {
  Parser p;
  p.parser.parse(arguments);  // an unknown option still leaves the known ones set
  return p.parser.isSet(p.help) || p.parser.isSet(p.version);
}

std::optional<int> VantorelApp::handleCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  Parser p;
  const bool parsed = p.parser.parse(arguments);
  // Named as the user called it: "vantorel".
  const QString command = arguments.isEmpty() ? QStringLiteral("vantorel") : QFileInfo(arguments.constFirst()).fileName();
  if (p.parser.isSet(p.help)) {
    out << p.parser.helpText();
    out.flush();
    return 0;
  }
  if (p.parser.isSet(p.version)) {
    out << command << ' ' << QCoreApplication::applicationVersion() << '\n';
    out.flush();
    return 0;
  }
  QString problem;
  if (!parsed) {
    problem = p.parser.errorText();
  } else if (!p.parser.positionalArguments().isEmpty()) {
    problem = QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().constFirst());
  }
  if (!problem.isEmpty()) {
    err << command << ": " << problem << '\n' << "Try '" << command << " --help'.\n";
    err.flush();
    return 2;
  }
  return std::nullopt;
}

ContentView* VantorelApp::openWindow() {
  auto* window = new ContentView();
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  return window;
}

}  // namespace vantorel
