#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Factories for the windows' controls. Every control gets its name as objectName
// and its visible label as accessible name, so keyboard and screen-reader users
// (and tests) find it.
namespace Controls {

QPushButton* button(QWidget* parent, const char* name, const QString& text);
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text);
QLineEdit* edit(QWidget* parent, const char* name, const QString& label);
QLineEdit* passwordEdit(QWidget* parent, const char* name, const QString& label);
QPlainTextEdit* memo(QWidget* parent, const char* name, const QString& label);
QComboBox* choice(QWidget* parent, const char* name, const QString& label, const QStringList& items = {});
QGroupBox* group(QWidget* parent, const char* name, const QString& caption);

// A label for `buddy` (Alt+letter focuses it); the buddy takes the label's text
// as its accessible name.
QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr);

// Read-only help text coloured like the window, one line per entry.
QPlainTextEdit* helpText(QWidget* parent, const char* name, const QStringList& lines);

} // namespace Controls
