#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QTimer;

namespace gui {

// The splash window "AboutBox1", captioned "Betöltés...": the product's name, version and maker
// over a lime panel. Its timer, running from creation, ends the display and releases the window.
class SplashWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDisplayMilliseconds = 3000;

    explicit SplashWindow(QWidget* parent = nullptr);

    // Creates a splash window and shows it modally; returns when its timer or its close box
    // ends the display. The window releases itself when its timer fires; until then (after the
    // close box) the returned pointer is its caller's to release when the program ends earlier.
    static QPointer<SplashWindow> display();

    QFrame* panel = nullptr;            // Panel1
    QLabel* productTitle = nullptr;     // Version
    QLabel* versionLine = nullptr;      // Label1
    QLabel* yearLine = nullptr;         // Label2
    QLabel* subtitle = nullptr;         // Label8
    QLabel* makerLine = nullptr;        // Label3
    QLabel* programmerLine = nullptr;   // Label4
    QLabel* addressLine = nullptr;      // Label5
    QLabel* telephoneLine = nullptr;    // Label6
    QLabel* mobileLine = nullptr;       // Label9
    QLabel* emailLine = nullptr;        // Label7
    QLabel* webLine = nullptr;          // Label10
    QTimer* displayTimer = nullptr;     // Timer1

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void endDisplay();
};

} // namespace gui
