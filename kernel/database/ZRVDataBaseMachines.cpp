/*
 * Reads and writes workstation rows and their links to applications and games. Read fills a record
 * from the row, then appends each linked application and game, read through the database's own
 * ReadApplication and ReadGame. Add and Update write the row and replace its links inside one
 * RunAtomically call. Add then reads the machine back, so the caller's record matches what was
 * stored. The link methods hand straight to TZRVDataBaseRows.
 */
#include "ZRVDataBaseMachines.h"

#include "ZRVDataBaseRows.h"
#include "ZRVMachine.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

namespace {

// Copies one selected row into a record; Machine_ID and Ram pass through UInt32, so a negative
// value becomes 0.
void FillMachine(const TZRVStatementRun& q, TZRVMachine& m) {
    m.SetMachineID(UInt32(q, u"Machine_ID"_s));
    m.SetMachineName(Text(q, u"MachineName"_s));
    m.SetCpu(Text(q, u"Cpu"_s));
    m.SetRam(UInt32(q, u"Ram"_s));
    m.SetGeography(Text(q, u"Geography"_s));
    m.SetOSystem(Text(q, u"Os"_s));
}

} // namespace

int TZRVDataBaseMachines::Exists(const QString& aName) const {
    const auto& t = ZRVSql::Machines;
    // Ordered by key with limit 1, so of two rows with the same name the lower key is returned.
    return fRows.FirstKey(SelectColumn(t.Key, t.Name, {u"MachineName"_s}, t.Key, 1), {aName});
}

bool TZRVDataBaseMachines::Exists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Machines, aID);
}

std::unique_ptr<TZRVMachine> TZRVDataBaseMachines::Read(uint32_t aID) const {
    // Null when the database is closed or no row has that key; the links are then not read.
    auto machine = fRows.ReadByKey<TZRVMachine>(ZRVSql::Machines, aID, FillMachine);
    if (machine) {
        TZRVCustomDataBase& db = fRows.Db();
        fRows.ReadLinked(
            ZRVSql::MachinesApplications, ZRVSql::Machines, aID, ZRVSql::Applications,
            [&db](uint32_t aItem) { return db.ReadApplication(aItem); }, machine->Applications());
        fRows.ReadLinked(
            ZRVSql::MachinesGames, ZRVSql::Machines, aID, ZRVSql::Games,
            [&db](uint32_t aItem) { return db.ReadGame(aItem); }, machine->Games());
    }
    return machine;
}

bool TZRVDataBaseMachines::Add(std::unique_ptr<TZRVMachine>& Machine) const {
    // Fails without writing when the database is closed, the pointer is null, the name is empty or
    // a row already has that name.
    if (!fRows.Open() || !Machine || Machine->MachineName().isEmpty() || Exists(Machine->MachineName()) != 0)
        return false;
    // The row and its links go in one transaction; WriteLinks drops IDs of applications or games
    // that have no row.
    const int key = fRows.Db().RunAtomically([&] {
        const int k = fRows.InsertRow(ZRVSql::Machines.Name, {{u"MachineName"_s, Machine->MachineName()},
                                                              {u"Ram"_s, Machine->Ram()},
                                                              {u"Cpu"_s, Machine->Cpu()},
                                                              {u"Geography"_s, Machine->Geography()},
                                                              {u"Os"_s, Machine->OSystem()}});
        fRows.WriteLinks(ZRVSql::MachinesApplications, ZRVSql::MachinesGames, ZRVSql::Machines, uint32_t(k),
                         Machine->Applications(), Machine->Games());
        return k;
    });
    // Replaces the caller's object with the stored one, so it carries the new key and only the
    // links actually written.
    Machine = Read(uint32_t(key));
    return true;
}

bool TZRVDataBaseMachines::Update(TZRVMachine* Machine) const {
    if (!fRows.Open() || !Machine)
        return false;
    const uint32_t id = Machine->MachineID();
    // The key comes from the record; when no row has it, the update changes nothing and the links
    // are left alone.
    return fRows.Db().RunAtomically([&] {
        if (fRows.UpdateRows(ZRVSql::Machines.Name,
                             {{u"Cpu"_s, Machine->Cpu()},
                              {u"MachineName"_s, Machine->MachineName()},
                              {u"Geography"_s, Machine->Geography()},
                              {u"Os"_s, Machine->OSystem()},
                              {u"Ram"_s, Machine->Ram()}},
                             {{ZRVSql::Machines.Key, id}}) == 0)
            return false;
        fRows.WriteLinks(ZRVSql::MachinesApplications, ZRVSql::MachinesGames, ZRVSql::Machines, id,
                         Machine->Applications(), Machine->Games());
        return true;
    });
}

// =============================================================================================
// Links to applications and games

bool TZRVDataBaseMachines::ApplicationExists(uint32_t aMachineID, uint32_t aApplicationID) const {
    return fRows.LinkExists(ZRVSql::MachinesApplications, ZRVSql::Machines, aMachineID, ZRVSql::Applications,
                            aApplicationID);
}
bool TZRVDataBaseMachines::GameExists(uint32_t aMachineID, uint32_t aGameID) const {
    return fRows.LinkExists(ZRVSql::MachinesGames, ZRVSql::Machines, aMachineID, ZRVSql::Games, aGameID);
}
bool TZRVDataBaseMachines::AddApplication(uint32_t aMachineID, uint32_t aApplicationID) const {
    // AddLink refuses zero IDs, a link already present, and IDs without a row on either side.
    return fRows.AddLink(ZRVSql::MachinesApplications, ZRVSql::Machines, aMachineID, ZRVSql::Applications,
                         aApplicationID);
}
bool TZRVDataBaseMachines::AddGame(uint32_t aMachineID, uint32_t aGameID) const {
    return fRows.AddLink(ZRVSql::MachinesGames, ZRVSql::Machines, aMachineID, ZRVSql::Games, aGameID);
}
bool TZRVDataBaseMachines::DeleteApplication(uint32_t aMachineID, uint32_t aApplicationID) const {
    // True only when a link row was removed.
    return fRows.DeleteLink(ZRVSql::MachinesApplications, ZRVSql::Machines, aMachineID, ZRVSql::Applications,
                            aApplicationID);
}
bool TZRVDataBaseMachines::DeleteGame(uint32_t aMachineID, uint32_t aGameID) const {
    return fRows.DeleteLink(ZRVSql::MachinesGames, ZRVSql::Machines, aMachineID, ZRVSql::Games, aGameID);
}
