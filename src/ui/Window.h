#pragma once

#include <QDialog>
#include <functional>

class QAbstractButton;

// Base of the program's windows: created once, shown modally on demand, closed
// with a numeric result. Handles the cancel button (Esc), the close box result,
// the reporting of database errors that end a command, and keeps the accessible
// name equal to the caption.
class Window : public QDialog
{
    Q_OBJECT

public:
    Window(const QString& className, const QString& caption, QWidget* parent = nullptr);

    // Runs the show handler, then the window until it closes; returns its result.
    // A window that closes itself while being shown returns at once.
    int showModal();

    // Ends the window with `result`.
    void closeWith(int result);
    bool isClosed() const { return m_closed; }

    // 1 for the first window the program created, 2 for the next, and so on.
    int creationOrder() const { return m_creationOrder; }

protected:
    // What the window does each time it is shown (its show handler).
    virtual void FormShow() {}

    // Result of the window frame's close box.
    virtual int closeBoxResult() const { return 2; }

    // Esc presses this button while it is visible and enabled.
    void setCancelButton(QAbstractButton* button) { m_cancelButton = button; }

    // Runs one command; a database error ends it and is shown in an error box.
    void runCommand(const std::function<void()>& command);

    void reject() override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAbstractButton* m_cancelButton = nullptr;
    bool m_closed = false;
    int m_creationOrder;
};
