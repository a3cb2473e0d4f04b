#pragma once

#include "ui/Window.h"

class FieldBinding;
class QGroupBox;
class QPushButton;
class Query;
class QueryGrid;

// The employers and jobs browser: employers and their jobs, linked one way or the
// other, with the current job's details, in the mode the browse context selects.
class TEmployersList : public Window
{
    Q_OBJECT

public:
    TEmployersList();

    void FormShow() override;
    void DataSource1DataChange();
    void JobSourceDataChange();
    void OKButtonClick();
    void AcceptButtonClick();
    void ExportButtonClick();
    // F5: reads the lists again, keeping the current rows that are still listed.
    void RefreshKeyPress();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QGroupBox* generalGroup();
    QGroupBox* technicalGroup();
    void updateAcceptButton();

    Query* m_erQuery;
    Query* m_jobQuery;
    FieldBinding* m_employerFields;
    FieldBinding* m_jobFields;
    QueryGrid* m_erGrid;
    QueryGrid* m_jobGrid;
    QPushButton* m_okButton;
    QPushButton* m_acceptButton;
    QPushButton* m_cancelButton;
    QPushButton* m_exportButton;
    QGroupBox* m_contGroup;

    // The mode of the current showing, read from the browse context when shown.
    bool m_resultsMode = false;
    bool m_jobSelectMode = false;
};
