/*
 * Shows a fixed-size modal splash window for a set time. The constructor lays out the labels on a
 * lime panel and starts the timer, and display() runs the window's own event loop until it closes.
 * Closing it early merely hides it: the object lives on until the timer fires in a later event
 * loop, or until its holder deletes it. The QPointer returned by display() turns null on deletion,
 * so a holder can delete through it at any time without a double release.
 */
#include "gui/splash_window.h"

#include "gui/fonts.h"
#include "gui/maker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

#include <algorithm>

namespace {

const QColor kLime(0, 255, 0);

// A lime panel with a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Paints the whole panel itself and does not call QFrame's version, so frame style settings
    // have no effect. Both bevels are one pixel wide: on the 425 by 297 panel the inner one is
    // drawn one pixel in, around 423 by 295.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kLime);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

// Apart from Black, these stand for palette roles, so the text follows the colours of the desktop.
// Window maps to QPalette::Base, not to QPalette::Window.
enum class Tint { Black, Window, WindowText, CaptionText };

QColor colourOf(Tint tint, const QPalette& palette)
{
    switch (tint) {
    case Tint::Black: return Qt::black;
    case Tint::Window: return palette.color(QPalette::Base);
    case Tint::WindowText: return palette.color(QPalette::WindowText);
    case Tint::CaptionText: return palette.color(QPalette::HighlightedText);
    }
    return Qt::black;
}

// A bold, centred label at its designed place; it grows to the right when its text needs more.
QLabel* addLabel(QWidget* panel, const char* name, const QString& text, QRect designed,
                 int pixelSize, Tint tint)
{
    auto* label = new QLabel(text, panel);
    label->setObjectName(QLatin1String(name));
    label->setFont(gui::msSansSerif(pixelSize, true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A QLabel draws its text in the WindowText role, so the tint goes there whichever role it was
    // read from.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colourOf(tint, panel->palette()));
    label->setPalette(palette);
    // Must follow setFont(), as the size hint depends on the font. A designed width of 37 with a
    // hint of 45 gives 45; the left edge stays, so the centre moves right by half the difference.
    designed.setWidth(std::max(designed.width(), label->sizeHint().width()));
    label->setGeometry(designed);
    return label;
}

} // namespace

namespace gui {

SplashWindow::SplashWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox1"));
    setWindowTitle(QStringLiteral("Betöltés..."));
    setFixedSize(443, 318);
    setFont(msSansSerif(11));
    // Child widgets inherit this palette, which is why the subtitle below has to set its own
    // Window colour.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    panel = new BevelPanel(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 425, 297);

    const QString makerName = QString::fromUtf8(maker::kName);
    productTitle = addLabel(panel, "Version", QStringLiteral("Morvandeli nyilvántartó"),
                            {96, 40, 240, 24}, 19, Tint::Black);
    versionLine = addLabel(panel, "Label1", QStringLiteral("Versió: 2.0"), {160, 64, 74, 16}, 13,
                           Tint::Window);
    yearLine = addLabel(panel, "Label2", QStringLiteral("2009."), {192, 80, 37, 16}, 13,
                        Tint::Window);
    subtitle = addLabel(panel, "Label8", QStringLiteral("Morvandeli  adatdbázis létrehozása "),
                        {80, 96, 271, 16}, 13, Tint::WindowText);
    // Filling uses the label's Window role, inherited as the button face colour; without the lime
    // set below, the subtitle would stand on a grey or otherwise different strip.
    subtitle->setAutoFillBackground(true);
    QPalette lime = subtitle->palette();
    lime.setColor(QPalette::Window, kLime);
    subtitle->setPalette(lime);
    makerLine = addLabel(panel, "Label3", QStringLiteral("Készítette: ") + makerName,
                         {80, 160, 251, 16}, 13, Tint::Window);
    programmerLine = addLabel(panel, "Label4",
                              QStringLiteral("Programozó: ") + QString::fromUtf8(maker::kProgrammer),
                              {112, 176, 195, 16}, 13, Tint::Window);
    addressLine = addLabel(panel, "Label5", QString::fromUtf8(maker::kAddress),
                           {104, 192, 204, 16}, 13, Tint::Window);
    telephoneLine = addLabel(panel, "Label6",
                             QStringLiteral("Telefon: ") + QString::fromUtf8(maker::kTelephone),
                             {128, 208, 154, 16}, 13, Tint::Window);
    mobileLine = addLabel(panel, "Label9", QStringLiteral("Mobil: ") + QString::fromUtf8(maker::kMobile),
                          {136, 224, 151, 16}, 13, Tint::Window);
    emailLine = addLabel(panel, "Label7", QStringLiteral("E-mail: ") + QString::fromUtf8(maker::kEmail),
                         {128, 240, 161, 16}, 13, Tint::CaptionText);
    webLine = addLabel(panel, "Label10", QString::fromUtf8(maker::kWeb), {136, 264, 145, 24}, 19,
                       Tint::WindowText);

    displayTimer = new QTimer(this);
    displayTimer->setObjectName(QStringLiteral("Timer1"));
    // Of 3000 ms, 5 % would be up to 150 ms lost.
    displayTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
    displayTimer->setInterval(kDisplayMilliseconds);
    connect(displayTimer, &QTimer::timeout, this, &SplashWindow::endDisplay);
    displayTimer->start();
}

QPointer<SplashWindow> SplashWindow::display()
{
    QPointer<SplashWindow> splash = new SplashWindow;  // releases itself when its timer fires
    splash->exec();
    return splash;
}

void SplashWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape and end the display early, so the key is swallowed here;
    // other keys keep their usual handling.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SplashWindow::endDisplay()
{
    // The timer is not single-shot, so it is stopped before it can fire again while the deletion
    // is pending. After an early close the window is already hidden and close() changes nothing
    // visible. deleteLater() is needed because this slot runs inside a signal of the window's own
    // child timer, and usually inside exec() as well.
    displayTimer->stop();
    close();
    deleteLater();
}

} // namespace gui
