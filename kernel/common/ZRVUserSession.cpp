/*
 * Runs a customer's session. Open starts it, stamping the start time from the server clock mirror
 * and starting the per-second timer when credit changes automatically. Each tick advances the
 * credit and copies it into the ticket or into the paying account. Close stops the timer and
 * raises OnClosing, then OnStop. The session also saves and loads itself as "Ssn_" lines, with the
 * paying record and the credit nested under prefixed keys, and sends reload requests through
 * OnSendRequest.
 */
#include "ZRVUserSession.h"

#include "ZRVErrorLogger.h"

TZRVCustomUserSession::TZRVCustomUserSession(QObject* aOwner)
    : QObject(aOwner), fCredit(new TZRVCredit(this)), fAccount(std::make_unique<TZRVUserAccount>()),
      fTicket(std::make_unique<TZRVUserTicket>()), fTimerSecond(new QTimer(this)),
      fSTimer(new TZRVServerTimerSync(this)) {
    // The credit's empty event is routed to Handler_CreditEmpty, which copies the final value into
    // the paying record first.
    fCredit->SetOnCreditEmpty([this](QObject*) { Handler_CreditEmpty(); });
    // One tick per second by default; SetChangeInterval changes it, and each tick counts as one
    // second of use.
    fTimerSecond->setInterval(1000);
    connect(fTimerSecond, &QTimer::timeout, this, &TZRVCustomUserSession::Handler_TimerSecond);
    Clear();
}

TZRVCustomUserSession::~TZRVCustomUserSession() {
    // Handler_TimerSecond checks this flag, so a tick that arrives while the session is being torn
    // down touches nothing.
    fDestroying = true;
}

void TZRVCustomUserSession::SetChangeInterval(int aMSecs) {
    if (aMSecs != fTimerSecond->interval())
        fTimerSecond->setInterval(aMSecs);
}

void TZRVCustomUserSession::Clear() {
    fOpenned = false;
    fAccount->Clear();
    fTicket->Clear();
    fStartDateTime = 0;
    fSessionType = stNone;
    fCredit->Clear();
    fWarnCreditLevel = c_DefaultWarnCreditLevel;
    fCreditLow = false;
}

bool TZRVCustomUserSession::Open() {
    // Only a first opening is refused, and only when its credit counts down and is already zero.
    // Opening an open session again restamps the start time and raises OnStart once more.
    if (!fOpenned && !fCredit->Incremental() && fCredit->CreditValue() == 0)
        return false;
    if (fAutoChangeCredit)
        fTimerSecond->start();
    fOpenned = true;
    // Now() is used only when there is no server clock mirror.
    fStartDateTime = fSTimer ? fSTimer->sDateTime() : Now();
    if (PaidByAccount()) {
        fAccount->SetLastUseTime(0);
        fAccount->SetLastUseDate(fStartDateTime);
    } else {
        fTicket->SetLastUseTime(0);
        fTicket->SetLastUseDate(fStartDateTime);
        fTicket->SetUsedFlag(true);
    }
    DoStart();
    return true;
}

void TZRVCustomUserSession::Close() {
    if (!fOpenned)
        return;
    // The timer stops before OnClosing, so no credit tick runs inside its handlers; the session
    // still reads as open until OnClosing has returned.
    fTimerSecond->stop();
    Raise(fOnClosing);
    fOpenned = false;
    DoStop();
}

void TZRVCustomUserSession::AddCredit(const QString& aReloadCode) {
    // An empty code throws before any message is built. A missing OnSendRequest, or one that
    // returns false, also throws, so callers must handle EZRVError.
    if (aReloadCode.isEmpty())
        throw EZRVError(QStringLiteral("Invalid reload code"));
    TStringList L;
    L.Add(c_msgid_UserConnection);
    L.Add(c_msgreason_AddCredit);
    L.Add(QStringLiteral("ReloadCode"), aReloadCode);
    if (!fOnSendRequest || !fOnSendRequest(L))
        throw EZRVError(QStringLiteral("No user connection established"));
}

void TZRVCustomUserSession::Handler_TimerSecond() {
    if (fDestroying)
        return;
    if (fOpenned && fAutoChangeCredit) {
        fCredit->Next();
        const uint32_t value = fCredit->CreditValue();
        // A ticket takes the new credit and one more second of use. A paying account also adds one
        // to CreditTotal. Any other session type advances the credit but copies it nowhere.
        if (fSessionType == stTicket) {
            fTicket->SetCredit(value);
            fTicket->SetLastUseTime(fTicket->LastUseTime() + 1);
        } else if (PaidByAccount()) {
            fAccount->SetCredit(value);
            fAccount->SetCreditTotal(fAccount->CreditTotal() + 1);
            fAccount->SetLastUseTime(fAccount->LastUseTime() + 1);
        }
    }
    // OnCreditChange is raised on every tick, even when nothing advanced.
    DoCreditChange();
    // The warning repeats on every tick while the credit counts down and sits at or below the
    // level, not just when it crosses. With a level of 60 and a credit of 59, OnWarnCredit fires
    // once a second. fCreditLow only records the last result.
    const bool low = fCredit->CreditValue() <= fWarnCreditLevel;
    if (low && !fCredit->Incremental())
        DoWarnCredit();
    fCreditLow = low;
}

void TZRVCustomUserSession::Handler_CreditEmpty() {
    if (fSessionType == stTicket)
        fTicket->SetCredit(fCredit->CreditValue());
    else if (PaidByAccount())
        fAccount->SetCredit(fCredit->CreditValue());
    // An incremental credit never raises OnCreditEmpty, although its value is still copied into
    // the paying record.
    if (!fCredit->Incremental())
        DoCreditEmpty();
}

void TZRVCustomUserSession::LoadFromStringList(const TStringList& List) {
    // Clear runs first, so a load that stops at an error keeps defaults for every field not yet
    // read.
    Clear();
    try {
        fStartDateTime = ReadDateTime(List, QStringLiteral("Ssn_SDT"));
        const int type = ReadInt(List, QStringLiteral("SSn_STp"));
        if (type < stNone || type > stLocalAccount)
            throw EConvertError(QStringLiteral("'%1' is not a valid session type").arg(type));
        fSessionType = TZRVSessionType(type);
        fAutoChangeCredit = ReadBool(List, QStringLiteral("Ssn_ACC"));
        // Only the record of the session's own type is read; any other type loads no account or
        // ticket.
        if (fSessionType == stAccount)
            fAccount->LoadFromStringList(
                CollectPrefixed(List, QStringLiteral("Ssn_UAt_"), QStringLiteral("UAt_")));
        else if (fSessionType == stTicket)
            fTicket->LoadFromStringList(
                CollectPrefixed(List, QStringLiteral("Ssn_UTt_"), QStringLiteral("UTt_")));
        fCredit->LoadFromStringList(
            CollectPrefixed(List, QStringLiteral("Ssn_Cdt_"), QStringLiteral("Cdt_")));
    } catch (const EZRVError& e) {
        LogError(e.Message(), QStringLiteral("ZRVUserSession"),
                 QStringLiteral("TZRVCustomUserSession.LoadFromStringList"), QStringLiteral("Free Exit"));
    }
}

TStringList TZRVCustomUserSession::SaveToStringList() const {
    TStringList L;
    L.Add(QStringLiteral("Ssn_SDT"), DateTimeToStr(fStartDateTime));
    L.Add(QStringLiteral("Ssn_STp"), IntToStr(fSessionType));
    L.Add(QStringLiteral("Ssn_ACC"), BoolToStr(fAutoChangeCredit));
    // "Ssn_" is set before the record's own "UAt_" or "UTt_" keys, which gives the "Ssn_UAt_" and
    // "Ssn_UTt_" names LoadFromStringList collects.
    if (fSessionType == stAccount)
        AddPrefixed(L, fAccount->SaveToStringList(), QStringLiteral("Ssn_"));
    else if (fSessionType == stTicket)
        AddPrefixed(L, fTicket->SaveToStringList(), QStringLiteral("Ssn_"));
    AddPrefixed(L, fCredit->SaveToStringList(), QStringLiteral("Ssn_"));
    return L;
}

void TZRVCustomUserSession::LoadFromBuffer(const QString& aBuffer) {
    TStringList L;
    L.SetText(aBuffer);
    LoadFromStringList(L);
}

QString TZRVCustomUserSession::SaveToBuffer() const {
    return SaveToStringList().Text();
}

void TZRVCustomUserSession::LogError(const QString& aMessage, const QString& aUnitName,
                                     const QString& aRoutineName, const QString& aAction) const {
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

// An unassigned event is skipped, so each Do method is a no-op when nobody listens.
void TZRVCustomUserSession::Raise(const TNotifyEvent& aEvent) {
    if (aEvent)
        aEvent(this);
}

void TZRVCustomUserSession::DoStart() {
    Raise(fOnStart);
}
void TZRVCustomUserSession::DoStop() {
    Raise(fOnStop);
}
void TZRVCustomUserSession::DoCreditEmpty() {
    Raise(fOnCreditEmpty);
}
void TZRVCustomUserSession::DoCreditChange() {
    Raise(fOnCreditChange);
}
void TZRVCustomUserSession::DoWarnCredit() {
    Raise(fOnWarnCredit);
}
