#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>

class QTimer;

// Answers modal windows for a test, in the order they open. Each answer gets the window that
// became the active modal one, once it is also the active window (focus set, keys delivered); a modal window that opens when no answer is queued is recorded
// as unexpected and closed, so a wrong path fails the test instead of hanging it.
class ModalAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswers();
    ~ModalAnswers() override;

    ModalAnswers& then(Answer answer);
    // The copy's progress window ("CopyProgress") opens and closes by itself, so it takes no
    // answer from the queue; this one, when given, gets it once it is active.
    ModalAnswers& duringCopy(Answer answer);
    std::size_t pending() const { return answers_.size(); }
    const QStringList& unexpected() const { return unexpected_; }

private:
    void poll();

    QTimer* timer_ = nullptr;
    std::deque<Answer> answers_;
    Answer copyAnswer_;
    QPointer<QWidget> lastAnswered_;
    QStringList unexpected_;
};

// Answers a message box: records what it shows, then presses the button with the text `press`,
// or Enter when none is given.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString name;  // objectName
    QString caption;
    QString text;
    QString note;  // informativeText
    QStringList buttons;
    QString defaultButton;

    ModalAnswers::Answer answer(const QString& press = {});
};

// Makes the window the active one and waits until it is, as focus, keys and access keys need.
// The bound only keeps a window that never becomes active from hanging the test.
[[nodiscard]] bool activate(QWidget* window);

// The one top-level widget of type T with the given object name, or nullptr.
template <typename T>
T* topLevel(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->objectName() == objectName)
            return found;
    return nullptr;
}
