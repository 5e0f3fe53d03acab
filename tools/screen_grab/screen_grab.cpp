// Saves the whole X screen as a PNG: `cf_screen_grab OUT.png [--wait-class CLASS] [--timeout-ms N]`.
// With --wait-class it first waits (bounded) until a top-level window of that X11 class is mapped,
// so scripts can photograph a program as soon as its window is up.
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QElapsedTimer>
#include <cstdio>

namespace {

bool WindowOfClassIsMapped(const QString& windowClass) {
  QProcess search;
  search.start("xdotool", {"search", "--onlyvisible", "--class", windowClass});
  if (!search.waitForFinished(5000)) return false;
  return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: cf_screen_grab OUT.png [--wait-class CLASS] [--timeout-ms N]\n");
    return 2;
  }
  QString windowClass;
  int timeoutMs = 20000;
  for (int i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == "--wait-class") windowClass = args[i + 1];
    else if (args[i] == "--timeout-ms") timeoutMs = args[i + 1].toInt();
  }
  if (!windowClass.isEmpty()) {
    QElapsedTimer waited;
    waited.start();
    while (!WindowOfClassIsMapped(windowClass)) {
      if (waited.elapsed() > timeoutMs) {
        std::fprintf(stderr, "no window of class %s appeared within %d ms\n", qPrintable(windowClass), timeoutMs);
        return 1;
      }
      QThread::msleep(100);
    }
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "no screen\n");
    return 1;
  }
  const QPixmap shot = screen->grabWindow(0);
  if (shot.isNull() || !shot.save(args[1], "PNG")) {
    std::fprintf(stderr, "cannot save %s\n", qPrintable(args[1]));
    return 1;
  }
  std::printf("%s\n", qPrintable(args[1]));
  return 0;
}
