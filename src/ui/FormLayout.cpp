/*
 * Lays out fields with their labels, beside them in a form or above them in a column. Both ways
 * make the label through one helper, which derives its name from the field's and makes the field
 * its buddy. A field therefore needs its object name and its parent before it is added here.
 */
#include "FormLayout.h"

#include "Controls.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace FormLayout {
namespace {

QLabel* labelFor(QWidget* field, const QString& text)
{
    QString name = field->objectName();
    if (name.endsWith(QLatin1String("Box")))
        name.chop(3);
    name += QLatin1String("Label");
    return Controls::label(field->parentWidget(), name.toLatin1().constData(), text, field);
}

} // namespace

QFormLayout* form()
{
    auto* layout = new QFormLayout;
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return layout;
}

QLabel* addRow(QFormLayout* form, QWidget* field, const QString& text, QWidget* trailing)
{
    QLabel* label = labelFor(field, text);
    if (!trailing) {
        form->addRow(label, field);
        return label;
    }
    // The field takes all the spare width and the trailing widget keeps its own.
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(trailing);
    form->addRow(label, row);
    return label;
}

QVBoxLayout* labelledAbove(QWidget* field, const QString& text)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(labelFor(field, text));
    column->addWidget(field, 1);
    return column;
}

void setMinimumLines(QPlainTextEdit* memo, int lines)
{
    // Adds what surrounds the text to the lines themselves: 3 lines of 15 pixels, a document
    // margin of 4, no contents margins and a frame of 1 give 45 + 8 + 0 + 2 = 55.
    const QMargins margins = memo->contentsMargins();
    const int height = memo->fontMetrics().lineSpacing() * lines + 2 * int(memo->document()->documentMargin()) +
                       margins.top() + margins.bottom() + 2 * memo->frameWidth();
    memo->setMinimumHeight(height);
}

} // namespace FormLayout
