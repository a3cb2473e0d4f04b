#pragma once

#include <QObject>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class Query;

// Shows the current row of a query in controls bound to its columns: edits, memos
// and check boxes. The controls are read-only views; each move of the query
// refreshes them from its current row (empty, 0 or unchecked without a row).
class FieldBinding : public QObject
{
    Q_OBJECT

public:
    explicit FieldBinding(Query& query, QObject* parent = nullptr);

    void bind(QLineEdit* edit, const QString& field);
    void bind(QPlainTextEdit* memo, const QString& field);
    void bind(QCheckBox* box, const QString& field);

    // A withheld control shows nothing (empty, unchecked), whatever the row holds:
    // data the reader may not see must not sit in a hidden control either.
    void setWithheld(QWidget* control, bool withheld);

    QStringList fields() const;

private:
    struct Binding {
        QWidget* control;
        QString field;
        int column = -1; // in the open result set, -1 when absent
        bool withheld = false;
    };

    void add(QWidget* control, const QString& field);
    void resolveColumns();
    void refresh();
    QString text(const Binding& binding) const;
    bool flag(const Binding& binding) const;

    Query& m_query;
    std::vector<Binding> m_bindings;
};

// Throws DbError naming the first of `fields` that the query's open result set lacks.
void requireFields(const Query& query, const QStringList& fields);
