/*
 * Signs a job seeker or an employer in against the account table that the global role word names.
 * FormShow empties the fields for each showing; OK leads to login, which converts the User ID,
 * waits for the throttle, reads the account row, checks the password and reports the outcome to
 * the throttle. Only then does it fill the global user fields and close with 1. The caller must
 * set UserKind and IsEmployeeSide before showing the dialog, since the table and the columns read
 * depend on them.
 */
#include "LoginU.h"

#include "database/DbError.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "logic/SignInThrottle.h"
#include "session/Global.h"
#include "SignInWait.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Closes the query however the login ends.
struct ClosedAfterwards {
    // Held by reference, so the query must outlive this object; the dialog's own query does.
    Query& query;
    ~ClosedAfterwards() { query.close(); }
};

} // namespace

TLoginDlg::TLoginDlg() : Window("TLoginDlg", "Login")
{
    QPlainTextEdit* memo1 = Controls::helpText(this, "Memo1", helpText());

    QGroupBox* groupBox1 = Controls::group(this, "GroupBox1", "New User");
    QLabel* label3 = Controls::label(groupBox1, "Label3", "Click here to Sign Up!");
    m_button1 = Controls::button(groupBox1, "Button1", "Sign Up Now!");
    auto* newUser = new QHBoxLayout(groupBox1);
    newUser->addWidget(label3, 1);
    newUser->addWidget(m_button1);

    QGroupBox* groupBox2 = Controls::group(this, "GroupBox2", "Current User");
    m_uid = Controls::edit(groupBox2, "UID", "User ID");
    m_pass = Controls::passwordEdit(groupBox2, "Pass", "Password");
    m_okBtn = Controls::button(groupBox2, "OKBtn", "OK");
    m_cancelBtn = Controls::button(groupBox2, "CancelBtn", "Cancel");
    auto* current = new QGridLayout(groupBox2);
    current->addWidget(Controls::label(groupBox2, "Label2", "User ID", m_uid), 0, 0);
    current->addWidget(m_uid, 0, 1, 1, 3);
    current->addWidget(Controls::label(groupBox2, "Label1", "Password", m_pass), 1, 0);
    current->addWidget(m_pass, 1, 1, 1, 3);
    current->addWidget(m_okBtn, 2, 2);
    current->addWidget(m_cancelBtn, 2, 3);
    current->setColumnStretch(1, 1);
    m_okBtn->setDefault(true);
    setCancelButton(m_cancelBtn);

    auto* layout = new QGridLayout(this);
    layout->addWidget(memo1, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(groupBox1, 0, 1);
    layout->addWidget(groupBox2, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The memo is sized from its font: seven line heights for the seven lines of helpText(), so a
    // longer text needs a larger factor here.
    const QFontMetrics metrics = memo1->fontMetrics();
    memo1->setFixedSize(metrics.horizontalAdvance(QStringLiteral("and If you are already a ")) + 24,
                        metrics.lineSpacing() * 7 + 16);
    m_uid->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 18);

    m_query = new Query(this);
    m_query->setObjectName(QStringLiteral("Query"));
    m_query->setFiltered(true);

    connect(m_okBtn, &QPushButton::clicked, this, &TLoginDlg::OKBtnClick);
    connect(m_cancelBtn, &QPushButton::clicked, this, &TLoginDlg::CancelBtnClick);
    connect(m_button1, &QPushButton::clicked, this, &TLoginDlg::Button1Click);
}

QStringList TLoginDlg::helpText()
{
    return {"If you are a new user, ",
            "choose 'Sign Up Now!',",
            "",
            "and If you are already a ",
            "user enter your",
            "User ID and Password,",
            "then choose  'OK'."};
}

void TLoginDlg::FormShow()
{
    setWindowTitle(Global().UserKind + "s Login");
    m_uid->clear();
    m_pass->clear();
    m_uid->setFocus();
}

void TLoginDlg::Button1Click()
{
    closeWith(2);
}

void TLoginDlg::CancelBtnClick()
{
    closeWith(-1);
}

void TLoginDlg::done(int result)
{
    // The typed password does not outlive the showing.
    m_pass->clear();
    Window::done(result);
}

void TLoginDlg::OKBtnClick()
{
    runCommand([this] { login(); });
}

void TLoginDlg::login()
{
    bool isNumber = false;
    // Empty text, "12a" and "3000000000", which exceeds an int, all fail here. Such input returns
    // before the throttle and is not counted as a failure.
    const int id = m_uid->text().toInt(&isNumber, 10);
    if (!isNumber) {
        Dialogs::error(QString("'%1' is not a valid integer value").arg(m_uid->text()));
        return;
    }
    // The table is named by the role word; nothing else may reach the statement text.
    const QString table = Global().UserKind;
    if (table != Role::Employee && table != Role::Employer)
        throw DbError("No account table for \"" + table + "\".");

    const QString account = SignInThrottle::loginAccount(table, id);
    // Copied before the wait: events go on meanwhile, so the field can be edited, and done()
    // empties it when the dialog closes.
    const QString password = m_pass->text();
    // False means that the dialog was closed during the wait: the attempt is dropped unchecked,
    // neither a failure nor a success.
    if (!awaitSignInTurn(*this, m_okBtn, account))
        return;

    const ClosedAfterwards closeQuery{*m_query};
    m_query->setFilter(QString());
    m_query->setStatement(Statement("select * from " + table + " where ID = ?;", {id}));
    m_query->open();
    // A missing row reads as an empty password, which costs the same check as a
    // wrong one: the answer's delay does not tell whether the User ID exists.
    if (!PasswordHash::verify(password, m_query->readText("Password"))) {
        signInThrottle().failed(account);
        Dialogs::error("Invalid User ID or Password");
        return;
    }
    // The password was right, so the failures are cleared even if one of the reads below throws.
    signInThrottle().succeeded(account);

    QString name;
    bool expired = false;
    // A job seeker's account counts as expired when his row's Found is set. An employer's does
    // when none of his jobs has Requests above 0: two jobs with 0 and 0 give no row, so eof() is
    // true.
    if (Global().IsEmployeeSide) {
        name = m_query->readText("First Name");
        expired = m_query->readBool("Found");
    } else {
        // The name must be read before the query is closed and reused for the jobs, because the
        // account row is gone afterwards.
        name = m_query->readText("Title");
        m_query->close();
        m_query->setStatement(Statement("select * from Job where Requests > 0 and EmployerID = ?;", {id}));
        m_query->open();
        expired = m_query->eof();
    }
    // The global state changes only once every read has succeeded.
    GlobalState& g = Global();
    g.UserID = id;
    g.UserName = name;
    g.AccountExpired = expired;
    closeWith(1);
}
