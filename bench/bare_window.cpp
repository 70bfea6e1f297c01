// The smallest Qt 6 Widgets programs with a window like the splash window: the baseline for the
// program's start-up time and memory. "bare_window" shows an empty dialog; "bare_window --label"
// adds one line of text, so that font loading is part of the baseline too.
#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <cstring>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QDialog window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(443, 318);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("Morvandeli nyilvántartó"), &window))->move(96, 40);
    window.show();
    return QApplication::exec();
}
