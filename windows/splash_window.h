#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QTimer;

// The splash window "Betöltés...": the product's name, version and maker over a lime panel,
// shown modally at start for three seconds.
class TAboutBox1 : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDisplayMilliseconds = 3000;

    explicit TAboutBox1(QWidget* parent = nullptr);

    // Shows the splash modally unless it was already shown in this run; returns when its timer
    // or its close box ends the display.
    static void showOncePerRun();

    QFrame* Panel1 = nullptr;
    QLabel* Version = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label10 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Timer1Timer();
};
