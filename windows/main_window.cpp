/*
 * Builds a window whose two buttons create or remove a database over one shared connection, ZC0.
 * The constructor lays out the widgets, then shows the splash and tries to open ZC0, so both steps
 * are over before a caller can show the window. Each click handler hands ZC0 and a callback to a
 * provisioning routine, and the callback rewrites the numbered labels.
 */
#include "windows/main_window.h"

#include "provisioning/create_sequence.h"
#include "provisioning/database_removal.h"
#include "windows/fonts.h"
#include "windows/maker.h"
#include "windows/message_boxes.h"
#include "windows/password_dialog.h"
#include "windows/splash_window.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <exception>

using namespace windows;

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to this file.
const QString kConnectionFailureMessage = QStringLiteral(
    "Hiba. A MySQL adatbáziskezelöt nem találja.\r"
    "A program müködéséhez szükséges.\r"
    "Telepítés lépései:\r"
    "1.MySQL telepítés\r"
    "2.Ezen program futtatás.");

namespace {

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString(26, QLatin1Char(' ')) + QString::fromUtf8(maker::kName));
    setFont(msSansSerif(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    resize(442, 266);

    Label55 = addLabel(this, QStringLiteral("Label55"), QStringLiteral("Zelmora  adatbázis létrehozása "),
                       {80, 16});
    // addLabel measured the text in the inherited font, so the size is taken again after the font
    // change, then held to at least 255 by 24.
    Label55->setFont(msSansSerif(21));
    Label55->adjustSize();
    Label55->resize(std::max(Label55->width(), 255), std::max(Label55->height(), 24));

    Button1 = addButton(this, "Button1", QStringLiteral("Létrehoz"), {72, 72, 75, 25});
    Button1->setToolTip(QStringLiteral("Az üres adatbázis létrehozása"));
    Button3 = addButton(this, "Button3", QStringLiteral("Adatbásis törlése"), {272, 72, 99, 25});
    setTabOrder(Button1, Button3);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

    // Rows are 16 pixels apart: k = 1 goes to slot 0 at y = 112, k = 8 to slot 7 at y = 224.
    for (int k = 1; k <= 8; ++k)
        progressLabels[k - 1] = addLabel(this, QStringLiteral("Label%1").arg(k),
                                         QStringLiteral("%1.").arg(k), {16, 112 + 16 * (k - 1)});
    Label77 = addLabel(this, QStringLiteral("Label77"), QStringLiteral("Törlés után az adatokat "),
                       {264, 136});
    Label9 = addLabel(this, QStringLiteral("Label9"), QStringLiteral(" nem lehet visszaállitani!"),
                      {264, 152});

    // Centred on the whole desktop, all monitors together.
    if (const QScreen* desktop = screen())
        move(desktop->virtualGeometry().center() - rect().center());

    FormCreate();
}

TForm1::~TForm1() = default;  // closes the connection

void TForm1::FormCreate()
{
    TAboutBox1::showOncePerRun();
    try {
        ZC0.open();
    } catch (const std::exception&) {
        // Yes only sets a flag, which runProgram reads once the constructor is done; any other
        // answer lets the window appear with the connection unopened.
        if (message_boxes::confirm(kConnectionFailureMessage))
            programEnded_ = true;
    }
}

// Rows count from 1. For k = 0 the index wraps to a huge value, so at() throws std::out_of_range,
// as it does for k = 9.
void TForm1::setProgress(int k, const QString& text)
{
    QLabel* label = progressLabels.at(static_cast<std::size_t>(k - 1));
    label->setText(text);
    label->adjustSize();
}

void TForm1::Button1Click()
{
    const std::optional<std::string> password = applicationPassword(this);
    if (!password)
        return;
    try {
        provisioning::runCreateSequence(ZC0, *password, [this](int k, const std::string& text) {
            setProgress(k, QString::fromStdString(text));
        });
    } catch (const std::exception& failure) {
        message_boxes::showError(QString::fromStdString(failure.what()));
        // Returning here keeps the completion message for runs that did not throw.
        return;
    }
    message_boxes::showPlain(QStringLiteral("Adatbázis létrehozás befejeződött. "));
}

void TForm1::Button3Click()
{
    try {
        // Removal passes only a row number; the null QString blanks that row's label.
        provisioning::runDatabaseRemoval(ZC0, [this](int k) { setProgress(k, QString()); });
    } catch (const std::exception& failure) {
        message_boxes::showError(QString::fromStdString(failure.what()));
        return;
    }
    message_boxes::showPlain(QStringLiteral("Adatbázis törlése befejeződött. "));
}
