#pragma once
// The products the till sells (tblProducts), found by key or by name.

#include <QString>

class TZRVDataBaseRows;

class TZRVDataBaseProducts {
public:
    explicit TZRVDataBaseProducts(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The first row's key, or 0.
    int Exists(const QString& aName) const;
    bool Read(int aID, QString& aName, int& aQuantityPerUnit, int& aUnitCost) const;
    bool Read(const QString& aName, int& aID, int& aQuantityPerUnit, int& aUnitCost) const;
    // The new key, or 0.
    int Add(const QString& aName, int aQuantityPerUnit, int aUnitCost) const;
    bool Update(const QString& aName, int aQuantityPerUnit, int aUnitCost) const;
    bool Delete(int aID) const;
    bool Delete(const QString& aName) const;

private:
    TZRVDataBaseRows& fRows;
};
