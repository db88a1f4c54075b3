/*
 * Keeps the shop's basket and the cashier's till. A basket holds its product lines and keeps its
 * subtotal up to date as lines are added and removed. The till object needs a database from
 * SetDataBase and then OpenTill, which runs Resume, before CheckOk lets any sale through. Each
 * sale or credit writes one operation tagged with its rubric plus c_Defaut. TryAtomically wraps
 * these writes and turns a database refusal into false, keeping the reason in fLastError.
 */
#include "ZRVAuctions.h"

#include "ZRVDataBase.h"
#include "ZRVListView.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// "aText" followed by "N°" and the number, and "/aRef" when there is one.
QString Numbered(const QString& aText, uint32_t aID) {
    // For example, Numbered("Ticket ", 7) gives "Ticket N°7", and the overload with reference 3
    // gives "Ticket N°7/3". With empty text only "N°7" remains.
    return aText + u"N°"_s + QString::number(aID);
}
QString Numbered(const QString& aText, uint32_t aID, int32_t aRef) {
    return Numbered(aText, aID) + u'/' + QString::number(aRef);
}

// CancelTicketSell finds a ticket's sale by this exact title, so both must build it the same way.
QString TicketSaleTitle(uint32_t aTicketID) {
    return Numbered(u"Ticket "_s, aTicketID);
}

} // namespace

// =============================================================================================
// The basket

int TZRVSellCommand::AddProduct(const TZRVProductSellInfos& aProduct) {
    fProducts.push_back(aProduct);
    // The subtotal moves with every line, so GetTotal never has to sum the lines. DeleteProduct
    // takes back the same Cost.
    fSubTotal += aProduct.Cost;
    // The line was appended last, so its index is the count minus one.
    return GetCount() - 1;
}

void TZRVSellCommand::CheckIndex(int Index) const {
    if (Index < 0 || Index >= GetCount())
        throw EZRVError(u"Index out of bounds"_s);
}

bool TZRVSellCommand::DeleteProduct(int Index) {
    CheckIndex(Index);
    // The line's cost is read before the erase, because afterwards this index points at the next
    // line.
    fSubTotal -= fProducts[size_t(Index)].Cost;
    fProducts.erase(fProducts.begin() + Index);
    return true;
}

TZRVProductSellInfos TZRVSellCommand::GetProduct(int Index) const {
    CheckIndex(Index);
    return fProducts[size_t(Index)];
}

// Only the lines and the subtotal are reset; the discount keeps its value.
void TZRVSellCommand::ClearCommand() {
    fProducts.clear();
    fSubTotal = 0;
}

// =============================================================================================
// The till

bool TZRVCustomAuctions::Ok() const {
    // All three must hold: a database is set, this object has a till, and the database is open.
    return fDatabase && fOpenned && fDatabase->GetOpenned();
}

void TZRVCustomAuctions::CheckOk() const {
    if (!Ok())
        throw EZRVError(c_Error_TillNotOpenned);
}

void TZRVCustomAuctions::CheckDataBase() const {
    if (!fDatabase || !fDatabase->GetOpenned())
        throw EZRVError(c_Error_DBNotSet);
}

uint32_t TZRVCustomAuctions::GetLastOpennedTill(const TZRVUserAccount& Cashier) {
    CheckDataBase();
    return fDatabase->LastOpenTill(Cashier.AccountID());
}

uint32_t TZRVCustomAuctions::GetCurrentBudgetId() {
    CheckDataBase();
    return fDatabase->CurrentBudget();
}

void TZRVCustomAuctions::OpenTill(const TZRVUserAccount& Cashier, bool aResumeLast) {
    CheckDataBase();
    const TZRVGroup* group = Cashier.Group();
    // A cashier with no ID, no group or no urSellsView is refused before any till row is written.
    if (Cashier.AccountID() == 0 || !group || !group->Authorisations().Contains(urSellsView))
        throw EZRVError(c_Error_BadCashier);
    // A till ID of 0 means either no open till was found or the database gave no new one. Either
    // way Resume is skipped and the object stays as it was.
    const uint32_t till =
        aResumeLast ? GetLastOpennedTill(Cashier) : fDatabase->OpenTill(Cashier.AccountID(), Now());
    if (till != 0)
        Resume(till, Cashier.AccountID());
}

void TZRVCustomAuctions::Resume(uint32_t aTillId, uint32_t aCashierId) {
    const std::optional<TDateTime> start = fDatabase->TillStart(aTillId);
    // If the database does not know the till's start, nothing is set and the object stays closed.
    if (!start)
        return;
    fStartDate = *start;
    fTillId = aTillId;
    fCashierId = aCashierId;
    fBudgetId = GetCurrentBudgetId();
    // Open is set last, so Ok() only becomes true once every other field has been filled in.
    fOpenned = true;
}

bool TZRVCustomAuctions::CloseTill() {
    CheckOk();
    // fOpenned is not cleared, so CheckOk still passes after the till is closed.
    return fDatabase->CloseTill(fTillId, Now());
}

void TZRVCustomAuctions::InsertOperation(const QString& aRubric, const QString& aIntitule, int64_t aAmount) {
    // The rubric becomes two codes joined, e.g. "00" + "01" = "0001" for a ticket sale. The budget
    // and cashier are the ones Resume stored.
    fDatabase->AddTillOperation({Now(), aRubric + c_Defaut, aIntitule, aAmount}, fBudgetId, fCashierId);
}

template <class F> bool TZRVCustomAuctions::TryAtomically(F&& aWork) {
    // Clearing first means a success leaves LastError empty. Only EZRVError is caught; any other
    // exception passes on to the caller.
    fLastError.clear();
    try {
        return fDatabase->RunAtomically([&] {
            aWork();
            return true;
        });
    } catch (const EZRVError& e) {
        fLastError = e.Message();
        return false;
    }
}

bool TZRVCustomAuctions::WriteOperation(const QString& aRubric, const QString& aIntitule, int64_t aAmount) {
    // CheckOk runs outside TryAtomically, so a closed till raises an exception instead of
    // returning false.
    CheckOk();
    return TryAtomically([&] { InsertOperation(aRubric, aIntitule, aAmount); });
}

bool TZRVCustomAuctions::SellTicket(const TZRVTicketInfos& aTicket) {
    CheckOk();
    // The operation and the sold mark run in one atomic run, so a refusal of either undoes both.
    return TryAtomically([&] {
        InsertOperation(c_VENTES_DE_TICKETS, TicketSaleTitle(aTicket.TicketId), aTicket.Cost);
        MarkTicketSold(*fDatabase, aTicket.TicketId);
    });
}

bool TZRVCustomAuctions::MarkTicketSold(TZRVDataBase& aDb, uint32_t TicketId) {
    return aDb.SetTicketSold(TicketId, true);
}

bool TZRVCustomAuctions::CancelTicketSell(uint32_t TicketId) {
    CheckOk();
    // This delete is not atomic. It matches the title from TicketSaleTitle and the rubric "0001",
    // and the ticket is marked unsold even when nothing was deleted.
    const bool deleted =
        fDatabase->DeleteTillOperations(TicketSaleTitle(TicketId), c_VENTES_DE_TICKETS + c_Defaut);
    fDatabase->SetTicketSold(TicketId, false);
    return deleted;
}

bool TZRVCustomAuctions::SellProducts(const TZRVSellCommand& Command) {
    CheckOk();
    if (Command.GetCount() == 0)
        throw EZRVError(c_Error_InvalidProductCommand);
    // A single line takes the product's name as its title. The amount written is the subtotal less
    // the discount.
    const QString title = Command.GetCount() == 1 ? Command.GetProduct(0).Name : u"Commande de produits"_s;
    return WriteOperation(c_VENTES_DE_PRODUITS, title, Command.GetTotal());
}

bool TZRVCustomAuctions::AddAccountCredit(uint32_t AccountId, int32_t Cost) {
    // This needs no CheckOk of its own, because WriteOperation performs it.
    return WriteOperation(c_AJOUTS_DE_CREDIT, Numbered(u"Ajout de crédit au compte "_s, AccountId), Cost);
}

bool TZRVCustomAuctions::AddAccountCredit(uint32_t AccountId, int32_t Cost, int32_t Ref) {
    return WriteOperation(c_AJOUTS_DE_CREDIT, Numbered(u"Ajout de crédit au compte "_s, AccountId, Ref),
                          Cost);
}

bool TZRVCustomAuctions::AddTicketCredit(uint32_t TicketId, int32_t Cost) {
    return WriteOperation(c_AJOUTS_DE_CREDIT, Numbered(u"Ajout de crédit au ticket "_s, TicketId), Cost);
}

bool TZRVCustomAuctions::AddTicketCredit(uint32_t TicketId, int32_t Cost, int32_t Ref) {
    return WriteOperation(c_AJOUTS_DE_CREDIT, Numbered(u"Ajout de crédit au ticket "_s, TicketId, Ref), Cost);
}

bool TZRVCustomAuctions::WriteBonus(const QString& aBeneficiaire, bool aAccount, uint32_t aCredit) {
    CheckOk();
    // Bonuses go through AddBonus, not AddTillOperation, so they never show up in Operations().
    return TryAtomically([&] { fDatabase->AddBonus(Now(), aCredit, aBeneficiaire, aAccount, fCashierId); });
}

bool TZRVCustomAuctions::AddAccountBonus(const QString& AccountName, uint32_t Credit) {
    return WriteBonus(AccountName, true, Credit);
}

bool TZRVCustomAuctions::AddTicketBonus(uint32_t TicketId, uint32_t Credit) {
    // A ticket beneficiary is stored as "N°" and its ID, e.g. "N°42", with aAccount false.
    return WriteBonus(Numbered(QString(), TicketId), false, Credit);
}

bool TZRVCustomAuctions::CancelTimeRefillRecord(const QString& aIntitule, const QString& aDateTimeText) {
    CheckOk();
    return fDatabase->DeleteRefillRecord(aIntitule, StrToDateTime(aDateTimeText));
}

int64_t TZRVCustomAuctions::CheckBalance() {
    CheckOk();
    return fDatabase->CashierBalance(fCashierId, fStartDate);
}

bool TZRVCustomAuctions::CheckTicket(TZRVTicketInfos& aInfos) {
    CheckOk();
    if (aInfos.TicketId == 0)
        throw EZRVError(u"Le code de ticket entré n'est pas valide"_s);
    const std::unique_ptr<TZRVUserTicket> ticket = fDatabase->ReadTicket(aInfos.TicketId);
    if (!ticket)
        return false;
    aInfos.Credit = ticket->Credit();
    aInfos.Code = ticket->Code();
    aInfos.Cost = ticket->Cost();
    aInfos.Printed = ticket->PrintFlag();
    aInfos.Active = ticket->Active();
    aInfos.Deleted = ticket->DeletedFlag();
    aInfos.Used = ticket->UsedFlag();
    const TDateTime activation = ticket->ActivationDate();
    // A ticket counts as expired only if it is active and has an activation date. For example,
    // activated on day D with 30 days allowed, it is expired from D+31 on.
    aInfos.Expired = aInfos.Active && activation != 0 && DateOf(activation) + ticket->DaysAllowed() < Date();
    return true;
}

std::vector<TZRVOperationInfos> TZRVCustomAuctions::Operations() {
    CheckOk();
    return fDatabase->CashierOperations(fCashierId, fStartDate);
}

bool TZRVCustomAuctions::FillListView(TZRVListView& ListView) {
    CheckOk();
    const bool wasVisible = ListView.Visible();
    // The list is hidden while it fills. The guard restores its earlier visibility on every exit,
    // including a caught error.
    ListView.SetVisible(false);
    const auto restore = qScopeGuard([&] { ListView.SetVisible(wasVisible); });
    try {
        ListView.Clear();
        int n = 0;
        for (const TZRVOperationInfos& operation : Operations()) {
            const int row = ListView.Add();
            ListView.SetCaption(row, DateTimeToStr(operation.Date));
            // Rows are numbered from 1 in the order Operations() returns them.
            ListView.SetSubItem(row, 0, QString::number(++n));
            ListView.SetSubItem(row, 1, operation.Rubric);
            ListView.SetSubItem(row, 2, QString::number(operation.Amount) + u" F"_s);
            ListView.SetSubItem(row, 3, operation.Title);
        }
        return true;
    } catch (const EZRVError&) {
        return false;
    }
}
