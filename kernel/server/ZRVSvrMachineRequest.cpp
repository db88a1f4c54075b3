/*
 * Registers the slot's machine in the database. The machine is copied for the database worker and
 * looked up by name there: its stored row is updated under the key found, or a new row is added.
 * Apply gives that key to the slot's machine.
 */
#include "ZRVSvrMachineRequest.h"

#include "ZRVMachine.h"
#include "ZRVServerClientConnection.h"

TZRVSvrAddUpdateMachine::TWork TZRVSvrAddUpdateMachine::Prepare() {
    auto machine = std::make_shared<TZRVMachine>();
    machine->Copy(Slot().ClientMachine());
    return [machine](TZRVDataBase& aDb) {
        TOutput out;
        out.ID = Register(*machine, aDb);
        return out;
    };
}

uint32_t TZRVSvrAddUpdateMachine::Register(const TZRVMachine& aMachine, TZRVDataBase& aDb) {
    // A name already stored keeps its key, and the copy lets aMachine stay const.
    if (const int id = aDb.MachineExists(aMachine.MachineName())) {
        TZRVMachine updated;
        updated.Copy(&aMachine);
        updated.SetMachineID(uint32_t(id));
        aDb.UpdateMachine(&updated);
        return uint32_t(id);
    }
    auto added = std::make_unique<TZRVMachine>();
    added->Copy(&aMachine);
    return aDb.AddMachine(added) && added ? added->MachineID() : 0;
}

void TZRVSvrAddUpdateMachine::Apply(TOutput& aResult) {
    // A key of 0 leaves the slot's machine as it was.
    if (aResult.ID != 0)
        Slot().ClientMachine()->SetMachineID(aResult.ID);
}
