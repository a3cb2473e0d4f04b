#include "Window.h"

#include "Dialogs.h"
#include "database/DbError.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

Window::Window(const QString& className, const QString& caption, QWidget* parent) : QDialog(parent)
{
    static int created = 0;
    m_creationOrder = ++created;
    setObjectName(className);
    setWindowTitle(caption);
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
}

int Window::showModal()
{
    m_closed = false;
    setResult(0);
    runCommand([this] { FormShow(); });
    if (m_closed)
        return result();
    return Dialogs::runModal(*this);
}

void Window::closeWith(int result)
{
    done(result);
}

void Window::runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const DbError& error) {
        Dialogs::error(error);
    }
}

void Window::reject()
{
    // Esc is handled in keyPressEvent, so this is the close box.
    closeWith(closeBoxResult());
}

void Window::changeEvent(QEvent* event)
{
    // Screen readers announce the accessible name, so it follows every caption,
    // including those that a show handler sets.
    if (event->type() == QEvent::WindowTitleChange)
        setAccessibleName(windowTitle());
    QDialog::changeEvent(event);
}

void Window::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancelButton && m_cancelButton->isVisible() && m_cancelButton->isEnabled())
            m_cancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
