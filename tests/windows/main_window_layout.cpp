/*
 * Compares the main window's widgets with fixed texts, positions and fonts, then presses Tab to
 * check the focus order. A failing Qt Test macro returns from this function at once, so the checks
 * after it do not run.
 */
#include "main_window_layout.h"

#include "windows/main_window.h"
#include "windows/maker.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

void verifyMainWindowLayout(TForm1& form)
{
    QCOMPARE(form.windowTitle(), QString(26, QLatin1Char(' ')) + QString::fromUtf8(windows::maker::kName));
    QCOMPARE(form.size(), QSize(442, 266));
    QCOMPARE(form.font().pixelSize(), 11);

    QCOMPARE(form.Label55->text(), QStringLiteral("Zelmora  adatbázis létrehozása "));
    QCOMPARE(form.Label55->pos(), QPoint(80, 16));
    QCOMPARE(form.Label55->font().pixelSize(), 21);
    QVERIFY(!form.Label55->font().bold());

    QCOMPARE(form.Button1->text(), QStringLiteral("Létrehoz"));
    QCOMPARE(form.Button1->geometry(), QRect(72, 72, 75, 25));
    QCOMPARE(form.Button1->toolTip(), QStringLiteral("Az üres adatbázis létrehozása"));
    QCOMPARE(form.Button3->text(), QStringLiteral("Adatbásis törlése"));
    QCOMPARE(form.Button3->geometry(), QRect(272, 72, 99, 25));
    // The lookup goes by object name, so this ties the name to the member pointer.
    QCOMPARE(form.findChild<QPushButton*>("Button1"), form.Button1);

    // Focus starts on Button1 so that a single Tab has to reach Button3.
    // QApplication::focusWidget() is null unless the window is active, so the caller must have
    // shown it.
    form.Button1->setFocus();
    QTest::keyClick(&form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Button3);

    // Labels count from 1 and the array from 0: Label3 is progressLabels[2], at y = 112 + 16 * 2 =
    // 144.
    for (int k = 1; k <= 8; ++k) {
        auto* label = form.findChild<QLabel*>(QStringLiteral("Label%1").arg(k));
        QCOMPARE(label, form.progressLabels[k - 1]);
        QCOMPARE(label->text(), QStringLiteral("%1.").arg(k));
        QCOMPARE(label->pos(), QPoint(16, 112 + 16 * (k - 1)));
        QCOMPARE(label->font().pixelSize(), 11);
    }
    QCOMPARE(form.Label77->text(), QStringLiteral("Törlés után az adatokat "));
    QCOMPARE(form.Label77->pos(), QPoint(264, 136));
    QCOMPARE(form.Label9->text(), QStringLiteral(" nem lehet visszaállitani!"));
    QCOMPARE(form.Label9->pos(), QPoint(264, 152));
}
