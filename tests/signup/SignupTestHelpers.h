#pragma once

// Entering values into the sign-up windows by control name, as a user would, and
// reading back what they stored.

#include "database/Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVariantMap>
#include <QWidget>

namespace SignupTest {

template <typename T>
T* child(const QWidget& window, const QString& name)
{
    T* control = window.findChild<T*>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

// An edit or memo takes the text, a choice picks the item ("" picks none), a check
// box takes the flag.
inline void setEntry(const QWidget& window, const QString& name, const QVariant& value)
{
    QWidget* control = child<QWidget>(window, name);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value.toString());
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(value.toString());
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->setChecked(value.toBool());
    } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
        const int index = value.toString().isEmpty() ? -1 : choice->findText(value.toString());
        if (index < 0 && !value.toString().isEmpty())
            qFatal("%s has no item %s", qPrintable(name), qPrintable(value.toString()));
        choice->setCurrentIndex(index);
    } else {
        qFatal("%s takes no entry", qPrintable(name));
    }
}

// Check boxes first, so that ticking Married never clears a child number set with it.
inline void setEntries(const QWidget& window, const QVariantMap& entries)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (qobject_cast<QCheckBox*>(child<QWidget>(window, it.key())))
            setEntry(window, it.key(), it.value());
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!qobject_cast<QCheckBox*>(child<QWidget>(window, it.key())))
            setEntry(window, it.key(), it.value());
}

inline QString text(const QWidget& window, const QString& name)
{
    QWidget* control = child<QWidget>(window, name);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (auto* choice = qobject_cast<QComboBox*>(control))
        return choice->currentText();
    qFatal("%s has no text", qPrintable(name));
}

// The rows of a statement, each as column name -> value (NULL stays a null QVariant).
inline QList<QVariantMap> rows(const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(Database::connection());
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("%s failed", qPrintable(statement));
    QList<QVariantMap> result;
    while (query.next()) {
        QVariantMap row;
        for (int i = 0; i < query.record().count(); ++i)
            row.insert(query.record().fieldName(i), query.value(i));
        result << row;
    }
    return result;
}

} // namespace SignupTest
