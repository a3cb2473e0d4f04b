/*
 * Runs an employer's sign-up in two steps on one form. The constructor builds the fields and
 * queries, and FormShow puts them back to their starting state and refills the lists. Next goes
 * through checkEmployer, storeEmployer and signInNewAccount, and only then does setJobPhase open
 * the job half. Add Job passes the numbers converted by checkJob to storeJob and leaves the window
 * open for another job. That order matters: storeJob takes the employer's id from Global().UserID,
 * so it relies on the sign-in done by Next. A failed check ends either command with an error box
 * before anything is stored.
 */
#include "NewEmployerU.h"

#include "DegreeQuery.h"
#include "InsertStatement.h"
#include "NewAccount.h"
#include "database/Database.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "database/SqlValues.h"
#include "logic/EntryChecks.h"
#include "session/Global.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/FormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using EntryChecks::require;

namespace {

// A degree of "-" and a major that is empty or "-" count as not given.
bool given(const QString& text)
{
    // The comparison is exact: a single space or "--" counts as given.
    return !text.isEmpty() && text != QLatin1String("-");
}

} // namespace

TNewEmployer::TNewEmployer() : Window("TNewEmployer", "New Employers Sign Up!")
{
    m_nextButton = Controls::button(this, "NextButton", "Next");
    m_cancelButton = Controls::button(this, "CancelButton", "Cancel");
    m_addButton = Controls::button(this, "AddButton", "Add Job");
    m_doneButton = Controls::button(this, "DoneButton", "Done");
    setCancelButton(m_cancelButton);

    auto* employerButtons = new QHBoxLayout;
    employerButtons->addStretch();
    employerButtons->addWidget(m_nextButton);
    employerButtons->addWidget(m_cancelButton);
    auto* jobButtons = new QHBoxLayout;
    jobButtons->addStretch();
    jobButtons->addWidget(m_addButton);
    jobButtons->addWidget(m_doneButton);

    auto* employer = new QVBoxLayout;
    // The three create functions also set the member pointers of their fields, which hold no value
    // before. The width loops below must therefore stay after them.
    employer->addWidget(createGenGroup());
    employer->addWidget(createContGroup(), 1);
    employer->addLayout(employerButtons);
    auto* jobs = new QVBoxLayout;
    jobs->addWidget(createTechGroup(), 1);
    jobs->addLayout(jobButtons);

    auto* layout = new QHBoxLayout(this);
    // Spare width is shared 2 to 5: of 700 pixels the job half gets about 500, as far as the
    // minimum sizes allow.
    layout->addLayout(employer, 2);
    layout->addLayout(jobs, 5);
    // Keeps the window from being shrunk below what the layout needs.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Widths are counted in characters so that they follow the font: at 7 pixels a character, 24
    // characters make 168 pixels.
    const int charWidth = fontMetrics().averageCharWidth();
    for (QLineEdit* edit : {m_titleBox, m_regNoBox, m_passwordBox, m_rePasswordBox})
        edit->setMinimumWidth(charWidth * 24);
    for (QLineEdit* edit : {m_requestsBox, m_minAgeBox, m_maxAgeBox, m_expYearsBox, m_salaryBox})
        edit->setMinimumWidth(charWidth * 10);
    // The memos would ask for far more room than the form needs.
    resize(minimumSizeHint());

    // The queries are children of the window and go with it. This one keeps a fixed statement that
    // FormShow merely reopens, while m_erQuery gets a new statement before each insert.
    m_query = new Query(this);
    m_query->setObjectName(QStringLiteral("Query"));
    m_query->setStatement(Statement("select * from City;"));
    // Serves both directions: FormShow reads the titles for the list through it, and storeJob
    // turns the chosen title back into an id.
    m_query2 = createDegreeQuery(this);
    m_erQuery = new Query(this);
    m_erQuery->setObjectName(QStringLiteral("ErQuery"));

    connect(m_nextButton, &QPushButton::clicked, this, &TNewEmployer::NextButtonClick);
    connect(m_addButton, &QPushButton::clicked, this, &TNewEmployer::AddButtonClick);
    // Cancel is enabled only before the employer is stored and Done only afterwards. Between these
    // two buttons, result 1 therefore means that an account exists and -1 that none was made.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeWith(-1); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { closeWith(1); });
}

// All the fields sit inside the group box, so setJobPhase can lock them together by disabling the
// group. The same holds for the other two groups.
QGroupBox* TNewEmployer::createGenGroup()
{
    m_genGroup = Controls::group(this, "GenGroup", "General Information");
    m_titleBox = Controls::edit(m_genGroup, "TitleBox", "Title");
    m_regNoBox = Controls::edit(m_genGroup, "RegNoBox", "Reg. No.");
    m_passwordBox = Controls::passwordEdit(m_genGroup, "PasswordBox", "Password");
    m_rePasswordBox = Controls::passwordEdit(m_genGroup, "RePasswordBox", "Retype it");
    QFormLayout* form = FormLayout::form();
    FormLayout::addRow(form, m_titleBox, "Title");
    FormLayout::addRow(form, m_regNoBox, "Reg. No.");
    FormLayout::addRow(form, m_passwordBox, "Password");
    FormLayout::addRow(form, m_rePasswordBox, "Retype it");
    m_genGroup->setLayout(form);
    return m_genGroup;
}

QGroupBox* TNewEmployer::createContGroup()
{
    m_contGroup = Controls::group(this, "ContGroup", "Contact Information");
    m_addressBox = Controls::memo(m_contGroup, "AddressBox", "Address");
    m_phoneNoBox = Controls::memo(m_contGroup, "PhoneNoBox", "Phone Number(s)");
    FormLayout::setMinimumLines(m_addressBox, 4);
    FormLayout::setMinimumLines(m_phoneNoBox, 3);
    auto* column = new QVBoxLayout(m_contGroup);
    column->addLayout(FormLayout::labelledAbove(m_addressBox, "Address"));
    column->addLayout(FormLayout::labelledAbove(m_phoneNoBox, "Phone Number(s)"));
    return m_contGroup;
}

QGroupBox* TNewEmployer::createTechGroup()
{
    m_techGroup = Controls::group(this, "TechGroup", "Technical Information");
    QGroupBox* g = m_techGroup;
    m_requestsBox = Controls::edit(g, "RequestsBox", "Requests");
    m_minAgeBox = Controls::edit(g, "MinAgeBox", "Min. Age");
    m_maxAgeBox = Controls::edit(g, "MaxAgeBox", "Max. Age");
    m_sexBox = Controls::choice(g, "SexBox", "Sex", {"-", "Male", "Female"});
    m_expYearsBox = Controls::edit(g, "ExpYearsBox", "Min. Experience Years");
    m_salaryBox = Controls::edit(g, "SalaryBox", "Max. Salary");
    // This list and the degree list stay empty here; FormShow fills them from the database, so
    // that they are current at each showing.
    m_locationBox = Controls::choice(g, "LocationBox", "Location");
    m_jobBox = Controls::edit(g, "JobBox", "Job");
    m_degreeBox = Controls::choice(g, "DegreeBox", "Degree");
    m_majorBox = Controls::edit(g, "MajorBox", "Major");
    // Holds the three shift boxes in one widget, so that they take a single row of the form and
    // share one accessible name.
    auto* panel2 = new QWidget(g);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setAccessibleName(QStringLiteral("Shifts"));
    m_shiftBox1 = Controls::checkBox(panel2, "ShiftBox1", "Part-Time");
    m_shiftBox2 = Controls::checkBox(panel2, "ShiftBox2", "Full-Time");
    m_shiftBox3 = Controls::checkBox(panel2, "ShiftBox3", "Night-Shift");
    auto* shifts = new QHBoxLayout(panel2);
    // Without this the boxes would stand indented against the other fields of the column.
    shifts->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox* shift : {m_shiftBox1, m_shiftBox2, m_shiftBox3})
        shifts->addWidget(shift);
    shifts->addStretch();
    m_notesBox = Controls::memo(g, "NotesBox", "Notes");
    m_expertiesBox = Controls::memo(g, "ExpertiesBox", "Experties");
    m_prioritiesBox = Controls::memo(g, "PrioritiesBox", "Priorities");

    QFormLayout* numbers = FormLayout::form();
    FormLayout::addRow(numbers, m_requestsBox, "Requests");
    FormLayout::addRow(numbers, m_minAgeBox, "Min. Age");
    FormLayout::addRow(numbers, m_maxAgeBox, "Max. Age");
    FormLayout::addRow(numbers, m_sexBox, "Sex");
    FormLayout::addRow(numbers, m_expYearsBox, "Min. Experience Years");
    FormLayout::addRow(numbers, m_salaryBox, "Max. Salary");
    QFormLayout* job = FormLayout::form();
    FormLayout::addRow(job, m_jobBox, "Job");
    FormLayout::addRow(job, m_locationBox, "Location");
    FormLayout::addRow(job, m_degreeBox, "Degree");
    FormLayout::addRow(job, m_majorBox, "Major");
    FormLayout::addRow(job, panel2, "Shifts");

    auto* top = new QHBoxLayout;
    top->addLayout(numbers, 2);
    top->addSpacing(16);
    top->addLayout(job, 3);
    auto* texts = new QHBoxLayout;
    // Each memo gets the same stretch, so the three share the width equally.
    for (auto [memo, text] : {std::pair{m_notesBox, "Notes"}, std::pair{m_expertiesBox, "Experties"},
                              std::pair{m_prioritiesBox, "Priorities"}}) {
        FormLayout::setMinimumLines(memo, 5);
        texts->addLayout(FormLayout::labelledAbove(memo, text), 1);
    }
    auto* layout = new QVBoxLayout(g);
    layout->addLayout(top);
    layout->addSpacing(6);
    // The memos take the spare height; the rows above keep theirs.
    layout->addLayout(texts, 1);
    return g;
}

void TNewEmployer::FormShow()
{
    for (QLineEdit* edit : {m_titleBox, m_regNoBox, m_passwordBox, m_rePasswordBox, m_expYearsBox, m_majorBox,
                            m_salaryBox, m_jobBox})
        edit->clear();
    for (QPlainTextEdit* memo : {m_addressBox, m_phoneNoBox, m_notesBox, m_expertiesBox, m_prioritiesBox})
        memo->clear();
    for (QCheckBox* shift : {m_shiftBox1, m_shiftBox2, m_shiftBox3})
        shift->setChecked(false);
    // These defaults are the outer limits that checkJob accepts, so an untouched age range passes.
    m_minAgeBox->setText(QStringLiteral("16"));
    m_maxAgeBox->setText(QStringLiteral("65"));
    m_requestsBox->setText(QStringLiteral("1"));
    // Both lists are emptied before the refill below; otherwise a second showing would list every
    // entry twice.
    m_degreeBox->clear();
    m_locationBox->clear();
    // Has to come before the setFocus at the end: after a showing that reached the job phase the
    // general group is still disabled, and a disabled field takes no focus.
    setJobPhase(false);

    m_query->open();
    // With no cities the loop body never runs and the list stays empty, in which case checkJob
    // refuses every job for want of a location.
    for (m_query->first(); !m_query->eof(); m_query->next())
        m_locationBox->addItem(m_query->readText("Name"));
    m_query->close();
    // Adding the first item to an empty combo box selects it. Taking the selection away leaves the
    // current text empty, so checkJob can insist on a deliberate choice.
    m_locationBox->setCurrentIndex(-1);
    // Goes in ahead of the titles so that index 0 means no degree.
    m_degreeBox->addItem(QStringLiteral("-"));
    m_degreeBox->addItems(degreeTitles(*m_query2));
    m_degreeBox->setCurrentIndex(0);
    m_titleBox->setFocus();
}

void TNewEmployer::done(int result)
{
    // The typed password does not outlive the showing.
    m_passwordBox->clear();
    m_rePasswordBox->clear();
    Window::done(result);
}

// Keeps one half of the form enabled at a time. Next stays disabled from the moment the employer
// is stored until the next FormShow, so a second press cannot store him again.
void TNewEmployer::setJobPhase(bool jobs)
{
    m_techGroup->setEnabled(jobs);
    m_addButton->setEnabled(jobs);
    m_doneButton->setEnabled(jobs);
    m_genGroup->setEnabled(!jobs);
    m_contGroup->setEnabled(!jobs);
    m_nextButton->setEnabled(!jobs);
    m_cancelButton->setEnabled(!jobs);
    // Enter presses the enabled one of Next and Add Job.
    (jobs ? m_addButton : m_nextButton)->setDefault(true);
    (jobs ? m_nextButton : m_addButton)->setDefault(false);
}

// The order decides which message appears. An empty password is reported as missing general
// information, while "abc" typed twice gets past that and fails on its length, even if the contact
// fields are blank too. Apart from the password, only emptiness is tested, so a title of one space
// passes.
void TNewEmployer::checkEmployer() const
{
    require(!m_titleBox->text().isEmpty() && !m_regNoBox->text().isEmpty() && !m_passwordBox->text().isEmpty() &&
                !m_rePasswordBox->text().isEmpty(),
            "Please fill the general information first");
    EntryChecks::requirePassword(m_passwordBox->text(), m_rePasswordBox->text());
    require(!m_phoneNoBox->toPlainText().isEmpty() && !m_addressBox->toPlainText().isEmpty(),
            "Please fill the contact information first");
}

void TNewEmployer::NextButtonClick()
{
    runCommand([this] {
        // Only failed checks are turned into text here. Exceptions from the storing below are
        // outside this call and leave the lambda, to be dealt with by runCommand.
        if (const auto failed = EntryChecks::failure([this] { checkEmployer(); })) {
            Dialogs::error(*failed);
            return;
        }
        // The phase changes last. If an exception leaves the storing or the sign-in, the form
        // stays in its first phase with the entries still in place.
        const int userId = storeEmployer();
        signInNewAccount(userId, m_titleBox->text());
        setJobPhase(true);
        // The password was needed only for the hash in storeEmployer, and the window may stay open
        // for many jobs.
        m_passwordBox->clear();
        m_rePasswordBox->clear();
        // Works only after setJobPhase(true), since the field cannot take focus while its group is
        // disabled.
        m_jobBox->setFocus();
    });
}

// Returns the id of the new row, which becomes the User ID. The password is hashed while the
// statement is being built, so that work is done before the transaction starts.
int TNewEmployer::storeEmployer()
{
    // The employer's entries are stored as typed: a "-" stays a "-".
    m_erQuery->setStatement(insertStatement("Employer", {{"Password", PasswordHash::hash(m_passwordBox->text())},
                                                         {"Title", m_titleBox->text()},
                                                         {"Address", m_addressBox->toPlainText()},
                                                         {"Tel", m_phoneNoBox->toPlainText()},
                                                         {"Registration No.", m_regNoBox->text()}}));
    // Declared outside the lambda, which returns nothing and hands the id out by reference.
    int userId = 0;
    Database::transact([&] { userId = int(m_erQuery->insert()); });
    return userId;
}

// Converts while it checks, so that storeJob need not parse the texts again. The first failure
// throws, and no half-filled Numbers ever reaches the caller.
TNewEmployer::Numbers TNewEmployer::checkJob() const
{
    Numbers numbers;
    numbers.minAge = EntryChecks::integer(m_minAgeBox->text());
    require(numbers.minAge >= 16 && numbers.minAge <= 65, "Invalid Age fields");
    numbers.maxAge = EntryChecks::integer(m_maxAgeBox->text());
    require(numbers.maxAge >= 16 && numbers.maxAge <= 65, "Invalid Age fields");
    // The comparison is strict: 30 to 31 passes, 30 to 30 is refused.
    require(numbers.minAge < numbers.maxAge, "Invalid Age fields");
    // FormShow leaves this field blank and integer refuses an empty text, so the user has to type
    // at least a 0.
    numbers.expYears = EntryChecks::integer(m_expYearsBox->text());
    require(numbers.expYears >= 0 && numbers.expYears <= 30, "Invalid Exprience Years field");
    // The one number that may be left out. An empty field leaves the optional without a value and
    // is stored as null, whereas a typed 0 is stored as 0.
    if (!m_salaryBox->text().isEmpty()) {
        numbers.salary = EntryChecks::integer(m_salaryBox->text());
        require(*numbers.salary >= 0, "Invalid Salary field");
    }
    require(!m_locationBox->currentText().isEmpty(), "Please select a Location");
    require(m_shiftBox1->isChecked() || m_shiftBox2->isChecked() || m_shiftBox3->isChecked(),
            "Please select at least one shift");
    require(!m_jobBox->text().isEmpty(), "Please fill the Job field");
    // Both sides must agree: "-" with an empty major compares false with false and passes, while
    // "-" with "Physics" compares false with true and is refused.
    require(given(m_degreeBox->currentText()) == given(m_majorBox->text()),
            "Please fill both Degree and Major fields, or none of them");
    return numbers;
}

void TNewEmployer::AddButtonClick()
{
    runCommand([this] {
        Numbers numbers;
        // The numbers are assigned only when checkJob returns, and the failing branch leaves
        // before they are used.
        if (const auto failed = EntryChecks::failure([&] { numbers = checkJob(); })) {
            Dialogs::error(*failed);
            return;
        }
        storeJob(numbers);
        Dialogs::information("Job added successfully");
        // Only these entries are reset. Ages, sex, experience, salary, location, degree, major and
        // shifts keep their values and carry over to the next job.
        m_notesBox->clear();
        m_expertiesBox->clear();
        m_prioritiesBox->clear();
        m_jobBox->clear();
        m_requestsBox->setText(QStringLiteral("1"));
    });
}

void TNewEmployer::storeJob(const Numbers& numbers)
{
    // An id of 0 is treated as no degree and stored as null below.
    const int degree = degreeId(*m_query2, m_degreeBox->currentText());
    // A null that still has the type int, so the empty number columns are bound as numbers and not
    // as untyped values.
    const QVariant noNumber(QMetaType::fromType<int>());
    // Requests has no check of its own: the database refuses what is not a small whole number.
    m_erQuery->setStatement(insertStatement(
        "Job", {{"EmployerID", Global().UserID},
                {"Requests", SqlValue(m_requestsBox->text())},
                {"Job", SqlValue(m_jobBox->text())},
                {"Location", SqlValue(m_locationBox->currentText())},
                {"Salary", numbers.salary ? QVariant(*numbers.salary) : noNumber},
                {"Shift1", SqlBool(m_shiftBox1->isChecked())},
                {"Shift2", SqlBool(m_shiftBox2->isChecked())},
                {"Shift3", SqlBool(m_shiftBox3->isChecked())},
                {"Min. Age", numbers.minAge},
                {"Max. Age", numbers.maxAge},
                {"Sex", SqlValue(m_sexBox->currentText())},
                {"Min. Experience Years", numbers.expYears},
                {"Degree", degree != 0 ? QVariant(degree) : noNumber},
                {"Major", SqlValue(m_majorBox->text())},
                {"Experties", SqlValue(m_expertiesBox->toPlainText())},
                {"Priorities", SqlValue(m_prioritiesBox->toPlainText())},
                {"Notes", SqlValue(m_notesBox->toPlainText())},
                {"Filled", 0}}));
    // Uses execute and not insert, because nothing here needs the new job's id.
    Database::transact([&] { m_erQuery->execute(); });
}
