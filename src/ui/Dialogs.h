#pragma once

#include <QString>
#include <functional>

class Window;

// The one seam through which windows show message boxes and run other windows
// modally. The program uses real boxes and `exec()`; tests install hooks that
// record the boxes and drive the windows without a modal loop.
namespace Dialogs {

enum class MessageKind { Error, Information, Warning };

// A box with a single OK button; returns when it is closed.
void message(MessageKind kind, const QString& text);
inline void error(const QString& text) { message(MessageKind::Error, text); }
inline void information(const QString& text) { message(MessageKind::Information, text); }
inline void warning(const QString& text) { message(MessageKind::Warning, text); }

// Runs an already prepared window until it closes; returns its result.
int runModal(Window& window);

// Asks where to save a file, starting from `suggestedName`; "" when the user cancels.
QString saveFileName(const QString& caption, const QString& suggestedName, const QString& filter);

using MessageHook = std::function<void(MessageKind, const QString&)>;
using ModalHook = std::function<int(Window&)>;
using SaveFileHook = std::function<QString(const QString& caption, const QString& suggestedName)>;
void setMessageHook(MessageHook hook);
void setModalHook(ModalHook hook);
void setSaveFileHook(SaveFileHook hook);
void resetHooks();

} // namespace Dialogs
