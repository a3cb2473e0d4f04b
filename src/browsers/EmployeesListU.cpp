/*
 * Shows a list of job seekers with the details of the current one, set up for each showing from
 * the shared Global() context. The constructor builds the queries and bound controls once;
 * FormShow then chooses the reading, statement and filter and opens the queries, so it must run
 * before the window is used. When the main query changes, DataSource1DataChange narrows the cities
 * and certificates to the current ID. The window closes with code 2 for OK and 3 for Accept, and
 * Accept first stores the chosen ID in Global().
 */
#include "EmployeesListU.h"

#include "BrowserControls.h"
#include "database/Query.h"
#include "database/Tally.h"
#include "database/TextOrder.h"
#include "session/Global.h"
#include "ui/Controls.h"
#include "ui/FieldBinding.h"
#include "ui/QueryGrid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kDefaultStatement = QStringLiteral("select * from Employee where Found = FALSE;");
const QString kCaption = QStringLiteral("Employees");

// The operator's list: the job seekers not placed. The database keeps its length, so
// going to its end reads one row to count it, whatever the agency's size.
Statement operatorsList()
{
    Statement list(kDefaultStatement);
    // This count must cover exactly the rows that kDefaultStatement selects. Whoever changes the
    // condition of one must change the other, or the list's length and its rows disagree.
    const Statement count = Tally::unplacedCount();
    list.countText = count.text;
    list.countValues = count.values;
    return list;
}

} // namespace

TEmployeesList::TEmployeesList() : Window("TEmployeesList", kCaption)
{
    using BrowserControls::query;
    // The job seekers are read a page at a time (their order is chosen at each
    // showing); the current one's cities and certificates are read by his key on each move.
    m_query = query(this, "Query", kDefaultStatement, Qt::CaseInsensitive, Query::Reading::Pages);
    // This statement and the next name no job seeker; the filter from DataSource1DataChange does.
    // Both must therefore keep delivering an EmployeeID column.
    m_cityQuery =
        query(this, "CityQuery", "select * from Employee_City order by " + TextOrder::bytewise("City"),
              Qt::CaseInsensitive, Query::Reading::Whole);
    m_degreeQuery = query(this, "DegreeQuery",
                          "select * from Employee_Degree, Degree where DegreeID = ID order by ID desc;",
                          Qt::CaseInsensitive, Query::Reading::Whole);
    // Made before the groups below, which bind their controls through it.
    m_fields = new FieldBinding(*m_query, this);

    m_grid = new QueryGrid(
        this, "DBGrid1", kCaption, *m_query,
        {{"ID", "ID"}, {"First Name", "First Name"}, {"Last Name", "Last Name"}, {"Job", "Requested Job"}});
    m_grid->setColumnChars({6, 18, 18, 24});
    m_grid->setVisibleRows(6);

    m_okButton = Controls::button(this, "BitBtn1", "OK");
    m_acceptButton = Controls::button(this, "AcceptButton", "Accept");
    m_exportButton = Controls::button(this, "ExportButton", "Export");
    m_okButton->setDefault(true);
    // The window has no separate Cancel button, so OK takes that part too.
    setCancelButton(m_okButton);

    m_contGroup = BrowserControls::contactGroup(this, *m_fields, "Phone Number(s)");

    QGroupBox* personal = personalGroup();
    QGroupBox* technical = technicalGroup();
    BrowserControls::layOut(this, {m_grid}, {m_okButton, m_acceptButton, m_exportButton}, personal, m_contGroup,
                            technical);

    // The handler uses m_childNoBox and m_childNoLabel, which are set in personalGroup, so the
    // connection is made after that has run.
    connect(m_query, &Query::changed, this, &TEmployeesList::DataSource1DataChange);
    connect(m_okButton, &QPushButton::clicked, this, &TEmployeesList::BitBtn1Click);
    connect(m_acceptButton, &QPushButton::clicked, this, &TEmployeesList::AcceptButtonClick);
    connect(m_exportButton, &QPushButton::clicked, this, &TEmployeesList::ExportButtonClick);
}

QGroupBox* TEmployeesList::personalGroup()
{
    QGroupBox* group = Controls::group(this, "GroupBox3", "Personal Information");
    auto* grid = new QGridLayout(group);
    using BrowserControls::edit;
    edit(grid, 0, 0, *m_fields, "SexBox", "Sex", "Sex");
    edit(grid, 0, 2, *m_fields, "AgeBox", "Age", "Age");
    QCheckBox* married = Controls::checkBox(group, "MarriedBox", "Married");
    m_fields->bind(married, "Married");
    grid->addWidget(married, 1, 0, 1, 2);
    m_childNoBox = edit(grid, 1, 2, *m_fields, "ChildNoBox", "Child No", "Child Number");
    // edit returns only the edit, so the label is found by the name derived from it: "ChildNoBox"
    // gives "ChildNoLabel". Renaming the control without this line would leave the pointer null,
    // and DataSource1DataChange uses it unchecked.
    m_childNoLabel = group->findChild<QLabel*>("ChildNoLabel");
    QCheckBox* employed = Controls::checkBox(group, "DBCheckBox1", "Employed");
    m_fields->bind(employed, "Employed");
    grid->addWidget(employed, 2, 0, 1, 2);
    edit(grid, 3, 0, *m_fields, "DBEdit3", "Experience Years", "ExperienceYears");
    edit(grid, 3, 2, *m_fields, "DBEdit1", "Salary", "Salary");
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Row 4 is empty and takes the spare height, which keeps the rows above it together.
    grid->setRowStretch(4, 1);
    return group;
}

QGroupBox* TEmployeesList::technicalGroup()
{
    QGroupBox* group = Controls::group(this, "GroupBox1", "Technical Information");
    auto* grid = new QGridLayout(group);
    using BrowserControls::memo;
    memo(grid, 0, 0, *m_fields, "DBMemo1", "Resume", "Resume", 4);
    memo(grid, 0, 1, *m_fields, "DBMemo2", "Experties", "Experties", 4);

    auto* cities = new QueryGrid(group, "DBGrid2", "Cities", *m_cityQuery, {{"City", "City"}});
    cities->setTitlesVisible(false);
    cities->setRowMarkerVisible(false);
    cities->setVisibleRows(3);
    auto* certificates = new QueryGrid(group, "DBGrid3", "Certificates", *m_degreeQuery,
                                       {{"Title", "Title"}, {"Major", "Major"}});
    certificates->setRowMarkerVisible(false);
    certificates->setColumnChars({12, 16});
    certificates->setVisibleRows(3);

    auto* lists = new QGridLayout;
    // The inner layout spans rows 0 and 1, the label row and the memo row, so the lists stand
    // beside the memos at full height while their column widths stay independent of them.
    grid->addLayout(lists, 0, 2, 2, 1);
    BrowserControls::labelledAbove(lists, 0, 0, cities, "DBGrid2", "Cities");
    BrowserControls::labelledAbove(lists, 0, 1, certificates, "DBGrid3", "Certificates");
    BrowserControls::shifts(lists, 0, 2, *m_fields);
    lists->setColumnStretch(0, 2);
    lists->setColumnStretch(1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    return group;
}

void TEmployeesList::FormShow()
{
    const GlobalState& g = Global();
    // The details are read by the key of the job seeker shown, once the list has one.
    m_cityQuery->close();
    m_degreeQuery->close();
    // Set at each showing, because the window is reused and would otherwise keep the caption of
    // the last one.
    setWindowTitle(g.ListCaption.isEmpty() ? kCaption : g.ListCaption);
    if (g.ResultsMode) {
        BrowserControls::showContacts(m_contGroup, *m_fields,
                                      g.ContactsUnlocked || g.UserRole == Role::SysAdmin);
        // Results opened as a report view can be read but not accepted.
        m_acceptButton->setVisible(!g.ReportView);
    } else {
        BrowserControls::showContacts(m_contGroup, *m_fields, true);
        m_acceptButton->setVisible(false);
    }
    m_exportButton->setVisible(BrowserControls::offersExport(g));
    m_grid->setFocus();

    // The operator's list is paged by its keys. Search results may hold one job seeker
    // several times, rows no key tells apart: their keys are counted a stretch at a time
    // in key order, their rows read a page at a time by those keys.
    m_query->setReading(g.ResultsMode ? Query::Reading::Keys : Query::Reading::Pages, QStringLiteral("ID"));
    // Without a statement in the context this is the operator's list, which brings its own count.
    // A statement from the context is used as it stands.
    m_query->setStatement(g.RecordSql.isEmpty() ? operatorsList() : g.RecordSql);
    m_query->setFilter(g.RecordFilter);
    // The main list opens before the details: its change gives them their filter, so they are read
    // for one job seeker and not for the whole table.
    m_query->open();
    for (Query* details : {m_cityQuery, m_degreeQuery})
        details->open();
    // The statement may come from the context, so the fields that the grid and the bound controls
    // rely on are checked at each showing.
    requireFields(*m_query, m_grid->queryModel()->fields() + m_fields->fields());
    // Accept names the current job seeker, so it needs one.
    m_acceptButton->setEnabled(m_query->rowCount() > 0);
    // An ID below 1 counts as no result. This comes last so that it replaces the caption set
    // above.
    if (g.ResultsMode && m_query->readInt("ID") < 1)
        setWindowTitle("No employee found");
}

void TEmployeesList::DataSource1DataChange()
{
    // For the job seeker with ID 12 the filter reads "EmployeeID = 12".
    const QString filter = "EmployeeID = " + QString::number(m_query->readInt("ID"));
    // The grids follow the job seeker in place: a move repaints their rows, not the grids.
    m_cityQuery->setFilter(filter, Query::Refilter::InPlace);
    m_degreeQuery->setFilter(filter, Query::Refilter::InPlace);
    // The child number applies to married job seekers; for others the edit and its label are
    // greyed out, though the edit stays bound to its field.
    const bool married = m_query->readBool("Married");
    m_childNoBox->setEnabled(married);
    m_childNoLabel->setEnabled(married);
}

void TEmployeesList::AcceptButtonClick()
{
    runCommand([this] {
        // The button is disabled for an empty list, but the slot is public and can be called
        // without it.
        if (m_query->rowCount() == 0)
            return;
        // Stored before closing, so that the ID is in place when the opener sees code 3.
        Global().SelectedEmployeeID = int(m_query->readInt("ID"));
        closeWith(3);
    });
}

void TEmployeesList::BitBtn1Click()
{
    // Code 2 leaves SelectedEmployeeID as it was, so its value means nothing new after OK.
    closeWith(2);
}

void TEmployeesList::RefreshKeyPress()
{
    runCommand([this] {
        BrowserControls::readAgain(*m_query, "ID");
        // Reading again can empty the list or fill it, so the button is set anew, as in FormShow.
        m_acceptButton->setEnabled(m_query->rowCount() > 0);
    });
}

void TEmployeesList::keyPressEvent(QKeyEvent* event)
{
    // F5 ends here; other keys must reach the base class, or its own key handling would stop
    // working in this window.
    if (event->key() == Qt::Key_F5)
        RefreshKeyPress();
    else
        Window::keyPressEvent(event);
}

void TEmployeesList::ExportButtonClick()
{
    BrowserControls::exportList(this, "Employees.csv",
                                [this](const QString& fileName, const ListExport::Progress& progress) {
                                    // exportList calls this function before it returns, so it can
                                    // use the window and its open query directly.
                                    return ListExport::employees(*m_query, fileName, progress);
                                });
}
