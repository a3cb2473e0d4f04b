/*
 * Builds the windows' controls as children of the parent given, which then owns them. Each new
 * widget passes through one helper that sets its object name and trimmed accessible name, and the
 * factory then adds the settings its kind needs. A label can also lend its text to the field it
 * stands for, but only where that field has no accessible name yet.
 */
#include "Controls.h"

#include "GroupFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace Controls {
namespace {

template <typename W>
W* named(W* widget, const char* name, const QString& accessible)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(accessible.trimmed());
    return widget;
}

} // namespace

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = named(new QPushButton(text, parent), name, text);
    // In a QDialog a push button is auto-default unless told otherwise, so Enter in a field could
    // press it.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    return named(new QCheckBox(text, parent), name, text);
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& label)
{
    return named(new QLineEdit(parent), name, label);
}

QLineEdit* passwordEdit(QWidget* parent, const char* name, const QString& label)
{
    QLineEdit* e = edit(parent, name, label);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPlainTextEdit* memo(QWidget* parent, const char* name, const QString& label)
{
    auto* m = named(new QPlainTextEdit(parent), name, label);
    // Otherwise Tab would type a tab character and keep the focus here.
    m->setTabChangesFocus(true);
    return m;
}

QComboBox* choice(QWidget* parent, const char* name, const QString& label, const QStringList& items)
{
    auto* c = named(new QComboBox(parent), name, label);
    c->addItems(items);
    // Adding items to an empty box selects the first, so the selection is cleared afterwards; -1
    // means nothing is chosen.
    c->setCurrentIndex(-1);
    return c;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& caption)
{
    return named(new GroupFrame(caption, parent), name, caption);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy)
{
    auto* l = named(new QLabel(text, parent), name, text);
    if (buddy) {
        l->setBuddy(buddy);
        if (buddy->accessibleName().isEmpty())
            buddy->setAccessibleName(text.trimmed());
    }
    return l;
}

QPlainTextEdit* helpText(QWidget* parent, const char* name, const QStringList& lines)
{
    // For an empty list value(0) gives an empty name, where indexing would be out of range.
    auto* m = named(new QPlainTextEdit(lines.join('\n'), parent), name, lines.value(0));
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setBackgroundRole(QPalette::Window);
    m->viewport()->setBackgroundRole(QPalette::Window);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setFocusPolicy(Qt::StrongFocus);
    return m;
}

} // namespace Controls
