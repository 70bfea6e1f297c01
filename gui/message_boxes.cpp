/*
 * Builds each question or notice as a QMessageBox on the stack, runs it with exec() and turns the
 * button that ended it into an answer. The one-button notices go through showOk; the questions add
 * their own buttons and compare clickedButton() with the pointers they got, so the answer is read
 * while the box still exists. Text, icon and caption are set by prepare for them all. No state is
 * kept between calls.
 */
#include "gui/message_boxes.h"

#include "gui/program_title.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace gui::message_boxes {
namespace {

// Messages may separate their lines with a single CR; the box shows them as lines.
QString displayed(QString text)
{
    // The pairs go first: were single CRs replaced first, "a\r\nb" would become "a\n\nb" and show
    // an empty line between the two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void prepare(QMessageBox& box, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    box.setIcon(icon);
    box.setWindowTitle(caption);
    // Without this Qt guesses the format, and a message that looks like HTML would be shown as
    // markup instead of as its characters.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayed(text));
}

// A box with one "OK" that is both the default and the escape button.
void showOk(const char* objectName, QMessageBox::Icon icon, const QString& text,
            const QString& note = {})
{
    QMessageBox box;
    box.setObjectName(QLatin1String(objectName));
    prepare(box, icon, programTitle(), text);
    box.setInformativeText(note);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

// QMessageBox makes a lone button the escape button, so Escape and the close box would count
// as "Yes". Here Escape is ignored and the close box closes the box without an answer.
class ConfirmationBox : public QMessageBox {
public:
    ConfirmationBox() { setObjectName(QStringLiteral("ConfirmationBox")); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The event is accepted so that it counts as handled and goes no further; a key with a
        // modifier still reaches QMessageBox.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    // Skips QMessageBox::closeEvent, which would record the escape button as clicked. QDialog's
    // version rejects the dialog, clickedButton() stays null, and confirm returns false.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

} // namespace

void showPlain(const QString& message, const QString& note)
{
    showOk("PlainBox", QMessageBox::NoIcon, message, note);
}

void showWarning(const QString& message, const QString& note)
{
    showOk("WarningBox", QMessageBox::Warning, message, note);
}

bool confirm(const QString& message)
{
    ConfirmationBox box;
    prepare(box, QMessageBox::Question, QStringLiteral("Confirm"), message);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

provisioning::DataLossAnswer askBeforeDataLoss(const QString& question, bool offerAccountOnly)
{
    using provisioning::DataLossAnswer;
    QMessageBox box;
    box.setObjectName(QStringLiteral("DataLossQuestion"));
    prepare(box, QMessageBox::Question, programTitle(), question);
    QPushButton* yes = box.addButton(QStringLiteral("&Igen"), QMessageBox::YesRole);
    QPushButton* accountOnly = nullptr;
    if (offerAccountOnly) {
        accountOnly = box.addButton(QStringLiteral("Csak a &fiók beállítása"), QMessageBox::ActionRole);
        accountOnly->setObjectName(QStringLiteral("AccountOnly"));
    }
    QPushButton* no = box.addButton(QStringLiteral("&Nem"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes)
        return DataLossAnswer::loseData;
    // The null check matters when the button was not offered: a box that ended without a click has
    // a null clickedButton(), which would equal the null accountOnly.
    if (accountOnly != nullptr && box.clickedButton() == accountOnly)
        return DataLossAnswer::accountOnly;
    // Whatever is not an explicit click on one of the other buttons ends here, so new ways of
    // closing the box also keep the data.
    return DataLossAnswer::keepData;
}

CopyPlace askWhereToCopy(const QString& question)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("CopyPlaceQuestion"));
    prepare(box, QMessageBox::Question, programTitle(), question);
    QPushButton* here = box.addButton(QStringLiteral("&Ide"), QMessageBox::AcceptRole);
    QPushButton* other = box.addButton(QStringLiteral("&Másik mappa…"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Mégse"), QMessageBox::RejectRole);
    box.setDefaultButton(here);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == here)
        return CopyPlace::copyFolder;
    if (box.clickedButton() == other)
        return CopyPlace::otherFolder;
    return CopyPlace::none;
}

void showError(const QString& failureText, const QString& note)
{
    showOk("ErrorBox", QMessageBox::Critical, withFullStop(failureText), note);
}

QString withFullStop(const QString& text)
{
    // Compares character codes, '.' being 46: "hiba" gains a stop because 'a' is 97, while "hiba."
    // and "hiba!" (33) stay as they are. The empty check must come first, since back() needs a
    // character.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

} // namespace gui::message_boxes
