/*
 * Builds the employee sign-up form, checks what was typed and stores it as a new account. The
 * constructor lays out the groups and creates the queries; FormShow prepares a showing by clearing
 * fields and loading the cities and degrees. The city buttons move names between two lists, and
 * Add fills a grid whose used rows m_certificateCount counts. OK runs checkEntries, store,
 * signInNewAccount and closeWith in that order, so a failed check stores nothing. The selected
 * list, the grid and its count are read again by store, so they must agree by then.
 */
#include "NewEmployeeU.h"

#include "CityLists.h"
#include "DegreeQuery.h"
#include "InsertStatement.h"
#include "NewAccount.h"
#include "database/Database.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "database/SqlValues.h"
#include "logic/EntryChecks.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/FormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using EntryChecks::require;

TNewEmployee::TNewEmployee() : Window("TNewEmployee", "New Employee Sign Up!")
{
    m_bitBtn1 = Controls::button(this, "BitBtn1", "OK");
    m_bitBtn2 = Controls::button(this, "BitBtn2", "Cancel");
    setCancelButton(m_bitBtn2);

    auto* buttons = new QHBoxLayout;
    // The leading stretch takes the spare width and pushes OK and Cancel to the far end of the
    // row.
    buttons->addStretch();
    buttons->addWidget(m_bitBtn1);
    buttons->addWidget(m_bitBtn2);

    auto* layout = new QGridLayout(this);
    // Each create function assigns the member widgets of its group, so these calls must come
    // before the minimum widths and the connections below, which use those pointers.
    layout->addWidget(createPersonalGroup(), 0, 0);
    layout->addWidget(createContactGroup(), 0, 1);
    layout->addWidget(createJobGroup(), 1, 0, 1, 2);
    layout->addWidget(createTechGroup(), 2, 0, 1, 2);
    layout->addLayout(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Widths are counted in average characters, so they follow the font: 22 for names and
    // passwords, 10 for the number fields.
    const int charWidth = fontMetrics().averageCharWidth();
    for (QLineEdit* edit : {m_fNameBox, m_lNameBox, m_passwordBox, m_rePasswordBox})
        edit->setMinimumWidth(charWidth * 22);
    for (QLineEdit* edit : {m_ageBox, m_childNoBox, m_expYearsBox, m_salaryBox})
        edit->setMinimumWidth(charWidth * 10);

    // FormShow opens this query again and closes it once the city names are in the list. The
    // degree query is not closed there, because degreeId searches it later, while the account is
    // stored.
    m_query = new Query(this);
    m_query->setObjectName(QStringLiteral("Query"));
    m_query->setReading(Query::Reading::Whole);
    m_query->setStatement(Statement("select * from City;"));
    m_query->open();
    m_query2 = createDegreeQuery(this);
    // Has no statement yet: store gives it a new one for each row it inserts.
    m_emQuery = new Query(this);
    m_emQuery->setObjectName(QStringLiteral("EmQuery"));

    // The lists and memos would ask for far more room than the form needs.
    resize(minimumSizeHint());

    // Connected to toggled, not clicked, so a change made by code, such as FormShow unchecking the
    // box, updates the child number field too.
    connect(m_marriedBox, &QCheckBox::toggled, this, &TNewEmployee::MarriedBoxClick);
    connect(m_includeBtn, &QPushButton::clicked, this, &TNewEmployee::IncludeBtnClick);
    connect(m_excludeBtn, &QPushButton::clicked, this, &TNewEmployee::ExcludeBtnClick);
    connect(m_incAllBtn, &QPushButton::clicked, this, &TNewEmployee::IncAllBtnClick);
    connect(m_exAllBtn, &QPushButton::clicked, this, &TNewEmployee::ExAllBtnClick);
    connect(m_addButton, &QPushButton::clicked, this, &TNewEmployee::AddButtonClick);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TNewEmployee::BitBtn1Click);
    // A cancelled sign-up ends with -1, a stored one with 1 in BitBtn1Click.
    connect(m_bitBtn2, &QPushButton::clicked, this, [this] { closeWith(-1); });
}

QGroupBox* TNewEmployee::createPersonalGroup()
{
    QGroupBox* group = Controls::group(this, "PersonalGroup", "Personal Information");
    m_fNameBox = Controls::edit(group, "FNameBox", "First Name");
    m_lNameBox = Controls::edit(group, "LNameBox", "Last Name");
    m_passwordBox = Controls::passwordEdit(group, "PasswordBox", "Password");
    m_rePasswordBox = Controls::passwordEdit(group, "RePasswordBox", "Retype it");
    m_sexBox = Controls::choice(group, "SexBox", "Sex", {"Male", "Female"});
    m_ageBox = Controls::edit(group, "AgeBox", "Age");
    m_marriedBox = Controls::checkBox(group, "MarriedBox", "Married");
    m_childNoBox = Controls::edit(group, "ChildNoBox", "Child No.");
    m_expYearsBox = Controls::edit(group, "ExpYearsBox", "Experience Years");
    m_employedBox = Controls::checkBox(group, "EmployedBox", "Employed");
    m_salaryBox = Controls::edit(group, "SalaryBox", "Min. Salary");

    QFormLayout* left = FormLayout::form();
    FormLayout::addRow(left, m_fNameBox, "First Name");
    FormLayout::addRow(left, m_lNameBox, "Last Name");
    FormLayout::addRow(left, m_passwordBox, "Password");
    FormLayout::addRow(left, m_rePasswordBox, "Retype it");
    FormLayout::addRow(left, m_sexBox, "  Sex");
    QFormLayout* right = FormLayout::form();
    FormLayout::addRow(right, m_ageBox, "  Age");
    // The empty label puts the check box in the field column, in line with the edits around it.
    right->addRow(QString(), m_marriedBox);
    // The label is kept because MarriedBoxClick enables and disables it together with its field.
    m_childNoLabel = FormLayout::addRow(right, m_childNoBox, "Child No.");
    FormLayout::addRow(right, m_expYearsBox, "Experience Years");
    FormLayout::addRow(right, m_salaryBox, "Min. Salary");
    right->addRow(QString(), m_employedBox);

    auto* columns = new QHBoxLayout(group);
    columns->addLayout(left, 3);
    columns->addSpacing(12);
    columns->addLayout(right, 2);
    return group;
}

// Both memos take several lines of text. Only the phone numbers are required: checkEntries has no
// test for the address.
QGroupBox* TNewEmployee::createContactGroup()
{
    QGroupBox* group = Controls::group(this, "ContactGroup", "Contact Information");
    m_addressBox = Controls::memo(group, "AddressBox", "Address");
    m_phoneNoBox = Controls::memo(group, "PhoneNoBox", "Phone Number(s)");
    FormLayout::setMinimumLines(m_addressBox, 4);
    FormLayout::setMinimumLines(m_phoneNoBox, 3);
    auto* column = new QVBoxLayout(group);
    column->addLayout(FormLayout::labelledAbove(m_addressBox, "Address"));
    column->addLayout(FormLayout::labelledAbove(m_phoneNoBox, "Phone Number(s)"));
    return group;
}

// The edit stands alone in its group, so the group's title serves as its visible label.
QGroupBox* TNewEmployee::createJobGroup()
{
    QGroupBox* group = Controls::group(this, "JobGroup", "Requested Job");
    m_jobBox = Controls::edit(group, "JobBox", "Requested Job");
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_jobBox);
    return group;
}

// Sets three columns side by side: the two memos, the city lists with the shifts, and the
// certificates. They share the spare width 3 to 4 to 3.
QGroupBox* TNewEmployee::createTechGroup()
{
    QGroupBox* group = Controls::group(this, "TechGroup", "Technical Information");
    m_resumeBox = Controls::memo(group, "ResumeBox", "Resume");
    m_expertiesBox = Controls::memo(group, "ExpertiesBox", "Experties");
    FormLayout::setMinimumLines(m_resumeBox, 5);
    FormLayout::setMinimumLines(m_expertiesBox, 4);
    auto* texts = new QVBoxLayout;
    texts->addLayout(FormLayout::labelledAbove(m_resumeBox, "Resume"));
    texts->addLayout(FormLayout::labelledAbove(m_expertiesBox, "Experties"));
    m_resumeBox->setMinimumWidth(m_resumeBox->fontMetrics().averageCharWidth() * 28);

    auto* layout = new QHBoxLayout(group);
    layout->addLayout(texts, 3);
    layout->addSpacing(8);
    layout->addLayout(createCityLists(group), 4);
    layout->addSpacing(8);
    layout->addLayout(createCertificates(group), 3);
    return group;
}

// Creates the controls as children of `parent` and returns only their arrangement. The layout has
// no owner until createTechGroup adds it to the group's own layout.
QLayout* TNewEmployee::createCityLists(QWidget* parent)
{
    m_srcList = new QListWidget(parent);
    m_srcList->setObjectName(QStringLiteral("SrcList"));
    // Only the source list sorts itself: a city moved back returns to its alphabetical place,
    // while the selected cities keep the order of arrival, which is also the order in which store
    // writes them.
    m_srcList->setSortingEnabled(true);
    m_dstList = new QListWidget(parent);
    m_dstList->setObjectName(QStringLiteral("DstList"));
    for (QListWidget* list : {m_srcList, m_dstList}) {
        // Several cities can be selected at once, and one click of > or < then moves them
        // together.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setMinimumSize(list->fontMetrics().horizontalAdvance(QStringLiteral("Ho Chi Minh City")) + 40,
                             list->fontMetrics().lineSpacing() * 12);
    }
    m_includeBtn = Controls::button(parent, "IncludeBtn", ">");
    m_incAllBtn = Controls::button(parent, "IncAllBtn", ">>");
    m_excludeBtn = Controls::button(parent, "ExcludeBtn", "<");
    m_exAllBtn = Controls::button(parent, "ExAllBtn", "<<");
    m_shiftBox1 = Controls::checkBox(parent, "ShiftBox1", "Part-Time");
    m_shiftBox2 = Controls::checkBox(parent, "ShiftBox2", "Full-Time");
    m_shiftBox3 = Controls::checkBox(parent, "ShiftBox3", "Night-Shift");

    auto* moves = new QVBoxLayout;
    // This stretch and the one after the buttons share the spare height equally, which centres the
    // buttons beside the lists.
    moves->addStretch();
    for (QPushButton* button : {m_includeBtn, m_incAllBtn, m_excludeBtn, m_exAllBtn}) {
        // The widest caption sets the width of all four buttons, so that they form an even column.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral(">>")) + 24);
        moves->addWidget(button);
    }
    moves->addStretch();

    auto* lists = new QHBoxLayout;
    lists->addLayout(FormLayout::labelledAbove(m_srcList, "Available Cities"), 1);
    lists->addLayout(moves);
    lists->addLayout(FormLayout::labelledAbove(m_dstList, "Selected Cities"), 1);

    auto* shifts = new QHBoxLayout;
    shifts->addWidget(Controls::label(parent, "ShiftsLabel", "Shifts"));
    shifts->addSpacing(8);
    for (QCheckBox* shift : {m_shiftBox1, m_shiftBox2, m_shiftBox3})
        shifts->addWidget(shift);
    shifts->addStretch();

    auto* column = new QVBoxLayout;
    column->addLayout(lists, 1);
    column->addLayout(shifts);
    return column;
}

// The grid has its MaxCertificates rows from the start, empty; m_certificateCount tells how many
// are filled. Users cannot edit the cells, so a certificate enters only through the degree and
// major fields below and AddButtonClick.
QLayout* TNewEmployee::createCertificates(QWidget* parent)
{
    m_certificatesBox = new QTableWidget(MaxCertificates, 2, parent);
    m_certificatesBox->setObjectName(QStringLiteral("CertificatesBox"));
    m_certificatesBox->setAccessibleName(QStringLiteral("Certificates"));
    m_certificatesBox->setHorizontalHeaderLabels({"Degree", "Major"});
    m_certificatesBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_certificatesBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_certificatesBox->setSelectionMode(QAbstractItemView::SingleSelection);
    m_certificatesBox->verticalHeader()->hide();
    m_certificatesBox->verticalHeader()->setDefaultSectionSize(m_certificatesBox->fontMetrics().height() + 8);
    m_certificatesBox->horizontalHeader()->setStretchLastSection(true);
    m_certificatesBox->setColumnWidth(0, m_certificatesBox->fontMetrics().horizontalAdvance("Doctorate") + 24);
    // Two and a half times the degree column: if that is 100 pixels wide, the grid gets at least
    // 250, which leaves about 150 for the stretched Major column.
    m_certificatesBox->setMinimumWidth(m_certificatesBox->columnWidth(0) * 5 / 2);
    // Neither scroll bar is needed: the last column stretches to the grid's width, and the fixed
    // height set below has room for each row.
    m_certificatesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_certificatesBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int rowHeight = m_certificatesBox->verticalHeader()->defaultSectionSize();
    // The header, the rows and the frame at top and bottom. Rows of 24 pixels, for example, add 24
    // times MaxCertificates.
    m_certificatesBox->setFixedHeight(m_certificatesBox->horizontalHeader()->sizeHint().height() +
                                      rowHeight * MaxCertificates + 2 * m_certificatesBox->frameWidth());

    // Created without choices; FormShow fills it from the degree query.
    m_degreeBox = Controls::choice(parent, "DegreeBox", "Degree");
    m_majorBox = Controls::edit(parent, "MajorBox", "Major");
    m_addButton = Controls::button(parent, "AddButton", "Add");

    QFormLayout* entry = FormLayout::form();
    FormLayout::addRow(entry, m_degreeBox, "Degree");
    FormLayout::addRow(entry, m_majorBox, "Major", m_addButton);

    auto* column = new QVBoxLayout;
    column->addLayout(FormLayout::labelledAbove(m_certificatesBox, "Certificates"));
    column->addLayout(entry);
    column->addStretch();
    return column;
}

void TNewEmployee::FormShow()
{
    for (QLineEdit* edit : {m_fNameBox, m_lNameBox, m_ageBox, m_passwordBox, m_rePasswordBox, m_childNoBox,
                            m_expYearsBox, m_majorBox, m_salaryBox})
        edit->clear();
    for (QPlainTextEdit* memo : {m_resumeBox, m_expertiesBox, m_addressBox, m_phoneNoBox})
        memo->clear();
    for (QCheckBox* box : {m_marriedBox, m_employedBox, m_shiftBox1, m_shiftBox2, m_shiftBox3})
        box->setChecked(false);
    // Called directly because toggled stays silent when the box was unchecked already, as on a
    // first showing, and the child number must be disabled then too.
    MarriedBoxClick();

    m_srcList->clear();
    m_dstList->clear();
    m_degreeBox->clear();
    // Removes the cells but keeps the rows and the headings, which are set only once, in
    // createCertificates.
    m_certificatesBox->clearContents();
    m_certificatesBox->setCurrentCell(-1, -1);

    // The names may arrive in any order, since the list sorts them as they are added. The list
    // holds its own texts, so the query can be closed afterwards.
    m_query->open();
    for (m_query->first(); !m_query->eof(); m_query->next())
        m_srcList->addItem(m_query->readText("Name"));
    m_query->close();
    m_degreeBox->addItems(degreeTitles(*m_query2));
    // Adding items to an empty combo box selects the first one. Clearing that choice makes the
    // user pick a degree, as AddButtonClick ignores an empty one.
    m_degreeBox->setCurrentIndex(-1);

    // Must return to 0 whenever the grid is cleared: store reads the cells of each counted row,
    // and a cleared cell has no item to read.
    m_certificateCount = 0;
    m_addButton->setEnabled(true);
    // Comes after the loading, since the buttons depend on how many cities each list holds.
    UpdateCityButtons();
    m_fNameBox->setFocus();
}

void TNewEmployee::done(int result)
{
    // The typed password does not outlive the showing.
    m_passwordBox->clear();
    m_rePasswordBox->clear();
    Window::done(result);
}

// Ties the child number to the check box. Unchecking also clears the text, so a number typed
// earlier does not reappear when the box is checked again.
void TNewEmployee::MarriedBoxClick()
{
    const bool married = m_marriedBox->isChecked();
    m_childNoBox->setEnabled(married);
    m_childNoLabel->setEnabled(married);
    if (!married)
        m_childNoBox->clear();
}

void TNewEmployee::IncludeBtnClick()
{
    // Taken before the move, while the selection still exists. With rows 2 and 4 of six selected,
    // first is 2; four rows remain, and row 2 is now the city that stood at 3.
    const int first = FirstSelectedIndex(*m_srcList);
    TransferSelected(*m_srcList, *m_dstList);
    // With nothing selected, first is -1: no city moves, and the top one becomes selected.
    SelectAfterMove(m_srcList, first);
}

// The same move in the other direction. The cities fall into their alphabetical places in
// m_srcList, while focus and the new selection go to m_dstList, the list they left.
void TNewEmployee::ExcludeBtnClick()
{
    const int first = FirstSelectedIndex(*m_dstList);
    TransferSelected(*m_dstList, *m_srcList);
    SelectAfterMove(m_dstList, first);
}

void TNewEmployee::IncAllBtnClick()
{
    TransferAll(*m_srcList, *m_dstList);
    // The source is empty by now, so the index has no effect: the list gets the focus and nothing
    // is selected.
    SelectAfterMove(m_srcList, 0);
}

// Leaves no city selected for the job, so < and << are disabled and checkEntries refuses OK until
// a city is chosen again.
void TNewEmployee::ExAllBtnClick()
{
    TransferAll(*m_dstList, *m_srcList);
    SelectAfterMove(m_dstList, 0);
}

// The last step of the four city buttons: it reselects in the list that lost the items, then
// matches the buttons to the new counts.
void TNewEmployee::SelectAfterMove(QListWidget* list, int index)
{
    SelectItemAfterMove(*list, index);
    UpdateCityButtons();
}

// Goes by the number of cities in each list, not by the selection, so > stays enabled while no
// city is selected. Must run after each change to either list.
void TNewEmployee::UpdateCityButtons()
{
    const bool available = m_srcList->count() > 0;
    const bool selected = m_dstList->count() > 0;
    m_includeBtn->setEnabled(available);
    m_incAllBtn->setEnabled(available);
    m_excludeBtn->setEnabled(selected);
    m_exAllBtn->setEnabled(selected);
}

void TNewEmployee::AddButtonClick()
{
    // A certificate needs both parts; with one missing the click does nothing and shows no
    // message.
    if (m_degreeBox->currentText().isEmpty() || m_majorBox->text().isEmpty())
        return;
    // A full grid refuses further certificates: Add is disabled with the ninth.
    if (m_certificateCount >= MaxCertificates)
        return;
    // The old count is the index of the first free row: with two certificates in the grid, row is
    // 2 and the count becomes 3.
    const int row = m_certificateCount++;
    m_certificatesBox->setItem(row, 0, new QTableWidgetItem(m_degreeBox->currentText()));
    m_certificatesBox->setItem(row, 1, new QTableWidgetItem(m_majorBox->text()));
    m_certificatesBox->setCurrentCell(row, 0);
    // Only the major is cleared; the chosen degree stays for the next certificate.
    m_majorBox->clear();
    m_addButton->setEnabled(m_certificateCount < MaxCertificates);
}

// Reads the form without changing it and returns the numbers already converted, so store does not
// parse them again. The first check that fails ends the method, and its message reaches
// BitBtn1Click through EntryChecks::failure.
TNewEmployee::Numbers TNewEmployee::checkEntries() const
{
    const bool married = m_marriedBox->isChecked();
    // The child number counts as missing only for a married applicant; otherwise its field is
    // disabled and empty.
    const bool personalFilled = !m_fNameBox->text().isEmpty() && !m_lNameBox->text().isEmpty() &&
                                !m_passwordBox->text().isEmpty() && !m_rePasswordBox->text().isEmpty() &&
                                !m_ageBox->text().isEmpty() && !m_expYearsBox->text().isEmpty() &&
                                !m_sexBox->currentText().isEmpty() && (!married || !m_childNoBox->text().isEmpty());
    require(personalFilled, "Please fill the personal information first");
    EntryChecks::requirePassword(m_passwordBox->text(), m_rePasswordBox->text());

    Numbers numbers;
    numbers.age = EntryChecks::integer(m_ageBox->text());
    // Both ends are accepted: 16 and 65 pass, 15 and 66 do not.
    require(numbers.age >= 16 && numbers.age <= 65, "Invalid Age field");
    // For an unmarried applicant childNo keeps no value, which store writes as null.
    if (married) {
        numbers.childNo = EntryChecks::integer(m_childNoBox->text());
        require(*numbers.childNo >= 0 && *numbers.childNo <= 9, "Invalid Child No. field");
    }
    numbers.expYears = EntryChecks::integer(m_expYearsBox->text());
    require(numbers.expYears >= 0 && numbers.expYears <= 30, "Invalid Exprience Years field");
    numbers.salary = EntryChecks::integer(m_salaryBox->text());
    require(numbers.salary >= 0, "Invalid Salary field");

    require(!m_phoneNoBox->toPlainText().isEmpty(), "Please fill the Phone Number(s) box first");
    require(!m_jobBox->text().isEmpty(), "Please fill the Job field");
    require(m_dstList->count() > 0, "Please select at least one city");
    // One shift is enough, and several may be checked; store writes each to its own column.
    require(m_shiftBox1->isChecked() || m_shiftBox2->isChecked() || m_shiftBox3->isChecked(),
            "Please select at least one shift");
    return numbers;
}

// A failed check shows its message and leaves the window open with the entries as typed. The
// sign-in follows store, so if storing throws, the shared state does not name an account that was
// never stored, and closeWith(1) is not reached.
void TNewEmployee::BitBtn1Click()
{
    runCommand([this] {
        Numbers numbers;
        if (const auto failed = EntryChecks::failure([&] { numbers = checkEntries(); })) {
            Dialogs::error(*failed);
            return;
        }
        const int userId = store(numbers);
        signInNewAccount(userId, m_fNameBox->text());
        closeWith(1);
    });
}

// Expects the form as checkEntries accepted it, with `numbers` taken from the same entries.
// Returns the new account's ID, which its city and certificate rows carry as EmployeeID.
int TNewEmployee::store(const Numbers& numbers)
{
    // Argon2id is slow by design, so the hash is made before the transaction begins and does not
    // keep it open longer.
    const QString passwordHash = PasswordHash::hash(m_passwordBox->text());
    // The account, its cities and its certificates are stored together or not at all.
    int userId = 0;
    Database::transact([&] {
        // An unmarried applicant gets a typed null as Child Number, which stays distinct from the
        // 0 of a married one without children.
        m_emQuery->setStatement(insertStatement(
            "Employee",
            {{"Password", passwordHash},
             {"First Name", SqlValue(m_fNameBox->text())},
             {"Last Name", SqlValue(m_lNameBox->text())},
             {"Age", numbers.age},
             {"Sex", SqlValue(m_sexBox->currentText())},
             {"Married", SqlBool(m_marriedBox->isChecked())},
             {"Child Number", numbers.childNo ? QVariant(*numbers.childNo) : QVariant(QMetaType::fromType<int>())},
             {"Address", SqlValue(m_addressBox->toPlainText())},
             {"Phone Number(s)", SqlValue(m_phoneNoBox->toPlainText())},
             {"Employed", SqlBool(m_employedBox->isChecked())},
             {"Salary", numbers.salary},
             {"Job", SqlValue(m_jobBox->text())},
             {"ExperienceYears", numbers.expYears},
             {"Experties", SqlValue(m_expertiesBox->toPlainText())},
             {"Resume", SqlValue(m_resumeBox->toPlainText())},
             {"Shift1", SqlBool(m_shiftBox1->isChecked())},
             {"Shift2", SqlBool(m_shiftBox2->isChecked())},
             {"Shift3", SqlBool(m_shiftBox3->isChecked())},
             {"Found", SqlBool(false)}}));
        // The Employee row must go in first: its ID is known only now, and the inserts below need
        // it.
        userId = int(m_emQuery->insert());

        // One row for each selected city, from the top of the list: two cities give two rows with
        // the same EmployeeID.
        for (int i = 0; i < m_dstList->count(); ++i) {
            m_emQuery->setStatement(
                insertStatement("Employee_City", {{"EmployeeID", userId}, {"City", m_dstList->item(i)->text()}}));
            m_emQuery->execute();
        }
        // Stops at the count, not at the grid's row count: the rows beyond it have no items, and
        // item() would return null there.
        for (int row = 0; row < m_certificateCount; ++row) {
            // The grid holds the degree's title, so its ID is looked up here. The lookup leaves a
            // filter on m_query2, which degreeTitles clears at the next FormShow.
            const QString title = m_certificatesBox->item(row, 0)->text();
            m_emQuery->setStatement(insertStatement("Employee_Degree", {{"EmployeeID", userId},
                                                                         {"DegreeID", degreeId(*m_query2, title)},
                                                                         {"Major", m_certificatesBox->item(row, 1)->text()}}));
            m_emQuery->execute();
        }
    });
    return userId;
}
