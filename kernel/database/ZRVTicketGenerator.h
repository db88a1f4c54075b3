#pragma once
// The tickets generator: batches of fresh ticket codes, found neither in the batch nor in the
// database, for the counter to print and sell.

#include "ZRVCommon.h"

#include <QObject>
#include <QSet>

#include <utility>

class TZRVDataBase;

enum TZRVTicketCodeStyle { tcsNumericOnly, tcsAlphaNumericUpper, tcsAlphaNumericLower, tcsAlphaNumericBoth };

class TZRVTicketsGenerator : public QObject {
public:
    explicit TZRVTicketsGenerator(QObject* aOwner = nullptr);

    TZRVDataBase* DB() const { return fDb; }
    void SetDB(TZRVDataBase* aValue) { fDb = aValue; }
    const TZRVProgressEvent& OnProgress() const { return fOnProgress; }
    void SetOnProgress(TZRVProgressEvent aValue) { fOnProgress = std::move(aValue); }
    // The codes of the last batch.
    const TStringList& Codes() const { return fCodes; }
    // The database's reason when it ended the last batch; empty otherwise.
    const QString& LastError() const { return fLastError; }

    // Fills the batch with aCount codes found neither in the batch nor in the database. Raises
    // "Invalid tickets number", "Database object not assigned" or "Database not openned" before it
    // starts; false when a database error ends the batch (its reason in LastError) or no fresh
    // code can be found any more (LastError empty).
    bool Generate(int aCount, int aLength, TZRVTicketCodeStyle aStyle);
    bool Generate(int aCount, int aLength, bool aNumericOnly);
    static QString RandomCode(int aLength, TZRVTicketCodeStyle aStyle);
    static QString RandomCode(int aLength, bool aNumericOnly);
    // No code of the batch equals aCode without regard to case.
    bool Unique(const QString& aCode) const;
    void Clear();

    // Consecutive draws rejected before a batch gives up (the alphabet cannot hold enough codes).
    static constexpr int c_MaxRejectedDraws = 1000;

protected:
    virtual void DoProgress(uint32_t aPercent);

private:
    TZRVProgressEvent fOnProgress;
    TStringList fCodes;
    QSet<QString> fFolded; // the batch's codes in lower case
    QString fLastError;
    TZRVDataBase* fDb = nullptr;
};
