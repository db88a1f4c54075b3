#pragma once
// The schema of the café database on a connection being opened: a new database gets the whole
// schema with the rows the system presumes, an existing one is checked (a database of this system,
// created with the same password) and brought up to the current schema version, and an SQLite file
// is set to its write-ahead log. The texts are ZRVSql's, of the connection's dialect.

#include <QSqlDatabase>
#include <QString>

class TZRVDataBaseSchema {
public:
    TZRVDataBaseSchema(QSqlDatabase& aDb, const QString& aPassword) : fDb(aDb), fPassword(aPassword) {}

    // Opens the connection; creates the schema when aIsNew (and in a PostgreSQL database without
    // any table), and checks an existing one otherwise. Raises EZRVError, the connection closed,
    // when it cannot open, is not a database of this system or holds another password; aShownName
    // names the database in the reason.
    void Open(bool aIsNew, const QString& aShownName);
    // SQLite: the write-ahead log, flushed at every commit (see ZRVSql::c_WriteAheadLog).
    void UseWriteAheadLog();
    // Brings a database of an older schema version up to date, in one transaction.
    void Upgrade();

private:
    void Create();
    void CheckExisting();
    // A PostgreSQL database without any table is a new one; its owner made it empty for the café.
    bool HoldsNoTable() const;
    int Version() const;
    QString Info(const QString& aName) const;

    QSqlDatabase& fDb;
    const QString& fPassword;
};
