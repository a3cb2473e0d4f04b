#pragma once

#include "ui/Window.h"

class Forms;

// The report reader.
class TReport : public Window
{
    Q_OBJECT

public:
    explicit TReport(Forms& forms);

private:
    Forms& m_forms;
};
