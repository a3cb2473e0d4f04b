/*
 * Copies the current row of a query into the controls bound to its columns. Binding a control
 * records it with its field name; the column number is looked up when the control is bound and
 * again whenever the query's rows are reset, and each change of the query then refills the
 * controls by that number. The query is held by reference and the controls by plain pointer, so
 * they must stay alive as long as refreshes can happen.
 */
#include "FieldBinding.h"

#include "database/DbError.h"
#include "database/Query.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

FieldBinding::FieldBinding(Query& query, QObject* parent) : QObject(parent), m_query(query)
{
    connect(&m_query, &Query::rowsReset, this, &FieldBinding::resolveColumns);
    connect(&m_query, &Query::changed, this, &FieldBinding::refresh);
}

void FieldBinding::bind(QLineEdit* edit, const QString& field)
{
    edit->setReadOnly(true);
    add(edit, field);
}

void FieldBinding::bind(QPlainTextEdit* memo, const QString& field)
{
    memo->setReadOnly(true);
    add(memo, field);
}

void FieldBinding::bind(QCheckBox* box, const QString& field)
{
    // Must come before the connect below, which takes the index of the entry just appended. The
    // lambda keeps an index because a reference would dangle once the vector grows; entries are
    // never removed, so the index stays right.
    add(box, field);
    // The row cannot be edited: a click leaves the box showing the stored flag.
    connect(box, &QCheckBox::clicked, this, [this, box, index = m_bindings.size() - 1] {
        const Binding& b = m_bindings[index];
        // The click has already toggled the box. setChecked does not emit clicked, so this does
        // not call itself.
        box->setChecked(!b.withheld && flag(b));
    });
}

void FieldBinding::setWithheld(QWidget* control, bool withheld)
{
    for (Binding& b : m_bindings)
        if (b.control == control)
            b.withheld = withheld;
    // Clears or refills the control at once, without waiting for the query to move.
    refresh();
}

void FieldBinding::add(QWidget* control, const QString& field)
{
    m_bindings.push_back({control, field});
    // The query may already be open, with no reset to come that would look up the new column.
    resolveColumns();
    refresh();
}

QStringList FieldBinding::fields() const
{
    QStringList result;
    for (const Binding& b : m_bindings)
        result << b.field;
    return result;
}

void FieldBinding::resolveColumns()
{
    for (Binding& b : m_bindings)
        b.column = m_query.isOpen() ? m_query.columnIndex(b.field) : -1;
}

QString FieldBinding::text(const Binding& binding) const
{
    // An absent column, a closed query and an empty result all show as empty text.
    if (binding.column < 0 || m_query.rowCount() == 0)
        return {};
    return m_query.text(m_query.position(), binding.column);
}

bool FieldBinding::flag(const Binding& binding) const
{
    if (binding.column < 0 || m_query.rowCount() == 0)
        return false;
    return m_query.flag(m_query.position(), binding.column);
}

void FieldBinding::refresh()
{
    // A box keeps a value that did not change: setting it again would lay out and
    // paint its text anew on every move through a list.
    for (const Binding& b : m_bindings) {
        if (auto* edit = qobject_cast<QLineEdit*>(b.control)) {
            const QString value = b.withheld ? QString() : text(b);
            if (edit->text() != value) {
                edit->setText(value);
                // setText leaves the cursor at the end, which would scroll a long value past its
                // beginning.
                edit->setCursorPosition(0);
            }
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(b.control)) {
            const QString value = b.withheld ? QString() : text(b);
            if (memo->toPlainText() != value)
                memo->setPlainText(value);
        } else if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
            box->setChecked(!b.withheld && flag(b));
        }
    }
}

void requireFields(const Query& query, const QStringList& fields)
{
    // A closed query has no columns to check, so it passes without an error.
    if (!query.isOpen())
        return;
    for (const QString& field : fields)
        if (query.columnIndex(field) < 0)
            throw DbError("Unknown column " + field);
}
