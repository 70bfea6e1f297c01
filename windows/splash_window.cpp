/*
 * Shows a modal window of product details that closes itself after a fixed time. The constructor
 * places the labels on a painted panel and starts the timer, whose ticks are delivered once exec()
 * runs its event loop. The timer handler then closes the dialog, which ends exec(), and schedules
 * its deletion. A file-level flag makes later calls to showOncePerRun return at once.
 */
#include "windows/splash_window.h"

#include "windows/fonts.h"
#include "windows/maker.h"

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
    // Paints everything itself without calling QFrame, so a frame style set on the panel would not
    // show. The sunken bevel takes the outermost pixel; the raised one is drawn one pixel further
    // in, on every side.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kLime);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

enum class Tint { Black, Window, WindowText, CaptionText };

// The tints map to palette roles whose names differ: Window reads Base, and CaptionText reads
// HighlightedText.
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
    label->setFont(windows::msSansSerif(pixelSize, true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colourOf(tint, panel->palette()));
    label->setPalette(palette);
    // The size hint depends on the font, so the font must be set before this. A label designed 74
    // wide whose text needs 90 becomes 90 wide with its left edge unmoved; the height stays as
    // designed.
    designed.setWidth(std::max(designed.width(), label->sizeHint().width()));
    label->setGeometry(designed);
    return label;
}

bool splashShown = false;  // the splash appears at most once per run

} // namespace

using namespace windows;

// CustomizeWindowHint switches off the default title bar hints, so the title and the close box
// have to be requested explicitly.
TAboutBox1::TAboutBox1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox1"));
    setWindowTitle(QStringLiteral("Betöltés..."));
    setFixedSize(443, 318);
    setFont(msSansSerif(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 425, 297);

    Version = addLabel(Panel1, "Version", QStringLiteral("Morvandeli nyilvántartó"),
                       {96, 40, 240, 24}, 19, Tint::Black);
    Label1 = addLabel(Panel1, "Label1", QStringLiteral("Versió: 2.0"), {160, 64, 74, 16}, 13,
                      Tint::Window);
    Label2 = addLabel(Panel1, "Label2", QStringLiteral("2009."), {192, 80, 37, 16}, 13,
                      Tint::Window);
    Label8 = addLabel(Panel1, "Label8", QStringLiteral("Morvandeli  adatdbázis létrehozása "),
                      {80, 96, 271, 16}, 13, Tint::WindowText);
    // Without this the label would not fill its own background, and the lime set below would have
    // no effect.
    Label8->setAutoFillBackground(true);
    QPalette lime = Label8->palette();
    lime.setColor(QPalette::Window, kLime);
    Label8->setPalette(lime);
    Label3 = addLabel(Panel1, "Label3", QStringLiteral("Készítette: ") + QString::fromUtf8(maker::kName), {80, 160, 251, 16}, 13,
                      Tint::Window);
    Label4 = addLabel(Panel1, "Label4", QStringLiteral("Programozó: ") + QString::fromUtf8(maker::kProgrammer), {112, 176, 195, 16},
                      13, Tint::Window);
    Label5 = addLabel(Panel1, "Label5", QString::fromUtf8(maker::kAddress), {104, 192, 204, 16},
                      13, Tint::Window);
    Label6 = addLabel(Panel1, "Label6", QStringLiteral("Telefon: ") + QString::fromUtf8(maker::kTelephone), {128, 208, 154, 16},
                      13, Tint::Window);
    Label9 = addLabel(Panel1, "Label9", QStringLiteral("Mobil: ") + QString::fromUtf8(maker::kMobile), {136, 224, 151, 16},
                      13, Tint::Window);
    Label7 = addLabel(Panel1, "Label7", QStringLiteral("E-mail: ") + QString::fromUtf8(maker::kEmail), {128, 240, 161, 16},
                      13, Tint::CaptionText);
    Label10 = addLabel(Panel1, "Label10", QString::fromUtf8(maker::kWeb), {136, 264, 145, 24},
                       19, Tint::WindowText);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
    Timer1->setInterval(kDisplayMilliseconds);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox1::Timer1Timer);
    Timer1->start();
}

void TAboutBox1::showOncePerRun()
{
    if (splashShown)
        return;
    // Set before exec(), whose nested event loop could otherwise let a second call open another
    // splash.
    splashShown = true;
    auto* AboutBox1 = new TAboutBox1;  // releases itself when its timer fires
    // The close box ends this call early, but the timer keeps running, so the hidden dialog lives
    // until a later event loop delivers the timeout.
    AboutBox1->exec();
}

// QDialog would close on Escape; accepting the key here keeps the splash open.
void TAboutBox1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox1::Timer1Timer()
{
    // The timer repeats by default, so it is stopped first. deleteLater leaves the deletion to an
    // event loop, so the object is still valid when this slot returns.
    Timer1->stop();
    close();
    deleteLater();
}
