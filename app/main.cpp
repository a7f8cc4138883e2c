// Kelvane start-up. The application shell grows here; for now the main window opens empty.
#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Kelvane"));
    QPalette pal = frame.palette();
    pal.setColor(QPalette::Window, Qt::black);
    frame.setPalette(pal);
    frame.setAutoFillBackground(true);
    frame.resize(1024, 768);
    frame.showMaximized();
    return app.exec();
}
