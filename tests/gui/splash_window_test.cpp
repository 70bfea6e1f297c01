// The splash window: its layout, fonts and panel, its three-second timer, its close box and
// Escape. That start-up shows it once, before anything else, is the start-up tests' part.
#include "modal_answers.h"
#include "gui/splash_window.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

class SplashWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("text");  // empty: the maker's line, ours to choose
        QTest::newRow("Version") << "Version" << QRect(96, 40, 240, 24) << 19 << "Morvandeli nyilvántartó";
        QTest::newRow("Label1") << "Label1" << QRect(160, 64, 74, 16) << 13 << "Versió: 2.0";
        QTest::newRow("Label2") << "Label2" << QRect(192, 80, 37, 16) << 13 << "2009.";
        QTest::newRow("Label8") << "Label8" << QRect(80, 96, 271, 16) << 13 << "Morvandeli  adatdbázis létrehozása ";
        QTest::newRow("Label3") << "Label3" << QRect(80, 160, 251, 16) << 13 << "Készítette: ";
        QTest::newRow("Label4") << "Label4" << QRect(112, 176, 195, 16) << 13 << "Programozó: ";
        QTest::newRow("Label5") << "Label5" << QRect(104, 192, 204, 16) << 13 << "";
        QTest::newRow("Label6") << "Label6" << QRect(128, 208, 154, 16) << 13 << "Telefon: ";
        QTest::newRow("Label9") << "Label9" << QRect(136, 224, 151, 16) << 13 << "Mobil: ";
        QTest::newRow("Label7") << "Label7" << QRect(128, 240, 161, 16) << 13 << "E-mail: ";
        QTest::newRow("Label10") << "Label10" << QRect(136, 264, 145, 24) << 19 << "";
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, designed);
        QFETCH(int, pixelSize);
        QFETCH(QString, text);

        gui::SplashWindow splash;
        QCOMPARE(splash.windowTitle(), QStringLiteral("Betöltés..."));
        QCOMPARE(splash.size(), QSize(443, 318));
        QCOMPARE(splash.panel->geometry(), QRect(8, 8, 425, 297));

        auto* label = splash.panel->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->pos(), designed.topLeft());
        QCOMPARE(label->height(), designed.height());
        QVERIFY(label->width() >= designed.width());  // grows to the right, never clipped
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->text().startsWith(text));
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QVERIFY(label->font().bold());
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QCOMPARE(label->autoFillBackground(), name == QStringLiteral("Label8"));
        const QString family = QFontInfo(label->font()).family();
        QVERIFY2(family == QStringLiteral("MS Sans Serif") || family == QStringLiteral("Liberation Sans"),
                 qPrintable(family));
    }

    void makerLinesAreInvented()
    {
        gui::SplashWindow splash;
        QVERIFY(splash.emailLine->text().endsWith(QStringLiteral(".example")));
        QVERIFY(splash.webLine->text().endsWith(QStringLiteral(".example")));
    }

    void panelIsLimeAndLabel8FillsWithIt()
    {
        gui::SplashWindow splash;
        const QImage image = splash.grab().toImage();
        QCOMPARE(image.pixelColor(8 + 20, 8 + 140), QColor(0, 255, 0));  // bare panel
        QCOMPARE(splash.subtitle->palette().color(QPalette::Window), QColor(0, 255, 0));
        // The bevels: a light and a dark edge differ from the lime inside.
        QVERIFY(image.pixelColor(8, 8) != QColor(0, 255, 0));
        QVERIFY(image.pixelColor(8 + 424, 8 + 296) != QColor(0, 255, 0));
    }

    void isAFixedDialogThatEscapeDoesNotClose()
    {
        gui::SplashWindow splash;
        QVERIFY(!(splash.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(splash.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(splash.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(splash.minimumSize(), splash.maximumSize());
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QTest::keyClick(&splash, Qt::Key_Escape);
        QVERIFY(splash.isVisible());
    }

    // What the program decides: a precise 3000 ms timer, running from creation, whose firing
    // ends the modal display and then releases the window.
    void displayEndsWhenItsTimerFires()
    {
        QPointer<gui::SplashWindow> shown;
        QStringList events;
        ModalAnswers answers;
        answers.then([&](QWidget* modal) {
            shown = qobject_cast<gui::SplashWindow*>(modal);
            QVERIFY(shown);
            QCOMPARE(shown->displayTimer->interval(), gui::SplashWindow::kDisplayMilliseconds);
            QCOMPARE(shown->displayTimer->timerType(), Qt::PreciseTimer);
            QVERIFY(shown->displayTimer->isActive());
            QVERIFY(shown->isModal());
            connect(shown->displayTimer, &QTimer::timeout, this, [&] { events << "timer"; });
            connect(shown, &QObject::destroyed, this, [&] { events << "released"; });
        });  // left to its timer
        QElapsedTimer clock;
        clock.start();
        gui::SplashWindow::display();
        events << "display ended";
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(answers.pending(), 0u);
        QTRY_VERIFY(shown.isNull());
        QCOMPARE(events, (QStringList{"timer", "display ended", "released"}));
        // The one timing check: a precise timer never fires early; the upper bound is only
        // there to catch a display that waits for something else.
        QVERIFY2(elapsed >= gui::SplashWindow::kDisplayMilliseconds - 100 && elapsed < 30000,
                 qPrintable(QString::number(elapsed)));
        QVERIFY(answers.unexpected().isEmpty());
    }

    void closeBoxEndsTheDisplayEarlyAndTheTimerReleasesTheWindow()
    {
        QPointer<gui::SplashWindow> splash = new gui::SplashWindow;  // releases itself
        QTimer::singleShot(200, splash, [&] { splash->close(); });
        QElapsedTimer clock;
        clock.start();
        splash->exec();
        // Ended by the close box, before its timer: still there, hidden, the timer running.
        QVERIFY(splash);
        QVERIFY(!splash->isVisible());
        QVERIFY(splash->displayTimer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 30000);
        QVERIFY2(clock.elapsed() >= gui::SplashWindow::kDisplayMilliseconds - 100,
                 qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(SplashWindowTest)
#include "splash_window_test.moc"
