#pragma once
// The hour formulas (tblHourFormulas): the days and hours in which tickets may be used. Records
// carry a formula's window packed in one integer (see TZRVHourFormulaData).

#include <QString>

class TZRVDataBaseRows;
class TZRVStatementRun;

class TZRVDataBaseHourFormulas {
public:
    explicit TZRVDataBaseHourFormulas(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The first row's key, or 0.
    int Exists(const QString& aName) const;
    bool Read(const QString& aName, int& aID, int& aPacked) const;
    bool Read(int aID, QString& aName, int& aPacked) const;
    // The new key, or 0.
    int Add(const QString& aName, int aStartDay, int aStartHour, int aEndDay, int aEndHour) const;
    bool Update(const QString& aName, int aStartDay, int aStartHour, int aEndDay, int aEndHour) const;
    bool Delete(int aID) const;
    bool Delete(const QString& aName) const;

    // The packed formula of a row's StartDay, StartHour, EndDay and EndHour.
    static int Packed(const TZRVStatementRun& q);

private:
    TZRVDataBaseRows& fRows;
};
