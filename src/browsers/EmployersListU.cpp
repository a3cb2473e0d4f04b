/*
 * Shows employers and jobs side by side, with one list leading and the other following its current
 * row. Normally the employer leads and his jobs follow; in results mode the job leads and its
 * employer follows. The two change handlers form this link, and each sets a filter only in its own
 * mode. FormShow fixes the mode before it touches the queries, so it must run at each showing. The
 * user's choice goes back through Global() together with the close code.
 */
#include "EmployersListU.h"

#include "BrowserControls.h"
#include "database/Query.h"
#include "session/Global.h"
#include "ui/Controls.h"
#include "ui/FieldBinding.h"
#include "ui/QueryGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// In SQL a comparison with null is not true, so an employer whose "Password" is null is left out
// along with those reading 'out'.
const QString kEmployerStatement =
    QStringLiteral("select * from Employer where Employer.\"Password\"<>'out';");
// A job whose Requests has come down to 0 drops out of this list.
const QString kJobStatement = QStringLiteral("select * from Job where Requests > 0;");
const QString kCaption = QStringLiteral("Employers");

} // namespace

TEmployersList::TEmployersList() : Window("TEmployersList", kCaption)
{
    // Both lists are read a page at a time by their keys (search results by the keys
    // they found, see FormShow); the list that follows the other reads its rows by the
    // leading row's key on each move, in place, so its grid repaints only what changed.
    m_erQuery = BrowserControls::query(this, "ErQuery", kEmployerStatement, Qt::CaseInsensitive,
                                       Query::Reading::Pages, "ID");
    m_jobQuery = BrowserControls::query(this, "JobQuery", kJobStatement, Qt::CaseSensitive, Query::Reading::Pages,
                                        "ID");
    // Two bindings are needed because the contact group shows the current employer, while the
    // general and technical groups show the current job.
    m_employerFields = new FieldBinding(*m_erQuery, this);
    m_jobFields = new FieldBinding(*m_jobQuery, this);

    m_erGrid = new QueryGrid(this, "ErGrid", kCaption, *m_erQuery,
                             {{"ID", "ID"}, {"Title", "Title"}, {"Registration No.", "Registration No."}});
    m_erGrid->setColumnChars({6, 22, 16});
    m_erGrid->setVisibleRows(6);
    m_jobGrid = new QueryGrid(this, "JobGrid", "Jobs", *m_jobQuery, {{"ID", "Job ID"}, {"Job", "Job"}});
    m_jobGrid->setColumnChars({7, 24});
    m_jobGrid->setVisibleRows(6);

    m_okButton = Controls::button(this, "OKButton", "OK");
    m_acceptButton = Controls::button(this, "AcceptButton", "Accept");
    m_cancelButton = Controls::button(this, "CancelButton", "Cancel");
    m_exportButton = Controls::button(this, "ExportButton", "Export");
    m_okButton->setDefault(true);

    m_contGroup = BrowserControls::contactGroup(this, *m_employerFields, "Tel");

    QGroupBox* general = generalGroup();
    QGroupBox* technical = technicalGroup();
    BrowserControls::layOut(this, {m_erGrid, m_jobGrid}, {m_okButton, m_acceptButton, m_cancelButton, m_exportButton},
                            general, m_contGroup, technical);

    // Both handlers end by setting the Accept button, so they are connected after it has been
    // created.
    connect(m_erQuery, &Query::changed, this, &TEmployersList::DataSource1DataChange);
    connect(m_jobQuery, &Query::changed, this, &TEmployersList::JobSourceDataChange);
    connect(m_okButton, &QPushButton::clicked, this, &TEmployersList::OKButtonClick);
    connect(m_acceptButton, &QPushButton::clicked, this, &TEmployersList::AcceptButtonClick);
    // Closes without writing to Global(), so SelectedJobID keeps its earlier value and -1 alone
    // tells that nothing was chosen.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeWith(-1); });
    connect(m_exportButton, &QPushButton::clicked, this, &TEmployersList::ExportButtonClick);
}

QGroupBox* TEmployersList::generalGroup()
{
    QGroupBox* group = Controls::group(this, "GroupBox3", "General Information");
    auto* grid = new QGridLayout(group);
    using BrowserControls::edit;
    edit(grid, 0, 0, *m_jobFields, "DBEdit5", "Requests", "Requests");
    edit(grid, 0, 2, *m_jobFields, "SexBox", "Sex", "Sex");
    edit(grid, 1, 0, *m_jobFields, "MinAgeBox", "Min. Age", "Min. Age");
    edit(grid, 1, 2, *m_jobFields, "DBEdit2", "Max. Age", "Max. Age");
    edit(grid, 2, 0, *m_jobFields, "DBEdit3", "Min. Experience Years", "Min. Experience Years");
    edit(grid, 2, 2, *m_jobFields, "DBEdit1", "Salary", "Salary");
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The empty row 3 takes the spare height, so the edits stay together at the top.
    grid->setRowStretch(3, 1);
    return group;
}

QGroupBox* TEmployersList::technicalGroup()
{
    QGroupBox* group = Controls::group(this, "GroupBox1", "Technical Information");
    auto* grid = new QGridLayout(group);
    using BrowserControls::edit;
    using BrowserControls::memo;
    memo(grid, 0, 0, *m_jobFields, "DBMemo1", "Notes", "Notes", 4);
    memo(grid, 0, 1, *m_jobFields, "DBMemo2", "Experties", "Experties", 4);
    memo(grid, 0, 2, *m_jobFields, "DBMemo3", "Priorities", "Priorities", 4);

    auto* place = new QGridLayout;
    // A layout of its own across the three memo columns, so the widths of these edits do not
    // depend on the memos above.
    grid->addLayout(place, 2, 0, 1, 3);
    edit(place, 0, 0, *m_jobFields, "DBEdit4", "Location", "Location");
    edit(place, 0, 2, *m_jobFields, "DBEdit6", "Degree", "Degree");
    edit(place, 0, 4, *m_jobFields, "DBEdit7", "Major", "Major");
    place->setColumnStretch(1, 2);
    place->setColumnStretch(3, 1);
    place->setColumnStretch(5, 2);
    // Column 3 lies outside the stretched columns 0 to 2, so the panel keeps its natural width and
    // the memos share the rest.
    BrowserControls::shifts(grid, 0, 3, *m_jobFields);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    return group;
}

void TEmployersList::FormShow()
{
    const GlobalState& g = Global();
    // The modes are copied, so the handlers, a refresh and OK keep to this showing's mode even if
    // Global() changes while the window is open.
    m_resultsMode = g.ResultsMode;
    m_jobSelectMode = g.JobSelectMode;

    setWindowTitle(g.ListCaption.isEmpty() ? kCaption : g.ListCaption);
    m_okButton->setText(m_jobSelectMode ? "Select" : "OK");
    // The accessible name is set along with the text, so a screen reader also announces "Select"
    // during a job selection.
    m_okButton->setAccessibleName(m_okButton->text());
    m_cancelButton->setVisible(m_jobSelectMode);
    // Outside a job selection the Cancel button is hidden, so OK has to take its part.
    setCancelButton(m_jobSelectMode ? m_cancelButton : m_okButton);
    // Contacts can be withheld only among search results, where a user must have unlocked them;
    // the operator sees them in either case. The focus goes to the jobs for results and for a job
    // selection, and to the employers otherwise.
    if (m_resultsMode) {
        m_jobGrid->setFocus();
        BrowserControls::showContacts(m_contGroup, *m_employerFields,
                                      g.ContactsUnlocked || g.UserRole == Role::SysAdmin);
        m_acceptButton->setVisible(!g.ReportView);
    } else {
        (m_jobSelectMode ? m_jobGrid : m_erGrid)->setFocus();
        BrowserControls::showContacts(m_contGroup, *m_employerFields, true);
        m_acceptButton->setVisible(false);
    }
    m_exportButton->setVisible(BrowserControls::offersExport(g));

    // Both statements are replaced (closing both lists) before either list is read,
    // so linking never refilters the previous showing's rows.
    m_erQuery->setStatement(g.RecordSql.isEmpty() ? Statement(kEmployerStatement) : g.RecordSql);
    // Search results come from several cities and must be sorted anyway: their keys are
    // counted a stretch at a time and their rows read by those keys, so a move never
    // runs the search again.
    m_jobQuery->setReading(m_resultsMode ? Query::Reading::Keys : Query::Reading::Pages, QStringLiteral("ID"));
    // An empty JobSql selects the standard list of open jobs, just as an empty RecordSql selects
    // the standard list of employers above.
    m_jobQuery->setStatement(g.JobSql.isEmpty() ? Statement(kJobStatement) : g.JobSql);

    // The leading list opens first: its link gives the list it leads the filter that
    // replaces the showing's own, so that list is read once, under the link.
    Query& leading = m_resultsMode ? *m_jobQuery : *m_erQuery;
    Query& led = m_resultsMode ? *m_erQuery : *m_jobQuery;
    // Only the leading list takes a filter from the context: JobFilter in results mode,
    // RecordFilter otherwise. The other filter goes unused in that showing, since the link sets
    // the led list's filter.
    leading.setFilter(m_resultsMode ? g.JobFilter : g.RecordFilter);
    leading.open();
    led.open();
    requireFields(*m_erQuery, m_erGrid->queryModel()->fields() + m_employerFields->fields());
    // EmployerID is shown in no control, but JobSourceDataChange reads it to find the job's
    // employer, so it is required along with the visible fields.
    requireFields(*m_jobQuery,
                  m_jobGrid->queryModel()->fields() + m_jobFields->fields() + QStringList{"EmployerID"});
    // As the last step, this replaces the caption set at the top when the search found no job.
    if (m_resultsMode && m_jobQuery->readInt("ID") <= 0)
        setWindowTitle("No job found");
}

void TEmployersList::DataSource1DataChange()
{
    // Without this test a move in results mode would go round in a circle: the job filters the
    // employers, their change would filter the jobs, and the search results would shrink to one
    // employer's jobs.
    if (!m_resultsMode)
        m_jobQuery->setFilter("EmployerID = " + QString::number(m_erQuery->readInt("ID")),
                              Query::Refilter::InPlace);
    updateAcceptButton();
}

void TEmployersList::JobSourceDataChange()
{
    // The counterpart for results mode: a job whose EmployerID is 7 filters the employers by "ID =
    // 7".
    if (m_resultsMode)
        m_erQuery->setFilter("ID = " + QString::number(m_jobQuery->readInt("EmployerID")),
                             Query::Refilter::InPlace);
    updateAcceptButton();
}

// Called from both handlers, because a change in either list can leave the pair incomplete.
void TEmployersList::updateAcceptButton()
{
    // Accept names the current job and its employer, so it needs both.
    m_acceptButton->setEnabled(m_jobQuery->rowCount() > 0 && m_erQuery->rowCount() > 0);
}

void TEmployersList::OKButtonClick()
{
    runCommand([this] {
        Global().SelectedJobID = int(m_jobQuery->readInt("ID"));
        // The job is stored in both cases; the code tells them apart, 4 for a job selection and 1
        // for merely leaving the list.
        closeWith(m_jobSelectMode ? 4 : 1);
    });
}

void TEmployersList::AcceptButtonClick()
{
    runCommand([this] {
        // Repeats the button's condition, since the slot is public, so that no employer is stored
        // without a job or the other way round.
        if (m_jobQuery->rowCount() == 0 || m_erQuery->rowCount() == 0)
            return;
        Global().SelectedEmployerID = int(m_erQuery->readInt("ID"));
        Global().SelectedJobID = int(m_jobQuery->readInt("ID"));
        closeWith(3);
    });
}

void TEmployersList::RefreshKeyPress()
{
    runCommand([this] {
        // Reading the leading list again reads the one it leads through the link.
        Query& leading = m_resultsMode ? *m_jobQuery : *m_erQuery;
        Query& led = m_resultsMode ? *m_erQuery : *m_jobQuery;
        // The led row must be noted before the leading list is read again, because that refilters
        // the led list and its old place is lost.
        const int around = led.position();
        const QString kept = led.rowCount() > 0 ? led.readText("ID") : QString();
        BrowserControls::readAgain(leading, "ID");
        // The search starts at the old row number: if the job at row 4 was current and one before
        // it has gone, it is found at row 3. An empty key means that no led row was current.
        if (!kept.isEmpty())
            BrowserControls::moveToKey(led, "ID", kept, around);
    });
}

void TEmployersList::keyPressEvent(QKeyEvent* event)
{
    // The key reads both lists again, whichever grid has the focus when it reaches the window;
    // other keys go on to the base class.
    if (event->key() == Qt::Key_F5)
        RefreshKeyPress();
    else
        Window::keyPressEvent(event);
}

void TEmployersList::ExportButtonClick()
{
    BrowserControls::exportList(this, "Employers.csv",
                                [this](const QString& fileName, const ListExport::Progress& progress) {
                                    // offersExport rules out results mode and job selection, so
                                    // the employers lead here and the job query follows the
                                    // current employer when the export starts.
                                    return ListExport::employers(*m_erQuery, *m_jobQuery, fileName, progress);
                                });
}
