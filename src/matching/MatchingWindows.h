#pragma once

class TEmployeesList;
class TEmployersList;
class TReport;

// The two browsers and the report reader: the windows that the homes and the
// reader open. They are created elsewhere, once, and found here when a command runs.
class MatchingWindows
{
public:
    virtual TEmployeesList& EmployeesList() const = 0;
    virtual TEmployersList& EmployersList() const = 0;
    virtual TReport& Report() const = 0;

protected:
    ~MatchingWindows() = default;
};
