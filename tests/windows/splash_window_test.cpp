// The splash window: its layout, fonts and panel, its three-second display, its close box and
// Escape, and that it appears once per run.
#include "modal_answers.h"
#include "windows/splash_window.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

// Qt Test runs these private slots in the order they are declared. The earlier tests construct
// TAboutBox1 directly rather than through showOncePerRun(), which leaves that call's single
// display to the last test.
class SplashWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before layout() and runs layout() once per row. Rectangles are x, y,
    // width and height inside Panel1, and the text is only the beginning that the label must have.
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
        // Names and types here must match the columns added in layout_data().
        QFETCH(QString, name);
        QFETCH(QRect, designed);
        QFETCH(int, pixelSize);
        QFETCH(QString, text);

        TAboutBox1 splash;
        QCOMPARE(splash.windowTitle(), QStringLiteral("Betöltés..."));
        QCOMPARE(splash.size(), QSize(443, 318));
        QCOMPARE(splash.Panel1->geometry(), QRect(8, 8, 425, 297));

        auto* label = splash.Panel1->findChild<QLabel*>(name);
        QVERIFY(label);
        // Position and height must match exactly, while the width is a lower bound: Label1,
        // designed 74 wide, passes at 90 if it still starts at (160, 64).
        QCOMPARE(label->pos(), designed.topLeft());
        QCOMPARE(label->height(), designed.height());
        QVERIFY(label->width() >= designed.width());  // grows to the right, never clipped
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->text().startsWith(text));
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QVERIFY(label->font().bold());
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        // Label8 is the one row expected to paint its own background.
        QCOMPARE(label->autoFillBackground(), name == QStringLiteral("Label8"));
        // QFontInfo gives the font actually in use, not the one requested, so the result depends
        // on the fonts installed; either family is accepted.
        const QString family = QFontInfo(label->font()).family();
        QVERIFY2(family == QStringLiteral("MS Sans Serif") || family == QStringLiteral("Liberation Sans"),
                 qPrintable(family));
    }

    void makerLinesAreInvented()
    {
        TAboutBox1 splash;
        // .example is a reserved top-level domain, so an address ending in it belongs to nobody.
        QVERIFY(splash.Label7->text().endsWith(QStringLiteral(".example")));
        QVERIFY(splash.Label10->text().endsWith(QStringLiteral(".example")));
    }

    void panelIsLimeAndLabel8FillsWithIt()
    {
        TAboutBox1 splash;
        const QImage image = splash.grab().toImage();
        // The panel starts at (8, 8) in the window, so this is its point (20, 140): left of the
        // labels, and between Label8, which ends at y 112, and Label3, which starts at 160.
        QCOMPARE(image.pixelColor(8 + 20, 8 + 140), QColor(0, 255, 0));  // bare panel
        QCOMPARE(splash.Label8->palette().color(QPalette::Window), QColor(0, 255, 0));
        // The bevels: a light and a dark edge differ from the lime inside.
        QVERIFY(image.pixelColor(8, 8) != QColor(0, 255, 0));
        // The panel is 425 by 297, so offset (424, 296) is its last pixel at the bottom right.
        QVERIFY(image.pixelColor(8 + 424, 8 + 296) != QColor(0, 255, 0));
    }

    void isAFixedDialogThatEscapeDoesNotClose()
    {
        TAboutBox1 splash;
        QVERIFY(!(splash.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(splash.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(splash.windowFlags() & Qt::WindowCloseButtonHint);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(splash.minimumSize(), splash.maximumSize());
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // A plain QDialog closes on Escape, so this holds only while the window overrides that.
        QTest::keyClick(&splash, Qt::Key_Escape);
        QVERIFY(splash.isVisible());
    }

    void closeBoxEndsTheDisplayEarlyAndTheTimerReleasesTheWindow()
    {
        // The window deletes itself, so it is made on the heap and not deleted here; the QPointer
        // turns null when it goes.
        QPointer<TAboutBox1> splash = new TAboutBox1;  // releases itself
        // Fires inside exec()'s event loop, 200 ms in. With the window as context, the call is
        // dropped if the window is already gone.
        QTimer::singleShot(200, splash, [&] { splash->close(); });
        QElapsedTimer clock;
        clock.start();
        splash->exec();
        QVERIFY(clock.elapsed() < 1500);
        // Closing only hides the window: the object must outlive exec() until its own timer runs
        // out.
        QVERIFY(splash);
        QVERIFY(!splash->isVisible());
        // Keeps the event loop running while it waits, without which the window's timer could not
        // fire.
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), TAboutBox1::kDisplayMilliseconds + 1000);
        // Allows 100 ms for timer inaccuracy; an earlier release would mean that closing had
        // deleted the window.
        QVERIFY2(clock.elapsed() >= TAboutBox1::kDisplayMilliseconds - 100, qPrintable(QString::number(clock.elapsed())));
    }

    // Last: the once-per-run splash can only be seen once in this process.
    void showsForThreeSecondsOncePerRun()
    {
        QPointer<QWidget> shown;
        ModalAnswers answers;
        answers.then([&](QWidget* modal) { shown = modal; });  // left to its timer
        QElapsedTimer clock;
        clock.start();
        TAboutBox1::showOncePerRun();
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 2900 && elapsed < 4000, qPrintable(QString::number(elapsed)));
        // Checked before events are processed again, while the window still exists; the next line
        // then waits for its deletion.
        QVERIFY(qobject_cast<TAboutBox1*>(shown.data()));
        QTRY_VERIFY(shown.isNull());

        // The second call must return almost at once, since a display would hold it for about
        // three seconds.
        clock.restart();
        TAboutBox1::showOncePerRun();
        QVERIFY(clock.elapsed() < 100);
        QVERIFY(answers.unexpected().isEmpty());
    }
};

QTEST_MAIN(SplashWindowTest)
#include "splash_window_test.moc"
