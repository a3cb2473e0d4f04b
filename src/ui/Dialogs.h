#pragma once

#include <QString>
#include <functional>

class DbError;
class Window;

// The one seam through which windows show message boxes and run other windows
// modally. The program uses real boxes and `exec()`; tests install hooks that
// record the boxes and drive the windows without a modal loop.
namespace Dialogs {

enum class MessageKind { Error, Information, Warning };

// A box with a single OK button; returns when it is closed. `details` lies under
// the box's Show Details button.
void message(MessageKind kind, const QString& text, const QString& details = {});
inline void error(const QString& text, const QString& details = {}) { message(MessageKind::Error, text, details); }
// A database error: what happened in the operator's words, the database's own beneath.
void error(const DbError& error);
inline void information(const QString& text) { message(MessageKind::Information, text); }
inline void warning(const QString& text) { message(MessageKind::Warning, text); }

// Runs an already prepared window until it closes; returns its result.
int runModal(Window& window);

// Asks where to save a file, starting from `suggestedName`; "" when the user cancels.
// `filter` may offer several types ("A (*.a);;B (*.b)"); the one the user chose goes
// to `selectedFilter` (the first unless he chose another).
QString saveFileName(const QString& caption, const QString& suggestedName, const QString& filter,
                     QString* selectedFilter = nullptr);

using MessageHook = std::function<void(MessageKind, const QString&)>;
using DetailedMessageHook = std::function<void(MessageKind, const QString& text, const QString& details)>;
using ModalHook = std::function<int(Window&)>;
using SaveFileHook = std::function<QString(const QString& caption, const QString& suggestedName)>;
// Also chooses the filter: `selectedFilter` holds the first when called.
using SaveFileFilterHook =
    std::function<QString(const QString& caption, const QString& suggestedName, QString& selectedFilter)>;
void setMessageHook(MessageHook hook); // sees the texts without their details
void setMessageHook(DetailedMessageHook hook);
void setModalHook(ModalHook hook);
void setSaveFileHook(SaveFileHook hook);
void setSaveFileFilterHook(SaveFileFilterHook hook);
void resetHooks();

} // namespace Dialogs
