/*
 * Builds and arranges the bound controls that the record windows share, and holds their common
 * steps for reading a list again, finding a row and exporting. The builders create a control
 * through Controls, bind it to a field through the caller's FieldBinding and place it in a grid
 * with its label. readAgain reopens a query and relies on moveToKey to find the old row.
 * exportList leaves the writing to the caller's function and supplies the file name, the progress
 * display and the answer to Cancel.
 */
#include "BrowserControls.h"

#include "database/Query.h"
#include "database/RowPages.h"
#include "session/Global.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/FieldBinding.h"
#include "ui/logic/TableFile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace BrowserControls {
namespace {

// How far from its old place a kept row is looked for: rows that other desks added or
// removed before it move it by as many places.
constexpr int kKeptRowReach = 4 * RowPages::kPageRows;
// Down to this row the rows before the old place are read page by page; further down a
// long list is counted to its end instead, after which any page can be read by itself.
constexpr int kWalkedRows = 16 * RowPages::kPageRows;

QByteArray labelName(const char* controlName)
{
    QByteArray name(controlName);
    if (name.endsWith("Box"))
        name.chop(3);
    return name + "Label";
}

} // namespace

Query* query(QObject* owner, const char* name, const QString& statement, Qt::CaseSensitivity filterCase,
             Query::Reading reading, const QString& orderKey)
{
    auto* q = new Query(owner);
    q->setObjectName(QString::fromLatin1(name));
    q->setReading(reading, orderKey);
    q->setFiltered(true);
    q->setFilterIgnoresCase(filterCase == Qt::CaseInsensitive);
    q->setStatement(Statement(statement));
    return q;
}

QLineEdit* edit(QGridLayout* grid, int row, int column, FieldBinding& binding, const char* name,
                const QString& label, const QString& field)
{
    QWidget* parent = grid->parentWidget();
    QLineEdit* e = Controls::edit(parent, name, label);
    // Measured in the control's own font, so the minimum grows with the font.
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 12);
    binding.bind(e, field);
    // The temporary name lives until the end of this full statement, so the pointer from constData
    // stays valid for the call; it must not be kept in a variable.
    grid->addWidget(Controls::label(parent, labelName(name).constData(), label, e), row, column);
    grid->addWidget(e, row, column + 1);
    return e;
}

QPlainTextEdit* memo(QGridLayout* grid, int row, int column, FieldBinding& binding, const char* name,
                     const QString& label, const QString& field, int lines)
{
    QPlainTextEdit* m = Controls::memo(grid->parentWidget(), name, label);
    binding.bind(m, field);
    // The memo asks for `lines` lines and shares out any spare height by stretch.
    m->setMinimumHeight(m->fontMetrics().lineSpacing() * lines + 2 * m->frameWidth() + 8);
    // Ignored makes the layout disregard the memo's own size hint, so the minimum height above and
    // the row stretch decide its height.
    m->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    labelledAbove(grid, row, column, m, name, label);
    return m;
}

void labelledAbove(QGridLayout* grid, int row, int column, QWidget* control, const char* name,
                   const QString& label)
{
    grid->addWidget(Controls::label(grid->parentWidget(), labelName(name).constData(), label, control), row,
                    column);
    grid->addWidget(control, row + 1, column);
    // The control's row stretches and the label's does not, so the label stays directly above its
    // control.
    grid->setRowStretch(row + 1, 1);
}

QWidget* shifts(QGridLayout* grid, int row, int column, FieldBinding& binding)
{
    auto* panel = new QWidget(grid->parentWidget());
    panel->setObjectName("Panel2");
    panel->setAccessibleName("Shifts");
    auto* boxes = new QVBoxLayout(panel);
    boxes->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<const char*, QString>> shiftBoxes = {
        {"ShiftBox1", "Part-Time"}, {"ShiftBox2", "Full-Time"}, {"ShiftBox3", "Night-Shift"}};
    // The position in the list picks the field: "Night-Shift", at index 2, is bound to Shift3.
    // Reordering the entries would show the wrong shifts.
    for (int i = 0; i < shiftBoxes.size(); ++i) {
        QCheckBox* box = Controls::checkBox(panel, shiftBoxes[i].first, shiftBoxes[i].second);
        binding.bind(box, "Shift" + QString::number(i + 1));
        boxes->addWidget(box);
    }
    boxes->addStretch();
    // Disabling the panel disables the boxes inside it as well, so they show the record but cannot
    // be ticked.
    panel->setEnabled(false);
    labelledAbove(grid, row, column, panel, "Panel2", "Shifts");
    return panel;
}

QGroupBox* contactGroup(QWidget* parent, FieldBinding& binding, const QString& phoneField)
{
    QGroupBox* group = Controls::group(parent, "ContGroup", "Contact Information");
    auto* grid = new QGridLayout(group);
    memo(grid, 0, 0, binding, "AddressBox", "Address", "Address", 3);
    memo(grid, 2, 0, binding, "PhoneNoBox", "Phone Number(s)", phoneField, 2);
    // Each memo call has given its control's row a stretch of 1. These two lines replace that, so
    // the address in row 1 and the phone numbers in row 3 share spare height 3 to 2.
    grid->setRowStretch(1, 3);
    grid->setRowStretch(3, 2);
    return group;
}

void showContacts(QGroupBox* group, FieldBinding& binding, bool shown)
{
    group->setVisible(shown);
    // The memos are found by type, so another memo added to the group is covered too; a control of
    // a different type would need its own call.
    for (QPlainTextEdit* memo : group->findChildren<QPlainTextEdit*>())
        binding.setWithheld(memo, !shown);
}

void layOut(QWidget* window, const QList<QWidget*>& grids, const QList<QPushButton*>& buttons, QWidget* ownGroup,
            QWidget* contactGroup, QWidget* technicalGroup)
{
    auto* buttonColumn = new QVBoxLayout;
    for (QPushButton* button : buttons)
        buttonColumn->addWidget(button);
    buttonColumn->addStretch();

    auto* layout = new QGridLayout(window);
    // The buttons take column 2 of this row, so at most two grids fit side by side.
    if (grids.size() == 1)
        layout->addWidget(grids.first(), 0, 0, 1, 2);
    else
        for (int i = 0; i < grids.size(); ++i)
            layout->addWidget(grids[i], 0, i);
    layout->addLayout(buttonColumn, 0, 2);
    layout->addWidget(ownGroup, 1, 0);
    layout->addWidget(contactGroup, 1, 1, 1, 2);
    layout->addWidget(technicalGroup, 2, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 3);
    layout->setRowStretch(2, 2);
    window->resize(960, 640);
}

bool offersExport(const GlobalState& context)
{
    return context.UserRole == Role::SysAdmin && !context.ResultsMode && !context.JobSelectMode;
}

void readAgain(Query& list, const QString& key)
{
    // The place and the key must be noted before the query is closed and opened again.
    const int around = list.position();
    const QString kept = list.rowCount() > 0 ? list.readText(key) : QString();
    list.close();
    list.open();
    // Nothing is left to do when there was no key to look for, when moveToKey has already made the
    // row current, or when the list is now empty and has no row to seek.
    if (kept.isEmpty() || moveToKey(list, key, kept, around) || list.rowCount() == 0)
        return;
    // If row 7 was current and only 5 rows are left, this seeks row 4, the last one.
    list.seek(std::min(around, list.rowCount() - 1));
}

bool moveToKey(Query& list, const QString& key, const QString& value, int around)
{
    const int column = list.columnIndex(key);
    if (column < 0)
        return false;
    // Row number around + kKeptRowReach exists only once rowCount is greater than it, hence the
    // <=. If kPageRows were 100, the reach would be 400 and around = 50 would read on until 451
    // rows are there or the list ends.
    while (list.canFetchMore() && list.rowCount() <= around + kKeptRowReach) {
        if (around > kWalkedRows) {
            list.last();
            break;
        }
        list.fetchMore();
    }
    // Searches outwards from the old place: for around = 10 it tries rows 10, 9, 11, 8, 12 and so
    // on. Where several rows hold the same key the nearest one wins, and the earlier one at equal
    // distance.
    for (int distance = 0; distance <= kKeptRowReach; ++distance) {
        for (const int row : {around - distance, around + distance}) {
            if (row >= 0 && row < list.rowCount() && list.text(row, column) == value) {
                list.seek(row);
                return true;
            }
        }
    }
    return false;
}

void exportList(QWidget* window, const QString& suggestedName, const ListWriter& write)
{
    QString filter;
    const QString chosen = Dialogs::saveFileName("Export", QDir::home().filePath(suggestedName), TableFile::kFilters,
                                                 &filter);
    if (chosen.isEmpty())
        return;
    const QString fileName = TableFile::nameForFilter(chosen, filter);
    // A range from 0 to 0 shows a busy bar until the first report brings a total.
    QProgressDialog progress("Exporting...", "Cancel", 0, 0, window);
    progress.setObjectName("ExportProgress");
    progress.setWindowTitle("Export");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        write(fileName, [&progress](qint64 written, qint64 total) {
            // The counts have 64 bits but the bar takes an int, so both are capped: a total of
            // 3,000,000,000 gives a maximum of 2,147,483,647, and the bar stays full from there
            // on.
            progress.setMaximum(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
            progress.setValue(int(std::min(written, qint64(progress.maximum()))));
            // The export runs in this thread: let Cancel and the repaints through.
            QCoreApplication::processEvents();
            // False asks the writer to stop. Cancel is noticed only when the writer reports, so a
            // writer that reports seldom reacts late.
            return !progress.wasCanceled();
        });
    } catch (const std::runtime_error& error) {
        // Closes the progress dialog first, so it does not stay open beside the error box.
        progress.reset();
        Dialogs::error(QString::fromUtf8(error.what()));
    }
}

} // namespace BrowserControls
