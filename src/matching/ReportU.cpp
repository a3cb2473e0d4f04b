/*
 * Builds the report reader and takes its user through one report at a time. LoadReports empties
 * the screen and opens the list, then ShowNextReport reads the list's current row into m_shown,
 * which the buttons, the decisions and the change watch all work from. A decision runs its claim
 * and writes its result reports in one transaction, then loads the list again. Sending a request
 * uses the same m_query, so whatever needs the list after other work on that query must load it
 * afresh. The browsers get their filters and statements through Global.
 */
#include "ReportU.h"

#include "MatchingWindows.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/ChangeWatch.h"
#include "database/Database.h"
#include "database/Query.h"
#include "logic/ReportDecision.h"
#include "logic/ReportDispatch.h"
#include "logic/ReportList.h"
#include "session/Global.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>

namespace {

const QString kNextCaption = QStringLiteral("Delete this,  Next >>");
const QString kCloseCaption = QStringLiteral("Close");
const QString kAlreadyDecided = QStringLiteral("This request has already been decided.");
const QString kJobSeekerPlaced =
    QStringLiteral("This job seeker has already been placed, so the request was removed.");

// The headings end at this x, the values beside them start a few pixels on.
constexpr int kHeadingRight = 46;
constexpr int kValueLeft = 48;

QLabel* heading(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    QLabel* label = Controls::label(parent, name, text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A wider font grows the heading to the left, so the right edges stay aligned.
    const int width = std::max(kHeadingRight - left, label->sizeHint().width());
    // With `left` 9 the heading is at least 37 wide. A text that needs 45 starts at x 1 instead of
    // 9 and still ends at 46.
    label->setGeometry(kHeadingRight - width, top, width, 15);
    return label;
}

QLabel* value(QWidget* parent, const char* name, int top)
{
    QLabel* label = Controls::label(parent, name, QString());
    // 236 pixels wide: from x 48 to 284, which leaves a margin of 8 inside the panel.
    label->setGeometry(kValueLeft, top, 292 - kValueLeft - 8, 15);
    return label;
}

// The buttons keep their places; a caption too wide for its button in the running
// font is drawn condensed rather than clipped.
void fitCaption(QPushButton* button, const QString& caption)
{
    // Starts from the parent's font, not the button's own, so that the stretch set for an earlier,
    // longer caption doesn't carry over when the Next button changes its caption.
    QFont font = button->parentWidget()->font();
    const int room = button->width() - 8;
    const int needed = QFontMetrics(font).horizontalAdvance(caption);
    // The Next button is 107 wide, so it has room for 99: a caption that needs 132 is drawn at 75
    // percent. The stretch stops at 50, so a caption more than twice as wide as its room can still
    // be clipped.
    if (needed > room)
        font.setStretch(std::max(50, 100 * room / needed));
    button->setFont(font);
    button->setText(caption);
    button->setAccessibleName(caption.trimmed());
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    QPushButton* b = Controls::button(parent, name, text);
    b->setGeometry(place);
    fitCaption(b, text);
    return b;
}

} // namespace

TReport::TReport(MatchingWindows& windows, ChangeWatch& changes)
    : Window("TReport", "Report"), m_windows(windows), m_changes(changes)
{
    QFont normal = font();
    normal.setPixelSize(11);
    setFont(normal);
    setFixedSize(292, 360);

    auto* panel = new QFrame(this);
    panel->setObjectName("ReportPanel");
    panel->setGeometry(0, 0, 292, 281);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);

    heading(panel, "Label1", "From:", 9, 8);
    heading(panel, "Label2", "To:", 21, 24);
    heading(panel, "Label3", "Date:", 9, 40);
    m_fromLabel = value(panel, "FromLabel", 8);
    m_toLabel = value(panel, "ToLabel", 24);
    m_dateLabel = value(panel, "DateLabel", 40);
    // Between the date and the text, while the report on screen is decided elsewhere.
    m_decidedLabel = Controls::label(panel, "DecidedLabel", kAlreadyDecided);
    m_decidedLabel->setGeometry(8, 56, 292 - 16, 15);
    m_decidedLabel->hide();

    m_memo = Controls::memo(panel, "Memo", "Report");
    m_memo->setReadOnly(true);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont large = normal;
    large.setPixelSize(13);
    m_memo->setFont(large);
    m_memo->setGeometry(32, 72, 225, 201);

    m_jobButton = button(this, "JobButton", "Job Info", {64, 288, 75, 25});
    m_employeeButton = button(this, "EmployeeButton", "Employee Info", {152, 288, 75, 25});
    m_acceptButton = button(this, "AcceptButton", "Accept", {8, 328, 75, 25});
    m_rejectButton = button(this, "RejectButton", "Reject", {88, 328, 75, 25});
    m_nextButton = button(this, "NextButton", kNextCaption, {176, 328, 107, 25});

    // Carries the list, and is also lent to the functions that drop, claim and write reports.
    m_query = new Query(this);
    m_query->setObjectName("Query");
    m_query->setReading(Query::Reading::Pages, "ReportID"); // the list of reports, a page at a time by key
    // A query of its own, so that checking on the shown report doesn't move or replace the list
    // open in m_query.
    m_followQuery = new Query(this);
    m_followQuery->setObjectName("FollowQuery");
    m_followQuery->setReading(Query::Reading::Whole);

    connect(m_nextButton, &QPushButton::clicked, this, &TReport::NextButtonClick);
    connect(m_jobButton, &QPushButton::clicked, this, &TReport::JobButtonClick);
    connect(m_employeeButton, &QPushButton::clicked, this, &TReport::EmployeeButtonClick);
    connect(m_acceptButton, &QPushButton::clicked, this, &TReport::AcceptButtonClick);
    connect(m_rejectButton, &QPushButton::clicked, this, &TReport::RejectButtonClick);
    connect(&m_changes, &ChangeWatch::changed, this, &TReport::ChangesChange);
    // QDialog emits finished for accept, reject and done alike, so the watch started in FormShow
    // stops however the dialog ends.
    connect(this, &QDialog::finished, this, [this] { m_changes.stop(this); });
}

void TReport::FormShow()
{
    m_changes.start(this);
    Global().ResetBrowseContext();
    Global().ReportView = true;
    LoadReports();
    // LoadReports has just cleared m_shown, so this first call deletes nothing and only shows the
    // first row, or closes the window when there is none.
    ShowNextReport();
}

void TReport::setNextCaption(const QString& caption)
{
    fitCaption(m_nextButton, caption);
}

void TReport::LoadReports()
{
    // Nothing read before stays on screen or decidable, even when the list cannot be read.
    clearShownReport();
    m_query->setStatement(reportListStatement(Global().UserRole, Global().UserID));
    setNextCaption(kNextCaption);
    m_query->open();
    if (m_query->eof())
        setNextCaption(kCloseCaption);
}

void TReport::clearShownReport()
{
    // A ReportID of -1 means that no report is shown. The other methods test for it before they
    // delete, follow or decide, so a default ShownReport has to carry that value.
    m_shown = ShownReport{};
    for (QLabel* label : {m_fromLabel, m_toLabel, m_dateLabel})
        label->clear();
    m_memo->clear();
    m_decidedLabel->hide();
    m_acceptButton->setEnabled(false);
    m_rejectButton->setEnabled(false);
}

void TReport::deleteShownReport()
{
    // Another desk's decision may have taken it already; either way it is gone.
    Database::transact([&] { (void)dropRequest(*m_query, m_shown.ReportID); });
}

// Moving on is what deletes a report. With 4 and 9 listed and 4 on screen, a call deletes 4, loads
// the list again and shows 9; the next call deletes 9, finds the list empty and closes. A caller
// that must not delete the report on screen has to clear m_shown first, as LoadReports does.
void TReport::ShowNextReport()
{
    if (m_shown.ReportID != -1) {
        // The delete runs on m_query, so the list has to be opened again before eof is tested
        // below.
        deleteShownReport();
        LoadReports();
    }
    if (m_query->eof()) {
        setNextCaption(kCloseCaption);
        closeWith(2);
        return;
    }
    m_shown = readShownReport(*m_query, Global().UserRole);
    m_fromLabel->setText(m_shown.FromName);
    m_toLabel->setText(m_shown.ToName);
    // The date is taken from the query's current row, not from m_shown, so it must be read before
    // m_query moves on or is used for something else.
    m_dateLabel->setText(m_query->readText("Date"));
    ComposeReportText();
}

void TReport::ComposeReportText()
{
    const ReportPresentation shown = composeReport(m_shown, Global().UserRole);
    for (QPushButton* decision : {m_acceptButton, m_rejectButton}) {
        decision->setVisible(shown.decides);
        decision->setEnabled(shown.decides);
    }
    // A request that awaits a decision can't be passed over: Next would delete it undecided.
    m_nextButton->setEnabled(!shown.decides);
    // Kept in Global, beyond this window, and set anew for each report shown.
    Global().ContactsUnlocked = shown.contactsUnlocked;
    m_memo->setPlainText(shown.text);
}

void TReport::ChangesChange()
{
    // A change may be signalled while the window is hidden or between reports, when there is
    // nothing to follow.
    if (isVisible() && m_shown.ReportID != -1)
        runCommand([this] { followShownReport(); });
}

void TReport::followShownReport()
{
    const GlobalState& g = Global();
    m_followQuery->setStatement(reportsFromStatement(g.UserRole, g.UserID, m_shown.ReportID));
    m_followQuery->open();
    // The list is read from the shown report on, so that report, if it still exists, is the first
    // row. With 7 on screen, rows 7 and 9 mean it is still listed; row 9 alone means it is gone
    // and another follows; no rows mean it is gone and nothing follows.
    const bool listed = !m_followQuery->eof() && m_followQuery->readInt("ReportID") == m_shown.ReportID;
    const bool followed = m_followQuery->rowCount() > (listed ? 1 : 0);
    m_followQuery->close();
    if (listed)
        return;
    m_acceptButton->setEnabled(false);
    m_rejectButton->setEnabled(false);
    m_decidedLabel->show();
    // ComposeReportText disabled Next for a request to be decided. With Accept and Reject now
    // disabled as well, the operator could not leave this report unless Next came back.
    m_nextButton->setEnabled(true);
    setNextCaption(followed ? kNextCaption : kCloseCaption);
}

void TReport::NextButtonClick()
{
    runCommand([this] { ShowNextReport(); });
}

void TReport::JobButtonClick()
{
    // The browser takes its filter, statement and mode from Global, so they are set before it
    // opens. showModal returns once it is closed, and they are then cleared so that a later browse
    // doesn't start with this one job.
    GlobalState& g = Global();
    g.JobFilter = "ID=" + QString::number(m_shown.JobID);
    g.JobSql = Statement("select * from Job, Degree where Degree.ID=Job.Degree;");
    g.ResultsMode = true;
    m_windows.EmployersList().showModal();
    g.ResultsMode = false;
    g.JobFilter.clear();
    g.JobSql.clear();
}

void TReport::EmployeeButtonClick()
{
    // The same handover as in JobButtonClick, through the fields for job seeker records.
    GlobalState& g = Global();
    g.RecordFilter = "ID=" + QString::number(m_shown.EmployeeID);
    g.RecordSql = Statement("select * from Employee;");
    g.ResultsMode = true;
    m_windows.EmployeesList().showModal();
    g.ResultsMode = false;
    g.RecordFilter.clear();
    g.RecordSql.clear();
}

void TReport::SendReports(int employeeId, int employerId, int jobId)
{
    const GlobalState& g = Global();
    QString refusal;
    Database::transact([&] {
        // A user's request is for an open position and a job seeker not yet placed,
        // which no desk may fill or place before the request is stored (either then
        // drops it with the job's or the job seeker's reports).
        refusal = g.UserRole == Role::SysAdmin ? QString() : holdRequestedMatch(*m_query, employeeId, jobId);
        if (refusal.isEmpty())
            writeReports(*m_query, employeeId, employerId, jobId, g.UserRole, g.AcceptFlag);
    });
    // The box waits until the transaction has ended, so that no lock is held while the user reads
    // it. If the transaction throws, neither box appears.
    if (refusal.isEmpty())
        Dialogs::information(dispatchConfirmation(g.UserRole));
    else
        Dialogs::error(refusal);
}

void TReport::writeDecision(bool accept)
{
    GlobalState& g = Global();
    g.AcceptFlag = accept;
    // The flag is shared through Global and SendReports reads it too. The guard resets it even
    // when writeReports throws, so a later request doesn't go out marked as accepted.
    const auto cleared = qScopeGuard([&g] { g.AcceptFlag = false; });
    writeReports(*m_query, m_shown.EmployeeID, m_shown.EmployerID, m_shown.JobID, g.UserRole, g.AcceptFlag);
}

Claim TReport::storeDecision(bool accept, const std::function<Claim()>& claim)
{
    Claim outcome = Claim::AlreadyDecided;
    // The decision and its result reports are stored together or not at all; a
    // refused claim has written no more than it tells.
    Database::transact([&] {
        // The claim comes before the result reports: a desk whose claim is refused must not tell
        // the parties of a decision it didn't make.
        outcome = claim();
        if (outcome == Claim::Decided)
            writeDecision(accept);
    });
    return outcome;
}

void TReport::finishDecision(Claim outcome)
{
    switch (outcome) {
    case Claim::Decided:
        Dialogs::information(dispatchConfirmation(Global().UserRole));
        break;
    case Claim::AlreadyDecided:
        Dialogs::error(kAlreadyDecided);
        break;
    case Claim::JobSeekerPlaced:
        Dialogs::error(kJobSeekerPlaced);
        break;
    }
    // LoadReports must come first. It clears m_shown, and without that ShowNextReport would take
    // the request just handled for one that was read and try to delete it.
    LoadReports();
    ShowNextReport();
}

void TReport::AcceptButtonClick()
{
    runCommand([this] {
        // The method is public and can be called with no report on screen, when m_shown has no IDs
        // to decide on.
        if (m_shown.ReportID == -1)
            return;
        // The claim is passed as a function so that it runs inside storeDecision's transaction,
        // not before it.
        finishDecision(storeDecision(true, [this] { return placeJobSeeker(*m_query, m_shown); }));
    });
}

void TReport::RejectButtonClick()
{
    runCommand([this] {
        if (m_shown.ReportID == -1)
            return;
        finishDecision(storeDecision(false, [this] { return rejectRequest(*m_query, m_shown); }));
    });
}
