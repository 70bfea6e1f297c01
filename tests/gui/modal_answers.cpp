#include "modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <utility>

ModalAnswers::ModalAnswers() : timer_(new QTimer(this))
{
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, &ModalAnswers::poll);
    timer_->start();
}

ModalAnswers::~ModalAnswers() = default;

ModalAnswers& ModalAnswers::then(Answer answer)
{
    answers_.push_back(std::move(answer));
    return *this;
}

ModalAnswers& ModalAnswers::duringCopy(Answer answer)
{
    copyAnswer_ = std::move(answer);
    return *this;
}

void ModalAnswers::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == lastAnswered_)
        return;
    const bool copyProgress = modal->objectName() == QLatin1String("CopyProgress")
        || modal->objectName() == QLatin1String("RestoreProgress");
    if (copyProgress && !copyAnswer_)
        return;
    // Keys, access keys and focus reach a window only once it is active, for Qt and for the
    // window system: the answer waits for that (asked for again on each poll, since Wine without
    // a window manager may not give it by itself).
    const QWindow* window = modal->windowHandle();
    if (!modal->isActiveWindow() || window == nullptr || !window->isActive()) {
        modal->activateWindow();
        return;
    }
    lastAnswered_ = modal;
    if (copyProgress) {
        std::exchange(copyAnswer_, nullptr)(modal);
        return;
    }
    if (answers_.empty()) {
        unexpected_ << modal->objectName() + QLatin1Char(' ') + modal->windowTitle();
        modal->close();
        return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    QPointer<QWidget> answered = modal;
    answer(modal);
    // A failed check inside the answer returns early; close the window so the test ends.
    if (QTest::currentTestFailed() && answered && answered->isVisible())
        answered->close();
}

ModalAnswers::Answer SeenBox::answer(const QString& press)
{
    return [this, press](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY2(box, qPrintable(modal->objectName()));
        icon = box->icon();
        name = box->objectName();
        caption = box->windowTitle();
        text = box->text();
        note = box->informativeText();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        QFAIL(qPrintable("no button " + press + " in " + name + ": " + buttons.join(", ")));
    };
}

bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 60000);
}
