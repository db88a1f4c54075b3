/*
 * Serves the logins by account or ticket and the reload by a ticket's code. Read checks on this
 * server's sessions whether the name is held and claims it if free. Query then checks the record
 * and opens a session row with a fresh token on the database worker. Answer replies with the token
 * and the record's lines and logs the customer in. Forget deletes a row opened for a workstation
 * that left before its answer. The reload holds the code's record under its own token while it
 * spends the code in one atomic run. Refusals that tell whether a name or code exists are marked
 * as guesses.
 */
#include "ZRVSvrSessionRequests.h"

#include "ZRVServerClientConnection.h"
#include "ZRVServerContext.h"
#include "ZRVServerUserConnection.h"

#include <QRandomGenerator>

namespace {

const QString c_NotAssignedReload = QStringLiteral("Objet base données données non assigné");
const QString c_NoSession = QStringLiteral("Aucune session ouverte");
const QString c_CodeUsed = QStringLiteral("Ce code de recharge a déjà été utilisé !");
const QString c_TicketInUse = QStringLiteral("Ticket en cours d'utilisation");
const QString c_AccountInUse = QStringLiteral("Compte en cours d'utilisation");

// 128 random bits from the system's source.
QString NewSessionToken() {
    // Two 64-bit numbers, each printed in hex and padded to 16 digits, so the token is always 32
    // characters. For example, 0xab becomes fourteen zeros followed by "ab".
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return QString::number(bits[0], 16).rightJustified(16, u'0') +
           QString::number(bits[1], 16).rightJustified(16, u'0');
}

// An account's credit counts up when its group's authorisations hold urInfiniteCredit, and a
// ticket's when its group says so.
bool IncrementalCredit(const TZRVUserAccount& aAccount) {
    return aAccount.Group()->Authorisations().Contains(urInfiniteCredit);
}

bool IncrementalCredit(const TZRVUserTicket& aTicket) {
    return aTicket.Group()->IncrementalCredit();
}

} // namespace

// =============================================================================================
// What the logins share

TZRVSvrLogInInput TZRVSvrLogIn::Read(const QString& aName, const QString& aSecret, bool aTicket) {
    const TZRVServerContext& context = Context();
    TZRVSvrLogInInput in;
    in.Name = aName;
    in.Secret = aSecret;
    // A nonzero count means a session on this server holds the name.
    in.InUse =
        (aTicket ? context.Sessions.DuplicatedTicket(aName) : context.Sessions.DuplicatedAccount(aName)) != 0;
    in.Server = context.Identity;
    // The name is claimed only when free, so a refused duplicate does not take it.
    if (!in.InUse)
        Claim(aTicket, aName);
    return in;
}

std::optional<TZRVSessionRow> TZRVSvrLogIn::NewSession(TZRVDataBase& aDb, const TZRVSvrLogInInput& aIn,
                                                       TZRVSessionType aType, uint32_t aID, uint32_t aCredit,
                                                       bool aIncremental) {
    TZRVSessionRow row;
    row.Token = NewSessionToken();
    row.SessionType = aType;
    row.RecordID = aID;
    row.Incremental = aIncremental;
    row.Credit = aCredit;
    // OpenSession fails when a session of another server sharing the database holds the record.
    if (!aDb.OpenSession(row, aIn.Server))
        return std::nullopt;
    return row;
}

void TZRVSvrLogIn::Answer(const TOutput& aResult, const QString& aReasonLine, const QString& aFound,
                          const std::function<TStringList()>& aLogIn) {
    TStringList reply = Reply(c_msgid_UserConnection, aReasonLine);
    AddOutcome(reply, c_Found, aResult.Refusal, aFound);
    TZRVServerUserConnection& user = User();
    // The token and the record's lines go only with a successful login.
    if (aResult.Refusal.isEmpty()) {
        reply.Add(QStringLiteral("SessionToken"), aResult.Row.Token);
        reply.AddStrings(aLogIn());
    }
    // The refusal is stored even when empty.
    user.SetLoginRefusal(aResult.Refusal);
    SendReply(reply);
    // The slot may have closed while the work ran, so the user is opened only if still connected.
    if (Slot().Connected())
        user.DoOpen();
}

// A session opened for a workstation that went before its answer: nobody will carry it on.
void TZRVSvrLogIn::Forget(const TOutput& aResult) {
    TZRVDataBaseWorker* db = DataBase();
    // A refused login has no token and so no row to delete.
    if (aResult.Row.Token.isEmpty() || !db)
        return;
    db->Post(
        &Slot(), [token = aResult.Row.Token](TZRVDataBase& aDb) { return aDb.DeleteSession(token); },
        [](const TZRVDataBaseOutcome<bool>&) {});
}

// =============================================================================================
// The login with an account

void TZRVSvrGetAccount::AnswerInvalid() const {
    SendInvalid(c_msgreason_GetAccount, c_Found);
}

TZRVSvrGetAccount::TWork TZRVSvrGetAccount::Prepare() {
    const QString name = Field(QStringLiteral("AccountName"));
    const QString secret = Field(QStringLiteral("AccountPassword"));
    // Read runs now, in Prepare, so the name is claimed before the database work starts. The input
    // is captured by value.
    return [in = Read(name, secret, false)](TZRVDataBase& aDb) { return Query(in, aDb); };
}

QString TZRVSvrGetAccount::Refusal(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb, TOutput& aOut) {
    const int id = aDb.AccountExists(aIn.Name);
    // An unknown name is marked as a guess.
    if (id == 0) {
        aOut.Guess = true;
        return QStringLiteral("Compte inexistant");
    }
    aOut.Account = aDb.ReadAccount(uint32_t(id));
    if (!aOut.Account)
        return QStringLiteral("Erreur lors de la lecture du compte");
    if (!SamePassword(aOut.Account->AccountPassword(), aIn.Secret)) {
        aOut.Guess = true;
        return QStringLiteral("Mot de passe incorrect");
    }
    // Only someone who knows the password learns that the account is in use.
    if (aIn.InUse)
        return c_AccountInUse;
    // An account made by the lock screen starts inactive, so it is refused here.
    if (!aOut.Account->Active())
        return QStringLiteral("Ce compte est désactivé ! Veuillez contacter le serveur");
    return QString();
}

TZRVSvrGetAccount::TOutput TZRVSvrGetAccount::Query(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb) {
    TOutput out;
    out.Refusal = Refusal(aIn, aDb, out);
    if (!out.Refusal.isEmpty())
        return out;
    // The session starts from the credit stored on the account.
    if (auto row = NewSession(aDb, aIn, stAccount, out.Account->AccountID(), out.Account->Credit(),
                              IncrementalCredit(*out.Account)))
        out.Row = *row;
    else
        out.Refusal = c_AccountInUse; // at another café of the chain
    return out;
}

void TZRVSvrGetAccount::Apply(TOutput& aResult) {
    Answer(aResult, c_msgreason_GetAccount, QStringLiteral("Compte trouvé"), [&] {
        // The workstation gets back what the customer typed, and never the secret answer.
        TZRVUserAccount shown;
        shown.Copy(aResult.Account.get());
        shown.SetAccountPassword(Data().Values(QStringLiteral("AccountPassword")));
        shown.SetSecretAnswer(QString());
        const TStringList lines = shown.SaveToStringList();
        // The answer's lines are built before LogIn, from a copy, so the changes to the copy never
        // reach the logged-in account.
        User().LogIn(*aResult.Account, aResult.Row);
        return lines;
    });
}

// =============================================================================================
// The login with a ticket

void TZRVSvrGetTicket::AnswerInvalid() const {
    SendInvalid(c_msgreason_GetTicket, c_Found);
}

TZRVSvrGetTicket::TWork TZRVSvrGetTicket::Prepare() {
    const QString code = Field(QStringLiteral("TicketCode"));
    return [in = Read(code, QString(), true)](TZRVDataBase& aDb) { return Query(in, aDb); };
}

QString TZRVSvrGetTicket::Refusal(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb, TOutput& aOut) {
    // Checked before the database is read, so a code held here is refused at once.
    if (aIn.InUse) {
        aOut.Guess = true; // it tells a guesser that the code exists
        return c_TicketInUse;
    }
    const int id = aDb.TicketExists(aIn.Name);
    if (id == 0) {
        aOut.Guess = true;
        return QStringLiteral("Ticket introuvable");
    }
    aOut.Ticket = aDb.ReadTicket(uint32_t(id));
    // A failed read is an error, not a guess.
    return aOut.Ticket ? QString() : QStringLiteral("Erreur lors de la lecture du ticket");
}

TZRVSvrGetTicket::TOutput TZRVSvrGetTicket::Query(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb) {
    TOutput out;
    out.Refusal = Refusal(aIn, aDb, out);
    if (!out.Refusal.isEmpty())
        return out;
    if (auto row = NewSession(aDb, aIn, stTicket, out.Ticket->TicketID(), out.Ticket->Credit(),
                              IncrementalCredit(*out.Ticket))) {
        out.Row = *row;
    } else { // at another café of the chain
        // The other server's hold tells a guesser that the code exists too.
        out.Guess = true;
        out.Refusal = c_TicketInUse;
    }
    return out;
}

void TZRVSvrGetTicket::Apply(TOutput& aResult) {
    Answer(aResult, c_msgreason_GetTicket, QStringLiteral("Ticket trouvé"), [&] {
        const TStringList lines = aResult.Ticket->SaveToStringList();
        User().LogIn(*aResult.Ticket, aResult.Row);
        return lines;
    });
}

// =============================================================================================
// The reload

QString TZRVSvrAddCredit::NotAssigned() const {
    return c_NotAssignedReload;
}

void TZRVSvrAddCredit::AnswerInvalid() const {
    SendInvalid(c_msgreason_AddCredit, c_Found);
}

// fPayerToken keeps the token of the session running now, so Apply names the session that paid and
// not whichever runs on the slot when the answer comes.
TZRVSvrAddCredit::TWork TZRVSvrAddCredit::Prepare() {
    const TZRVServerContext& context = Context();
    const TZRVServerUserConnection& user = User();
    TInput in;
    in.Code = Field(QStringLiteral("ReloadCode"));
    // A reload code is spent once by the database itself: nothing holds it meanwhile.
    in.InUse = context.Sessions.DuplicatedTicket(in.Code) != 0;
    // Without a customer logged in, the reload is refused before the code is read.
    in.Allowed = user.Connected();
    in.Payer = user.SessionRow();
    in.Server = context.Identity;
    fPayerToken = in.Payer.Token;
    return [in](TZRVDataBase& aDb) { return Query(in, aDb); };
}

QString TZRVSvrAddCredit::Refusal(const TInput& aIn, TZRVDataBase& aDb, TOutput& aOut) {
    if (!aIn.Allowed)
        return c_NoSession; // the code stays as it is
    if (aIn.InUse) {
        aOut.Guess = true;
        return c_TicketInUse;
    }
    const int id = aDb.TicketExists(aIn.Code);
    if (id == 0) {
        aOut.Guess = true;
        return QStringLiteral("Code de recharge introuvable");
    }
    aOut.Ticket = aDb.ReadTicket(uint32_t(id));
    const TZRVUserTicket* ticket = aOut.Ticket.get();
    if (!ticket)
        return QStringLiteral("Erreur lors de la lecture du code de recharge");
    // A code already spent is refused and marked as a guess.
    if (ticket->UsedFlag()) {
        aOut.Guess = true;
        return c_CodeUsed;
    }
    const TDateTime now = Now();
    // The code's hour formula is checked against the current weekday and hour.
    if (!TZRVHourFormulaData::Contains(ticket->HourFormula(), DayOfTheWeek(now), HourOf(now)))
        return QStringLiteral("Ce code de recharge ne peut pas être utilisé actuellement !");
    // A code not yet sold is refused without being marked as a guess.
    if (!ticket->Active())
        return QStringLiteral("Ce code de recharge n'est pas encore vendu !");
    // A sold code never activated starts its validity with this reload.
    if (ticket->ActivationDate() != 0 && now > ticket->ActivationDate() + ticket->DaysAllowed())
        return QStringLiteral("Ce code de recharge est expiré !");
    return QString();
}

// Moves the code's credit to the session; the code may have been spent meanwhile.
// The code is held for the moment of its spending, so that a session of another server that logged
// in with it as a ticket keeps it.
TZRVSvrAddCredit::TOutput TZRVSvrAddCredit::Query(const TInput& aIn, TZRVDataBase& aDb) {
    TOutput out;
    out.Refusal = Refusal(aIn, aDb, out);
    if (!out.Refusal.isEmpty())
        return out;
    // The hold's token is "reload:" followed by the payer's token, so it never equals a login's
    // token. It is typed stTicket so that the claim meets any ticket session on the same record.
    TZRVSessionRow held;
    held.Token = QStringLiteral("reload:") + aIn.Payer.Token;
    held.SessionType = stTicket;
    held.RecordID = out.Ticket->TicketID();
    // The claim, the spending and the release run as one. RunAtomically returns the lambda's text.
    out.Refusal = aDb.RunAtomically([&] {
        // The claim fails while any session holds the code, including a login with it as a ticket
        // on another server.
        if (!aDb.ClaimRecord(held, aIn.Server, true))
            return c_TicketInUse;
        const bool spent = aDb.SpendReloadCode(held.RecordID, out.Ticket->Credit(), aIn.Payer);
        // The hold is deleted whether or not the code was spent.
        aDb.DeleteSession(held.Token);
        return spent ? QString() : c_CodeUsed;
    });
    // Any refusal from the atomic run is marked as a guess.
    out.Guess = !out.Refusal.isEmpty();
    return out;
}

void TZRVSvrAddCredit::Apply(TOutput& aResult) {
    if (!aResult.Refusal.isEmpty()) {
        // A refused reload answers under the ticket login's reason line, and a successful one
        // under the reload's.
        TStringList reply = Reply(c_msgid_UserConnection, c_msgreason_GetTicket);
        AddOutcome(reply, c_Found, aResult.Refusal, QString());
        SendReply(reply);
        return;
    }
    const uint32_t credit = aResult.Ticket->Credit();
    // The order is the grant to the paying session, then the reply, then TicketAddCredit.
    User().Granted(fPayerToken, credit);
    SendReply(Message(credit));
    TicketAddCredit(aResult.Ticket.get());
}

TStringList TZRVSvrAddCredit::Message(uint32_t aCredit) {
    TStringList reply = Reply(c_msgid_UserConnection, c_msgreason_AddCredit);
    AddOutcome(reply, c_Found, QString(),
               QStringLiteral("Ajout de crédit (%1) effectué").arg(FormatCredit(aCredit)));
    // aCredit % 3600 % 60 equals aCredit % 60. For example, 3725 seconds gives 5 seconds, 2
    // minutes and 1 hour.
    reply.Add(QStringLiteral("Seconds"), IntToStr(aCredit % 3600 % 60));
    reply.Add(QStringLiteral("Minutes"), IntToStr(aCredit % 3600 / 60));
    reply.Add(QStringLiteral("Hours"), IntToStr(aCredit / 3600));
    return reply;
}
