/*
 * Compares a main window with fixed expected values and walks its tab order with real key presses.
 * The checks go from the window itself to the buttons, the object names, the focus order, the
 * progress labels and the warning, and end with a search for overlaps around the copy button. The
 * window must already be shown, since the focus part has to activate it. The first failed check
 * returns from the function, so the checks after it do not run. Focus is left on the restore
 * button.
 */
#include "main_window_layout.h"
#include "modal_answers.h"

#include "gui/main_window.h"
#include "gui/maker.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

void verifyMainWindowLayout(gui::MainWindow& form)
{
    QCOMPARE(form.windowTitle(), QString(26, QLatin1Char(' ')) + QString::fromUtf8(gui::maker::kName));
    // The line of the last copy, once start-up has shown it, may make the window taller.
    const int statusBottom = form.copyStatusLabel->isVisibleTo(&form) ? form.copyStatusLabel->geometry().bottom() + 1 + 8 : 0;
    // The height is the larger of the fixed one and the room the copy line needs. bottom() is the
    // last pixel inside the label, so a label at top 300 with height 30 has bottom 329, and 329 +
    // 1 + 8 asks for 338. A hidden line counts as 0 and leaves the fixed height.
    QCOMPARE(form.size(), QSize(442, std::max(gui::MainWindow::kHeight, statusBottom)));
    QCOMPARE(form.font().pixelSize(), 11);

    QCOMPARE(form.heading->text(), QStringLiteral("Zelmora  adatbázis létrehozása "));
    QCOMPARE(form.heading->pos(), QPoint(80, 16));
    QCOMPARE(form.heading->font().pixelSize(), 21);
    QVERIFY(!form.heading->font().bold());

    QCOMPARE(form.createButton->text(), QStringLiteral("Létrehoz"));
    QCOMPARE(form.createButton->geometry(), QRect(72, 72, 75, 25));
    QCOMPARE(form.createButton->toolTip(), QStringLiteral("Az üres adatbázis létrehozása"));
    QCOMPARE(form.removeButton->text(), QStringLiteral("Adatbásis törlése"));
    QCOMPARE(form.removeButton->geometry(), QRect(272, 72, 99, 25));
    // The copy on request above the way back from a copy, below the warning.
    QCOMPARE(form.copyButton->text(), QStringLiteral("Másolat &készítése…"));
    QCOMPARE(form.copyButton->geometry(), QRect(264, 184, 160, 25));
    QCOMPARE(form.restoreButton->text(), QStringLiteral("&Visszaállítás másolatból…"));
    QCOMPARE(form.restoreButton->geometry(), QRect(264, 216, 160, 25));
    // The object names that tests and automation find the controls by.
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.findChild<QLabel*>("Label55"), form.heading);
    QCOMPARE(form.findChild<QPushButton*>("Button1"), form.createButton);
    QCOMPARE(form.findChild<QPushButton*>("Button3"), form.removeButton);
    QCOMPARE(form.findChild<QLabel*>("Label77"), form.warningFirstLine);
    QCOMPARE(form.findChild<QLabel*>("Label9"), form.warningSecondLine);
    QCOMPARE(form.findChild<QPushButton*>("Button4"), form.restoreButton);
    QCOMPARE(form.findChild<QPushButton*>("Button5"), form.copyButton);

    QVERIFY(activate(&form));  // focus moves within the active window only
    // The walk needs a known start; from here three Tabs must reach the remove, copy and restore
    // buttons in that order.
    form.createButton->setFocus();
    QTest::keyClick(&form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.removeButton);
    QTest::keyClick(&form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.copyButton);
    QTest::keyClick(&form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.restoreButton);

    // Labels are named from 1 but stored from 0 and stand 16 pixels apart: Label3 is
    // progressLabels[2], reads "3." and sits at y = 112 + 16 * 2 = 144.
    for (int k = 1; k <= 8; ++k) {
        auto* label = form.findChild<QLabel*>(QStringLiteral("Label%1").arg(k));
        QCOMPARE(label, form.progressLabels[k - 1]);
        QCOMPARE(label->text(), QStringLiteral("%1.").arg(k));
        QCOMPARE(label->pos(), QPoint(16, 112 + 16 * (k - 1)));
        QCOMPARE(label->font().pixelSize(), 11);
    }
    QCOMPARE(form.warningFirstLine->text(), QStringLiteral("Törlés után az adatokat "));
    QCOMPARE(form.warningFirstLine->pos(), QPoint(264, 136));
    QCOMPARE(form.warningSecondLine->text(), QStringLiteral(" nem lehet visszaállitani!"));
    QCOMPARE(form.warningSecondLine->pos(), QPoint(264, 152));
    // The copy's button covers no other control.
    for (const QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(control == form.copyButton || !control->geometry().intersects(form.copyButton->geometry()),
                 qPrintable(control->objectName()));
}
