// Preloaded into the installed program by the package test: once the main window "Form1" is
// shown, reports it on stderr and closes it as its close box would.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void watchForMainWindow()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("Form1") && window->isVisible()
                && QApplication::activeModalWidget() == nullptr) {
                timer->stop();
                std::fprintf(stderr, "main window shown: %s\n", qPrintable(window->windowTitle()));
                window->close();
                return;
            }
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForMainWindow)
