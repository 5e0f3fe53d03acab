// The peer of the launcher's start: a bare Qt Widgets window of the launcher's size showing one
// label, X11 class "cfBareWindow".
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cfBareWindow"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("澄枫·软件匣舟"));
    window.setCentralWidget(new QLabel(QStringLiteral("澄枫·软件匣舟"), &window));
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
