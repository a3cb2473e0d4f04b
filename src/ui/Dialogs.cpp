/*
 * Shows message boxes, runs windows modally and asks for file names, each by way of a replaceable
 * hook. A call goes to its hook when one is set and to the real Qt dialog otherwise. The hooks are
 * shared by the whole process and stay in force until replaced or reset. The simpler hook types
 * are wrapped into the fuller ones, so each kind of call has a single slot to check.
 */
#include "Dialogs.h"

#include "Window.h"
#include "database/DbError.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace Dialogs {
namespace {

DetailedMessageHook g_messageHook;
ModalHook g_modalHook;
SaveFileFilterHook g_saveFileHook;

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Information:
        // Information leaves the switch for the return below, which also gives every path a value.
        break;
    }
    return QMessageBox::Information;
}

QString titleFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Information:
        break;
    }
    return QStringLiteral("Information");
}

} // namespace

void message(MessageKind kind, const QString& text, const QString& details)
{
    if (g_messageHook) {
        g_messageHook(kind, text, details);
        return;
    }
    QMessageBox box(iconFor(kind), titleFor(kind), text, QMessageBox::Ok, QApplication::activeModalWidget());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDetailedText(details);
    box.exec();
}

void error(const DbError& error)
{
    message(MessageKind::Error, error.operatorText(), error.details());
}

int runModal(Window& window)
{
    if (g_modalHook)
        return g_modalHook(window);
    return window.exec();
}

QString saveFileName(const QString& caption, const QString& suggestedName, const QString& filter,
                     QString* selectedFilter)
{
    // The first filter is preselected: "A (*.a);;B (*.b)" gives "A (*.a)". The hook or the dialog
    // may then overwrite it.
    QString chosen = filter.section(QLatin1String(";;"), 0, 0);
    const QString name =
        g_saveFileHook ? g_saveFileHook(caption, suggestedName, chosen)
                       : QFileDialog::getSaveFileName(QApplication::activeModalWidget(), caption, suggestedName,
                                                      filter, &chosen);
    // Written on a cancel too, so callers must tell a cancel by the empty name.
    if (selectedFilter)
        *selectedFilter = chosen;
    return name;
}

void setMessageHook(MessageHook hook)
{
    // An empty function must clear the slot: wrapped in the lambda it would count as set, and the
    // next message would throw std::bad_function_call.
    if (!hook) {
        g_messageHook = nullptr;
        return;
    }
    g_messageHook = [hook = std::move(hook)](MessageKind kind, const QString& text, const QString&) {
        hook(kind, text);
    };
}

void setMessageHook(DetailedMessageHook hook)
{
    g_messageHook = std::move(hook);
}

void setModalHook(ModalHook hook)
{
    g_modalHook = std::move(hook);
}

void setSaveFileHook(SaveFileHook hook)
{
    if (!hook) {
        g_saveFileHook = nullptr;
        return;
    }
    // The filter argument is left untouched, so the caller gets the first filter back.
    g_saveFileHook = [hook = std::move(hook)](const QString& caption, const QString& suggestedName, QString&) {
        return hook(caption, suggestedName);
    };
}

void setSaveFileFilterHook(SaveFileFilterHook hook)
{
    g_saveFileHook = std::move(hook);
}

void resetHooks()
{
    g_messageHook = nullptr;
    g_modalHook = nullptr;
    g_saveFileHook = nullptr;
}

} // namespace Dialogs
