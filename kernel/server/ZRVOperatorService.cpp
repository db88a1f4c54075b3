/*
 * Carries out the operator's commands against the database. Each public method checks its input
 * and the actor's rights, reads or changes records, and refuses by throwing EZRVError with a
 * sentence the operator can read. Changes that touch several records run their look-ups, checks
 * and writes inside one Db().RunAtomically call. Log is called after that call returns, so a
 * refused change is not logged. Till work first resumes the cashier's open till through
 * ResumeTill, and the cashier's account returned there supplies the rights for bonuses.
 */
#include "ZRVOperatorService.h"

#include "ZRVErrorLogger.h"
#include "ZRVFunctions.h"
#include "ZRVGroup.h"
#include "ZRVServerInitialisations.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include <bit>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The most seconds of credit a record's column holds.
constexpr qint64 c_MaxCredit = std::numeric_limits<int32_t>::max();

// Every refusal in this file goes through here; callers rely on it never returning.
[[noreturn]] void Refuse(const QString& aText) {
    throw EZRVError(aText);
}

// A till operation that returned false: the database refused it, and the till kept why.
void CheckRecorded(const TZRVAuctions& aTill, bool aRecorded) {
    if (!aRecorded)
        Refuse(aTill.LastError());
}

void CheckPrice(qint64 aAmount) {
    // Zero passes, so a free price is allowed.
    if (aAmount < 0)
        Refuse(u"A price cannot be negative"_s);
}

void CheckCredit(qint64 aSeconds) {
    // Only the upper bound is checked: 2147483647 s passes and 2147483648 s is refused.
    if (aSeconds > c_MaxCredit)
        Refuse(u"A credit holds at most %1 seconds"_s.arg(c_MaxCredit));
}

// The brace order follows TZRVAccountSummary's members. a.Group() is dereferenced, so the account
// must carry a group.
TZRVAccountSummary SummaryOf(const TZRVUserAccount& a) {
    return {a.AccountID(),   a.AccountName(),        a.Active(),    a.DeletedFlag(), a.Credit(),
            a.DaysAllowed(), a.Group()->GroupName(), a.FirstName(), a.SecondName(),  a.CreationDate(),
            a.LastUseDate()};
}

// The Get* helpers unpack one int into the start day and hour and the end day and hour.
TZRVHourWindow WindowOf(int32_t aPacked) {
    return {GetStartDay(aPacked), GetStartHour(aPacked), GetEndDay(aPacked), GetEndHour(aPacked)};
}

TZRVTicketSummary SummaryOf(const TZRVUserTicket& t) {
    return {t.TicketID(),
            t.Code(),
            t.Credit(),
            t.Cost(),
            t.Active(),
            t.ActivationDate(),
            t.DaysAllowed(),
            t.UsedFlag(),
            t.DeletedFlag(),
            t.PrintFlag(),
            t.LastUseDate(),
            t.HourFormulaName(),
            WindowOf(t.HourFormula()),
            t.Group()->GroupName(),
            t.CreationDate()};
}

TZRVGroupSummary SummaryOf(const TZRVGroup& g) {
    return {g.GroupID(),           g.GroupName(),  g.GroupDescription(),
            g.IncrementalCredit(), g.AutoCredit(), g.Authorisations()};
}

TZRVHourFormulaSummary HourFormulaOf(int aId, const QString& aName, int aPacked) {
    return {uint32_t(aId), aName, WindowOf(aPacked)};
}

// The summaries of a table's rows in key order; aRead gives nothing for a row gone meanwhile.
template <class Read> auto ListOf(TZRVDataBase& aDb, const ZRVSql::Table& aTable, Read&& aRead) {
    // The element type comes from what aRead returns: an optional summary gives a vector of that
    // summary. aRead(0u) appears only inside decltype and is never called.
    std::vector<typename decltype(aRead(0u))::value_type> list;
    // A key whose row is gone by the time it is read gives nullopt and is skipped.
    for (const uint32_t id : aDb.Keys(aTable))
        if (const auto summary = aRead(id))
            list.push_back(*summary);
    return list;
}

template <class Record> auto SummaryIfAny(const std::unique_ptr<Record>& aRecord) {
    // A null record gives nullopt instead of being dereferenced.
    return aRecord ? std::optional(SummaryOf(*aRecord)) : std::nullopt;
}

// 'account "NAME"' or 'ticket "CODE"'.
QString TargetName(const TZRVCreditTarget& aTarget) {
    return (aTarget.Kind == TZRVCreditTarget::Account ? u"account \"%1\""_s : u"ticket \"%1\""_s)
        .arg(aTarget.Name);
}

QString TargetText(const TZRVCreditTarget& aTarget) {
    return u"The "_s + TargetName(aTarget);
}

// The rights of aNeeded that aHeld lacks; urNone, which any group may list, is no right to lack.
TZRVUserRights Lacking(TZRVUserRights aNeeded, TZRVUserRights aHeld) {
    // These are the bits needed but not held. For example, needing {A, B} while holding {A} leaves
    // {B}.
    TZRVUserRights lacking = TZRVUserRights::FromMask(aNeeded.Mask() & ~aHeld.Mask());
    lacking.Exclude(urNone);
    return lacking;
}

} // namespace

TZRVActor TZRVActor::ServerOperator() {
    // Every mask bit is set, so the server operator holds every right, whatever their count.
    return {u"(server operator)"_s, TZRVUserRights::FromMask(~0u)};
}

namespace {} // namespace

// =============================================================================================
// Look-ups that refuse with a sentence

TZRVDataBase& TZRVOperatorService::Db() {
    // A closed database would read as empty, and a look-up would blame the operator's name.
    if (!fDb.GetOpenned())
        Refuse(u"The database is not open"_s);
    return fDb;
}

uint32_t TZRVOperatorService::AccountKey(const QString& aName) {
    // AccountExists gives the account's key, and 0 when no account has that name.
    const int id = Db().AccountExists(aName);
    if (id == 0)
        Refuse(u"There is no account named \"%1\""_s.arg(aName));
    return uint32_t(id);
}

std::unique_ptr<TZRVUserAccount> TZRVOperatorService::AccountNamed(const QString& aName) {
    // The Db() call is evaluated before its argument, so the database is already known to be open
    // when fDb is used directly. A null record is refused with a sentence naming the account.
    auto account = Db().ReadAccount(uint32_t(fDb.AccountExists(aName)));
    if (!account)
        Refuse(u"There is no account named \"%1\""_s.arg(aName));
    return account;
}

std::unique_ptr<TZRVUserTicket> TZRVOperatorService::TicketCoded(const QString& aCode) {
    auto ticket = Db().ReadTicket(uint32_t(fDb.TicketExists(aCode)));
    if (!ticket)
        Refuse(u"There is no ticket \"%1\""_s.arg(aCode));
    return ticket;
}

std::unique_ptr<TZRVGroup> TZRVOperatorService::GroupNamed(const QString& aName) {
    auto group = Db().ReadGroup(uint32_t(fDb.GroupExists(aName)));
    if (!group)
        Refuse(u"There is no group named \"%1\""_s.arg(aName));
    return group;
}

// =============================================================================================
// Rights and the log of what was given

QStringList TZRVOperatorService::RightTexts(TZRVUserRights aRights,
                                            const QString& (TZRVAuthorisation::*aText)() const) {
    QStringList texts;
    // Walks every right index; the authorisation for index i has key i + 1.
    for (int right = 0; right < c_UserRightCount; ++right) {
        if (!aRights.Contains(TZRVUserRight(right)))
            continue;
        // The authorisations are listed in the order of the rights, from key 1.
        const auto authorisation = Db().ReadAuthorisation(uint32_t(right + 1));
        // A missing authorisation row shows as "N°" plus its key, so the sentence still names
        // every lacking right.
        texts << (authorisation ? (authorisation.get()->*aText)() : u"N°%1"_s.arg(right + 1));
    }
    return texts;
}

void TZRVOperatorService::Require(const TZRVActor& aBy, TZRVUserRights aNeeded, const QString& aDoing) {
    const TZRVUserRights lacking = Lacking(aNeeded, aBy.Rights);
    // When nothing is lacking, Require returns without reading the database.
    if (lacking.Mask() == 0)
        return;
    // "le droit" is used for exactly one lacking right and "les droits" for more, with each
    // right's description in French quotes. Lacking two rights gives "… sans les droits « X », « Y
    // »".
    Refuse(u"%1 ne peut pas %2 sans %3 « %4 »"_s.arg(
        aBy.Name, aDoing, std::popcount(lacking.Mask()) == 1 ? u"le droit"_s : u"les droits"_s,
        RightTexts(lacking, &TZRVAuthorisation::Description).join(u" », « "_s)));
}

void TZRVOperatorService::Log(const char* aRoutine, const QString& aChange) {
    // The change is written as an entry tagged LOG-CONTINUE, under "TZRVOperatorService." followed
    // by the routine's name.
    LogErrorTo(fLogger, aChange, u"ZRVOperatorService"_s, u"TZRVOperatorService."_s + QLatin1String(aRoutine),
               u"LOG-CONTINUE"_s);
}

// =============================================================================================
// Reads

std::vector<TZRVAccountSummary> TZRVOperatorService::ListAccounts() {
    // Each row is read through Db() again, which rechecks that the database is open.
    return ListOf(Db(), ZRVSql::Accounts,
                  [this](uint32_t aId) { return SummaryIfAny(Db().ReadAccount(aId)); });
}

TZRVAccountSummary TZRVOperatorService::FindAccount(const QString& aName) {
    // AccountNamed refuses a missing account, so the dereference always has a record.
    return SummaryOf(*AccountNamed(aName));
}

std::vector<TZRVTicketSummary> TZRVOperatorService::ListTickets() {
    return ListOf(Db(), ZRVSql::Tickets, [this](uint32_t aId) { return SummaryIfAny(Db().ReadTicket(aId)); });
}

TZRVTicketSummary TZRVOperatorService::FindTicket(const QString& aCode) {
    return SummaryOf(*TicketCoded(aCode));
}

std::vector<TZRVGroupSummary> TZRVOperatorService::ListGroups() {
    return ListOf(Db(), ZRVSql::Groups, [this](uint32_t aId) { return SummaryIfAny(Db().ReadGroup(aId)); });
}

TZRVGroupSummary TZRVOperatorService::FindGroup(const QString& aName) {
    return SummaryOf(*GroupNamed(aName));
}

std::vector<TZRVHourFormulaSummary> TZRVOperatorService::ListHourFormulas() {
    return ListOf(Db(), ZRVSql::HourFormulas, [this](uint32_t aId) {
        QString name;
        int packed = 0;
        // ReadHourFormula fills the name and packed window for the key; false means the row is
        // gone, and it is skipped.
        const bool found = Db().ReadHourFormula(int(aId), name, packed);
        return found ? std::optional(HourFormulaOf(int(aId), name, packed)) : std::nullopt;
    });
}

TZRVHourFormulaSummary TZRVOperatorService::FindHourFormula(const QString& aName) {
    int id = 0;
    int packed = 0;
    if (!Db().ReadHourFormula(aName, id, packed))
        Refuse(u"There is no hour formula named \"%1\""_s.arg(aName));
    return HourFormulaOf(id, aName, packed);
}

std::vector<TZRVProductSummary> TZRVOperatorService::ListProducts() {
    return ListOf(Db(), ZRVSql::Products, [this](uint32_t aId) {
        // The id comes from the key, and ReadProduct fills the other fields.
        TZRVProductSummary product{aId, {}, 0, 0};
        const bool found =
            Db().ReadProduct(int(aId), product.Name, product.QuantityPerUnit, product.UnitCost);
        return found ? std::optional(product) : std::nullopt;
    });
}

TZRVProductSummary TZRVOperatorService::FindProduct(const QString& aName) {
    int id = 0;
    // The name is kept as asked, and the id is filled in by the look-up.
    TZRVProductSummary product{0, aName, 0, 0};
    if (!Db().ReadProduct(aName, id, product.QuantityPerUnit, product.UnitCost))
        Refuse(u"There is no product named \"%1\""_s.arg(aName));
    product.Id = uint32_t(id);
    return product;
}

// =============================================================================================
// What the café offers

TZRVAccountSummary TZRVOperatorService::CreateAccount(const TZRVNewAccount& aAccount, const TZRVActor& aBy) {
    // The right to create comes first, then text, name, password and credit; the group's rights
    // and the bonus right are checked last.
    Require(aBy, {urCreateAccounts}, u"créer des comptes"_s);
    // All six texts are checked, the empty ones included.
    for (const QString* text : {&aAccount.Name, &aAccount.Password, &aAccount.FirstName, &aAccount.SecondName,
                                &aAccount.Question, &aAccount.Answer})
        if (CarriesProtocol(*text)) // it would become lines of the answers workstations read
            Refuse(u"An account's names, password, question and answer hold no line break nor \"%1\""_s.arg(
                c_MessageMarquer_string));
    // The name is checked before the password, so a taken name is reported first.
    if (Db().AccountExists(aAccount.Name) != 0)
        Refuse(u"An account named \"%1\" exists already"_s.arg(aAccount.Name));
    if (aAccount.Password.isEmpty())
        Refuse(u"The account \"%1\" needs a password"_s.arg(aAccount.Name));
    CheckCredit(aAccount.Credit);
    // GroupNamed refuses an unknown group. The actor must hold every right the group gives, so
    // nobody can make an account with a right they lack.
    auto group = GroupNamed(aAccount.Group);
    Require(aBy, group->Authorisations(), u"donner le groupe « %1 »"_s.arg(group->GroupName()));
    // An account created with no credit needs no bonus right.
    if (aAccount.Credit > 0)
        Require(aBy, {urBonus}, u"donner du crédit à un compte qu'il crée"_s);
    TZRVUserAccount account;
    account.SetAccountName(aAccount.Name);
    account.SetAccountPassword(aAccount.Password);
    account.SetCredit(aAccount.Credit);
    account.SetDaysAllowed(aAccount.DaysAllowed);
    account.SetActive(aAccount.Active);
    account.SetFirstName(aAccount.FirstName);
    account.SetSecondName(aAccount.SecondName);
    account.SecretQuestion()->SetQuestion(aAccount.Question);
    account.SetSecretAnswer(aAccount.Answer);
    // After this move `group` is empty, so later reads go through account.Group().
    account.SetGroup(std::move(group));
    account.SetCreationDate(Now());
    // When AddAccount fails, the refusal throws before Log, so nothing is logged.
    if (!Db().AddAccount(&account))
        Refuse(u"The account \"%1\" could not be created"_s.arg(aAccount.Name));
    Log("CreateAccount", u"%1 created the account \"%2\" (%3) in the group \"%4\" with %5 s of credit"_s.arg(
                             aBy.Name, account.AccountName(), account.Active() ? u"active"_s : u"inactive"_s,
                             account.Group()->GroupName(), QString::number(account.Credit())));
    return SummaryOf(account);
}

TZRVAccountSummary TZRVOperatorService::SetAccountActive(const QString& aName, bool aActive,
                                                         const TZRVActor& aBy) {
    // Reactivating needs the right to create accounts, and deactivating needs the right to delete
    // them.
    Require(aBy, {aActive ? urCreateAccounts : urDeleteAccounts},
            aActive ? u"réactiver des comptes"_s : u"désactiver des comptes"_s);
    const TZRVAccountSummary summary = Db().RunAtomically([&] {
        const auto account = AccountNamed(aName);
        // The actor must hold every right of the account's group, checked inside the atomic call,
        // after the account is read.
        Require(aBy, account->Group()->Authorisations(),
                u"changer un compte du groupe « %1 »"_s.arg(account->Group()->GroupName()));
        account->SetActive(aActive);
        if (!Db().UpdateAccount(account.get()))
            Refuse(u"The account \"%1\" could not be written"_s.arg(aName));
        return SummaryOf(*account);
    });
    Log("SetAccountActive",
        u"%1 %2 the account \"%3\" of the group \"%4\""_s.arg(
            aBy.Name, aActive ? u"reactivated"_s : u"deactivated"_s, summary.Name, summary.Group));
    return summary;
}

TZRVGroupSummary TZRVOperatorService::CreateGroup(const TZRVNewGroup& aGroup, const TZRVActor& aBy) {
    Require(aBy, {urGroupsConfig}, u"créer des groupes"_s);
    if (CarriesProtocol(aGroup.Name) || CarriesProtocol(aGroup.Description))
        Refuse(
            u"A group's name and description hold no line break nor \"%1\""_s.arg(c_MessageMarquer_string));
    TZRVUserRights rights;
    for (const QString& right : aGroup.Rights) {
        // The authorisations are listed in the order of the rights, from key 1.
        const int key = Db().AuthorisationExists(right);
        // Any key outside 1 to c_UserRightCount is refused. Key 3, for example, maps to right
        // index 2.
        if (key < 1 || key > c_UserRightCount)
            Refuse(u"There is no right named \"%1\""_s.arg(right));
        rights.Include(TZRVUserRight(key - 1));
    }
    // The actor must hold every right the new group would give.
    Require(aBy, rights, u"créer le groupe « %1 » avec ces droits"_s.arg(aGroup.Name));
    auto group = std::make_unique<TZRVGroup>();
    group->SetGroupName(aGroup.Name);
    group->SetGroupDescription(aGroup.Description);
    group->SetIncrementalCredit(aGroup.Incremental);
    group->SetAuthorisations(rights);
    // AddGroup takes the unique_ptr itself (it is not moved) and may leave it empty, so both the
    // result and the pointer are checked before use.
    if (!Db().AddGroup(group) || !group)
        Refuse(u"The group \"%1\" could not be created"_s.arg(aGroup.Name));
    Log("CreateGroup",
        u"%1 created the group \"%2\" with the rights: %3"_s.arg(
            aBy.Name, group->GroupName(),
            RightTexts(group->Authorisations(), &TZRVAuthorisation::AuthorisationName).join(u", "_s)));
    return SummaryOf(*group);
}

TZRVHourFormulaSummary TZRVOperatorService::CreateHourFormula(const QString& aName,
                                                              const TZRVHourWindow& aWindow) {
    // Hour formulas and products need no right. A taken name is refused, and a key of 0 from the
    // add means it failed.
    if (Db().HourFormulaExists(aName) != 0)
        Refuse(u"An hour formula named \"%1\" exists already"_s.arg(aName));
    const int id =
        Db().AddHourFormula(aName, aWindow.StartDay, aWindow.StartHour, aWindow.EndDay, aWindow.EndHour);
    if (id == 0)
        Refuse(u"The hour formula \"%1\" could not be created"_s.arg(aName));
    return {uint32_t(id), aName, aWindow};
}

TZRVProductSummary TZRVOperatorService::CreateProduct(const QString& aName, int aQuantityPerUnit,
                                                      int aUnitCost) {
    if (Db().ProductExists(aName) != 0)
        Refuse(u"A product named \"%1\" exists already"_s.arg(aName));
    // The price is checked after the name, and the quantity per unit must be at least one.
    CheckPrice(aUnitCost);
    if (aQuantityPerUnit < 1)
        Refuse(u"A unit of \"%1\" holds at least one item"_s.arg(aName));
    const int id = Db().AddProduct(aName, aQuantityPerUnit, aUnitCost);
    if (id == 0)
        Refuse(u"The product \"%1\" could not be created"_s.arg(aName));
    return {uint32_t(id), aName, aQuantityPerUnit, aUnitCost};
}

// =============================================================================================
// Tickets

QStringList TZRVOperatorService::GenerateTickets(const TZRVTicketBatch& aBatch) {
    // Count, length, price and credit are checked before the atomic call.
    if (aBatch.Count < 1 || aBatch.Count > c_MaxBatch)
        Refuse(u"A batch holds 1 to %1 tickets"_s.arg(c_MaxBatch));
    if (aBatch.Length < c_MinCodeLength || aBatch.Length > c_MaxCodeLength)
        Refuse(u"A ticket code holds %1 to %2 characters"_s.arg(c_MinCodeLength).arg(c_MaxCodeLength));
    CheckPrice(aBatch.Cost);
    CheckCredit(aBatch.Credit);
    // The owner, formula and group look-ups, the drawing of codes and every insert share one
    // atomic call, and a refusal anywhere throws out of it.
    return Db().RunAtomically([&] {
        const uint32_t owner = AccountKey(aBatch.Owner);
        if (Db().HourFormulaExists(aBatch.HourFormula) == 0)
            Refuse(u"There is no hour formula named \"%1\""_s.arg(aBatch.HourFormula));
        const auto group = GroupNamed(aBatch.Group);
        TZRVTicketsGenerator generator;
        generator.SetDB(&Db());
        if (!generator.Generate(aBatch.Count, aBatch.Length, aBatch.Style))
            Refuse(generator.LastError().isEmpty()
                       ? u"No batch of %1 fresh codes could be drawn"_s.arg(aBatch.Count)
                       : generator.LastError());
        for (const QString& code : generator.Codes().Lines()) {
            TZRVUserTicket ticket;
            ticket.SetCode(code);
            ticket.SetCredit(aBatch.Credit);
            ticket.SetCost(aBatch.Cost);
            ticket.SetDaysAllowed(aBatch.DaysAllowed);
            ticket.SetHourFormulaName(aBatch.HourFormula);
            // The group is copied, not moved, because the same record serves every ticket in the
            // batch.
            ticket.Group()->Copy(group.get());
            if (!Db().AddTicket(&ticket, owner, false))
                Refuse(u"The ticket \"%1\" could not be created"_s.arg(code));
            if (aBatch.Sold)
                TZRVAuctions::MarkTicketSold(Db(), uint32_t(Db().TicketExists(code)));
        }
        return generator.Codes().Lines();
    });
}

std::unique_ptr<TZRVUserTicket> TZRVOperatorService::SellableTicket(const QString& aCode) {
    // A sellable ticket exists, is not active (which the refusal treats as sold already) and is
    // not deleted.
    auto ticket = TicketCoded(aCode);
    if (ticket->Active())
        Refuse(u"The ticket \"%1\" is sold already"_s.arg(ticket->Code()));
    if (ticket->DeletedFlag())
        Refuse(u"The ticket \"%1\" is deleted"_s.arg(ticket->Code()));
    return ticket;
}

TZRVTicketSummary TZRVOperatorService::SellTicket(const QString& aCode, const TZRVActor& aBy) {
    // Giving a ticket away without a till needs the bonus right, and the credit given is logged.
    Require(aBy, {urBonus}, u"donner un ticket sans le vendre à la caisse"_s);
    const TZRVTicketSummary ticket = Db().RunAtomically([&] {
        TZRVAuctions::MarkTicketSold(Db(), SellableTicket(aCode)->TicketID());
        // The ticket is read again after marking, so the summary shows its new state.
        return FindTicket(aCode);
    });
    Log("SellTicket", u"%1 marked the ticket \"%2\" sold without a till: %3 s of credit for nothing"_s.arg(
                          aBy.Name, ticket.Code, QString::number(ticket.Credit)));
    return ticket;
}

// =============================================================================================
// The till

std::unique_ptr<TZRVUserAccount> TZRVOperatorService::ResumeTill(const QString& aCashier,
                                                                 TZRVAuctions& aTill) {
    // AccountNamed refuses an unknown cashier. When OpenTill with true leaves Ok() false, the
    // cashier has no open till and is refused.
    auto cashier = AccountNamed(aCashier);
    aTill.SetDataBase(&Db());
    aTill.OpenTill(*cashier, true);
    if (!aTill.Ok())
        Refuse(u"%1 has no open till"_s.arg(aCashier));
    return cashier;
}

TZRVTillSummary TZRVOperatorService::Summary(const QString& aCashier, TZRVAuctions& aTill) {
    // The balance is CheckBalance's value at the moment of the call.
    return {aTill.TillId(), aCashier, aTill.StartDate(), aTill.CheckBalance()};
}

TZRVTillSummary TZRVOperatorService::TillOpen(const QString& aCashier) {
    return Db().RunAtomically([&] {
        TZRVAuctions till;
        till.SetDataBase(&Db());
        const auto cashier = AccountNamed(aCashier);
        // A non-zero key from GetLastOpennedTill means a till is open, so a cashier cannot open a
        // second one.
        if (const uint32_t open = till.GetLastOpennedTill(*cashier))
            Refuse(u"Till %1 of %2 is open already"_s.arg(open).arg(aCashier));
        till.OpenTill(*cashier, false);
        return Summary(aCashier, till);
    });
}

TZRVTillSummary TZRVOperatorService::TillClose(const QString& aCashier) {
    return Db().RunAtomically([&] {
        TZRVAuctions till;
        ResumeTill(aCashier, till);
        // The summary is taken before CloseTill, so it shows the till as it stood when it was
        // still open.
        const TZRVTillSummary summary = Summary(aCashier, till);
        if (!till.CloseTill())
            Refuse(u"Till %1 could not be closed"_s.arg(till.TillId()));
        return summary;
    });
}

TZRVTillSummary TZRVOperatorService::TillResume(const QString& aCashier) {
    // Resuming and listing operations only read, and run outside RunAtomically.
    TZRVAuctions till;
    ResumeTill(aCashier, till);
    return Summary(aCashier, till);
}

std::vector<TZRVOperationInfos> TZRVOperatorService::TillOperations(const QString& aCashier) {
    TZRVAuctions till;
    ResumeTill(aCashier, till);
    return till.Operations();
}

TZRVTicketSummary TZRVOperatorService::TillSellTicket(const QString& aCashier, const QString& aCode) {
    return Db().RunAtomically([&] {
        TZRVAuctions till;
        ResumeTill(aCashier, till);
        const auto ticket = SellableTicket(aCode);
        TZRVTicketInfos infos;
        infos.TicketId = ticket->TicketID();
        infos.Code = ticket->Code();
        infos.Credit = ticket->Credit();
        infos.Cost = ticket->Cost();
        // When the till refuses, its LastError becomes the refusal.
        CheckRecorded(till, till.SellTicket(infos));
        return FindTicket(aCode);
    });
}

TZRVBasketSale TZRVOperatorService::TillSellProducts(const QString& aCashier,
                                                     const std::vector<TZRVBasketLine>& aBasket,
                                                     int32_t aDiscount) {
    // A negative discount is refused before the till is resumed.
    CheckPrice(aDiscount);
    return Db().RunAtomically([&] {
        TZRVAuctions till;
        ResumeTill(aCashier, till);
        TZRVSellCommand command;
        for (const TZRVBasketLine& line : aBasket) {
            // An unknown product is refused before its quantity is checked, so a wrong name is
            // reported first.
            const TZRVProductSummary product = FindProduct(line.Product);
            if (line.Quantity < 1)
                Refuse(u"Sell at least one \"%1\""_s.arg(line.Product));
            // The product is computed in 64 bits. For example, 30000 × 100000 = 3e9 is above
            // 2147483647 and is refused.
            const qint64 total = qint64(product.UnitCost) * line.Quantity;
            if (total > std::numeric_limits<int32_t>::max())
                Refuse(u"%1 × %2 costs more than a sale can hold"_s.arg(line.Quantity).arg(line.Product));
            command.AddProduct({product.Id, line.Product, line.Quantity, int32_t(total)});
        }
        command.SetDiscount(aDiscount);
        // A total below zero means the discount exceeds the basket. The sentence shows the basket
        // before the discount as total + discount: for a basket of 500 and a discount of 700, the
        // total is −200 and the text reads "700 is more than the basket's 500".
        if (command.GetTotal() < 0)
            Refuse(u"The discount of %1 is more than the basket's %2"_s.arg(aDiscount).arg(
                command.GetTotal() + aDiscount));
        CheckRecorded(till, till.SellProducts(command));
        return TZRVBasketSale{command.GetCount(), command.GetTotal()};
    });
}

template <class Record>
uint32_t TZRVOperatorService::AddCredit(TZRVAuctions& aTill, const TZRVCreditTarget& aTarget,
                                        uint32_t aSeconds, Record&& aRecord) {
    // Zero seconds is refused before any look-up.
    if (aSeconds == 0)
        Refuse(u"Give at least one second of credit"_s);
    const bool account = aTarget.Kind == TZRVCreditTarget::Account;
    // The credit grows in one statement: a session writing its use back meanwhile loses nothing.
    const auto add = [&](const auto& aHolder, uint32_t aID, const QString& aName) {
        // A deleted holder is refused before its credit grows.
        if (aHolder.DeletedFlag())
            Refuse(TargetText(aTarget) + u" is deleted"_s);
        if (!Db().AddRecordCredit(account ? stAccount : stTicket, aID, aSeconds))
            Refuse(TargetText(aTarget) + u" cannot hold that much credit"_s);
        // The till operation is recorded after the credit has grown; if the till refuses, the
        // throw leaves the atomic call.
        CheckRecorded(aTill, aRecord(aID, aName));
    };
    if (account) {
        const auto holder = AccountNamed(aTarget.Name);
        add(*holder, holder->AccountID(), holder->AccountName());
        // The record is read again so that the credit returned includes the addition: 600 s plus
        // 300 s returns 900 s.
        return AccountNamed(aTarget.Name)->Credit();
    }
    const auto holder = TicketCoded(aTarget.Name);
    add(*holder, holder->TicketID(), holder->Code());
    return TicketCoded(aTarget.Name)->Credit();
}

uint32_t TZRVOperatorService::AddBonus(TZRVAuctions& aTill, const TZRVUserAccount& aCashier,
                                       const TZRVCreditTarget& aTarget, uint32_t aSeconds) {
    // The rights checked are those of the cashier's group, not the operator's.
    return AddCredit(aTill, aTarget, aSeconds, [&](uint32_t aID, const QString& aName) {
        // Checked once the target is known, so that a wrong name is told as such first.
        Require({aCashier.AccountName(), aCashier.Group()->Authorisations()}, {urBonus},
                u"donner du crédit gratuit"_s);
        return aTarget.Kind == TZRVCreditTarget::Account ? aTill.AddAccountBonus(aName, aSeconds)
                                                         : aTill.AddTicketBonus(aID, aSeconds);
    });
}

uint32_t TZRVOperatorService::TillAddCredit(const QString& aCashier, const TZRVCreditTarget& aTarget,
                                            uint32_t aSeconds, int32_t aCost) {
    CheckPrice(aCost);
    const uint32_t credit = Db().RunAtomically([&] {
        TZRVAuctions till;
        const auto cashier = ResumeTill(aCashier, till);
        // A cost of zero is a bonus and needs the bonus right, while a positive cost is recorded
        // as a paid credit with no rights check.
        if (aCost == 0)
            return AddBonus(till, *cashier, aTarget, aSeconds);
        return AddCredit(till, aTarget, aSeconds, [&](uint32_t aID, const QString&) {
            return aTarget.Kind == TZRVCreditTarget::Account ? till.AddAccountCredit(aID, aCost)
                                                             : till.AddTicketCredit(aID, aCost);
        });
    });
    // The log is written only after the atomic call has returned the new credit.
    Log("TillAddCredit",
        u"%1 added %2 s of credit to the %3 for %4; its credit is now %5 s"_s.arg(
            aCashier, QString::number(aSeconds), TargetName(aTarget),
            aCost == 0 ? u"nothing (a bonus)"_s : QString::number(aCost), QString::number(credit)));
    return credit;
}

uint32_t TZRVOperatorService::TillBonus(const QString& aCashier, const TZRVCreditTarget& aTarget,
                                        uint32_t aSeconds) {
    const uint32_t credit = Db().RunAtomically([&] {
        TZRVAuctions till;
        const auto cashier = ResumeTill(aCashier, till);
        return AddBonus(till, *cashier, aTarget, aSeconds);
    });
    Log("TillBonus", u"%1 gave %2 s of credit to the %3 as a bonus; its credit is now %4 s"_s.arg(
                         aCashier, QString::number(aSeconds), TargetName(aTarget), QString::number(credit)));
    return credit;
}

// =============================================================================================
// Cleaning

int TZRVOperatorService::Clean() {
    // FreeDataBase runs inside one atomic call, and its count is returned as it is.
    return Db().RunAtomically([&] {
        TZRVServerInitialisations jobs;
        jobs.SetDB(&Db());
        return jobs.FreeDataBase();
    });
}

QString ZRVOperatorFailure(const EZRVError& aError) {
    // A busy-database error gives c_DataBaseBusy, and any other error gives its own message.
    const auto* database = dynamic_cast<const EZRVDataBaseError*>(&aError);
    return database && database->Busy() ? c_DataBaseBusy : aError.Message();
}

std::optional<TZRVTicketCodeStyle> TicketCodeStyleNamed(const QString& aName) {
    // Names are compared exactly and case-sensitively; any other name gives nullopt.
    const std::pair<const char*, TZRVTicketCodeStyle> styles[] = {{"numeric", tcsNumericOnly},
                                                                  {"upper", tcsAlphaNumericUpper},
                                                                  {"lower", tcsAlphaNumericLower},
                                                                  {"mixed", tcsAlphaNumericBoth}};
    for (const auto& [name, style] : styles)
        if (aName == QLatin1String(name))
            return style;
    return std::nullopt;
}
