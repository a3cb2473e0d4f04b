#pragma once

#include "database/Query.h"
#include "logic/ListExport.h"

#include <QList>
#include <QString>

class FieldBinding;
class QObject;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
struct GlobalState;

// The pieces both record browsers are built from: their filtered queries and the
// read-only controls bound to a query's current row, each with its label.
// Labels are named after their control: SexBox -> SexLabel, DBEdit3 -> DBEdit3Label.
namespace BrowserControls {

// A query of `owner` with filtering on, read as `reading` (ordered by `orderKey`);
// the statement is set, no row is read.
Query* query(QObject* owner, const char* name, const QString& statement, Qt::CaseSensitivity filterCase,
             Query::Reading reading, const QString& orderKey = {});

// An edit bound to `field`, at (row, column) of `grid` with its label in the cell before.
QLineEdit* edit(QGridLayout* grid, int row, int column, FieldBinding& binding, const char* name,
                const QString& label, const QString& field);

// A memo bound to `field` showing about `lines` lines, with its label above: it takes
// rows `row` and `row` + 1 of `grid`.
QPlainTextEdit* memo(QGridLayout* grid, int row, int column, FieldBinding& binding, const char* name,
                     const QString& label, const QString& field, int lines);

// `control` with its label above, in rows `row` and `row` + 1 of `grid`.
void labelledAbove(QGridLayout* grid, int row, int column, QWidget* control, const char* name,
                   const QString& label);

// The disabled panel `Panel2` with the shift boxes bound to Shift1, Shift2 and Shift3,
// with its label "Shifts" above it (rows `row` and `row` + 1).
QWidget* shifts(QGridLayout* grid, int row, int column, FieldBinding& binding);

// The group `ContGroup` "Contact Information": the memos `AddressBox` (bound to
// Address) and `PhoneNoBox` (bound to `phoneField`).
QGroupBox* contactGroup(QWidget* parent, FieldBinding& binding, const QString& phoneField);

// Shows or hides the contact group; while hidden its memos hold nothing, so no
// reader of the window's controls finds contact data the user may not see.
void showContacts(QGroupBox* group, FieldBinding& binding, bool shown);

// The window's layout: the grids (a single one spans two columns) with the buttons
// stacked beside them, the record's own group beside the contact group, and the
// technical group across the width.
void layOut(QWidget* window, const QList<QWidget*>& grids, const QList<QPushButton*>& buttons, QWidget* ownGroup,
            QWidget* contactGroup, QWidget* technicalGroup);

// F5: reads `list` again, statement and filter as they are, and keeps its current row,
// found by its `key` near where it stood, when it is still listed; otherwise the row
// now standing in its place becomes current.
void readAgain(Query& list, const QString& key);

// Makes the row whose `key` reads `value` current, looking for it near the row number
// `around`. False when it is not there.
bool moveToKey(Query& list, const QString& key, const QString& value, int around);

// Only the operator's own lists, opened from his home with the browse context reset,
// offer an export: never a user's profile, a job selection, search results or a report's details.
bool offersExport(const GlobalState& context);

// Writes a list to the file it is given, telling the progress; see ListExport.
using ListWriter = std::function<ListExport::Outcome(const QString& fileName, const ListExport::Progress& progress)>;

// Export: asks where to save the list and as what, CSV or .xlsx (suggesting `suggestedName`
// in the home folder; the chosen type's suffix replaces the other's), then runs `write` under a progress dialog whose Cancel stops it. Cancelling the
// question does nothing; a failure shows an error box with the reason.
void exportList(QWidget* window, const QString& suggestedName, const ListWriter& write);

} // namespace BrowserControls
