/*
 * Draws random ticket codes from a style's alphabet and builds a batch of them. A drawn code is
 * rejected when the batch already holds it without regard to case, or when the database already
 * knows it. fCodes keeps the batch in draw order, and fFolded mirrors it in lower case for the
 * uniqueness test; Clear empties both. A database must be set and open before Generate is called.
 */
#include "ZRVTicketGenerator.h"

#include "ZRVDataBase.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

TZRVTicketsGenerator::TZRVTicketsGenerator(QObject* aOwner) : QObject(aOwner) {}

namespace {
// tcsAlphaNumericBoth, and any value outside the enum, fall through to Alphanum.
QLatin1StringView Alphabet(TZRVTicketCodeStyle aStyle) {
    switch (aStyle) {
    case tcsNumericOnly:
        return QLatin1StringView(Digits, sizeof(Digits));
    case tcsAlphaNumericUpper:
        return QLatin1StringView(Alphanum_upper, sizeof(Alphanum_upper));
    case tcsAlphaNumericLower:
        return QLatin1StringView(Alphanum_lower, sizeof(Alphanum_lower));
    case tcsAlphaNumericBoth:
        break;
    }
    return QLatin1StringView(Alphanum, sizeof(Alphanum));
}

TZRVTicketCodeStyle StyleOf(bool aNumericOnly) {
    return aNumericOnly ? tcsNumericOnly : tcsAlphaNumericBoth;
}
} // namespace

// Each character is drawn on its own, uniformly, with the system generator; a length of 0 or less
// gives an empty code.
QString TZRVTicketsGenerator::RandomCode(int aLength, TZRVTicketCodeStyle aStyle) {
    const QLatin1StringView alphabet = Alphabet(aStyle);
    QString code;
    for (int i = 0; i < aLength; ++i)
        code += QChar(alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))]);
    return code;
}

QString TZRVTicketsGenerator::RandomCode(int aLength, bool aNumericOnly) {
    return RandomCode(aLength, StyleOf(aNumericOnly));
}

bool TZRVTicketsGenerator::Unique(const QString& aCode) const {
    return !fFolded.contains(aCode.toLower());
}

void TZRVTicketsGenerator::Clear() {
    fCodes.Clear();
    fFolded.clear();
}

bool TZRVTicketsGenerator::Generate(int aCount, int aLength, bool aNumericOnly) {
    return Generate(aCount, aLength, StyleOf(aNumericOnly));
}

bool TZRVTicketsGenerator::Generate(int aCount, int aLength, TZRVTicketCodeStyle aStyle) {
    if (aCount < 1)
        throw EZRVError(u"Invalid tickets number"_s);
    if (!fDb)
        throw EZRVError(u"Database object not assigned"_s);
    if (!fDb->GetOpenned())
        throw EZRVError(u"Database not openned"_s);
    Clear();
    fLastError.clear();
    try {
        int rejected = 0;
        while (fCodes.Count() < aCount) {
            const QString code = RandomCode(aLength, aStyle);
            // Only consecutive misses are counted: each accepted code resets the count. A thousand
            // misses in a row end the batch with false, and the codes found so far stay in the
            // batch.
            if (!Unique(code) || fDb->TicketExists(code) != 0) {
                if (++rejected >= c_MaxRejectedDraws)
                    return false;
                continue;
            }
            rejected = 0;
            fCodes.Add(code);
            fFolded.insert(code.toLower());
            const int accepted = fCodes.Count();
            // The product is widened before the division. For aCount 3 the reports are 33, 66 and
            // then 100.
            DoProgress(accepted == aCount ? 100 : uint32_t(qint64(accepted) * 100 / aCount));
        }
    } catch (const std::exception& e) {
        fLastError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void TZRVTicketsGenerator::DoProgress(uint32_t aPercent) {
    if (fOnProgress)
        fOnProgress(this, aPercent);
}
