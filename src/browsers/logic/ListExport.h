#pragma once

#include <QString>
#include <functional>

class Query;

// Writes the operator's lists to files that spreadsheets open directly, CSV or .xlsx as
// the file name's suffix says (see TableFile): the rows a
// list shows, in its order, with the details the browser shows beside them, never a
// password. The list is read in keyset pages by its order key, each page with its
// details in one or two statements, so memory stays the same whatever the list's
// length and no statement stays open between pages. The file appears under its name only
// once it is complete: a cancelled or failed export leaves an existing file as it was.
// Failures throw std::runtime_error (DbError for the database's own) with the reason.
namespace ListExport {

// Told the rows of the list written so far and the rows it holds; false cancels.
using Progress = std::function<bool(qint64 written, qint64 total)>;

enum class Outcome { Written, Cancelled };

// Rows of the list read by one statement.
constexpr int kPageRows = 5000;

// The job seekers of `list` (a list ordered by a key): every column but the password,
// then his cities and his certificates (title and major), each in one field.
Outcome employees(const Query& list, const QString& fileName, const Progress& progress, int pageRows = kPageRows);

// The employers of `employers` (a list ordered by a key), each with the jobs that
// `jobs` lists for him: a line per job with the employer's columns repeated, or one
// line with empty job fields when he has none.
Outcome employers(const Query& employers, const Query& jobs, const QString& fileName, const Progress& progress,
                  int pageRows = kPageRows);

} // namespace ListExport
