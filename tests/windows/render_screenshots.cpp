// Renders the splash window and the main window, as the program shows them at start, to PNG
// files for the README: render_screenshots <output folder>. Needs the local server.
#include "modal_answers.h"
#include "windows/main_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    bool saved = true;
    ModalAnswers answers;
    answers.then([&](QWidget* splash) {
        saved &= splash->grab().save(output.filePath(QStringLiteral("splash-window.png")));
        splash->close();
    });
    TForm1 form;
    if (form.programEnded() || !answers.unexpected().isEmpty())
        return 1;
    form.show();
    saved &= form.grab().save(output.filePath(QStringLiteral("main-window.png")));
    return saved ? 0 : 1;
}
