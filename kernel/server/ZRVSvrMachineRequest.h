#pragma once
// The registration of a workstation's machine in the database, after its handshake: the machine
// of that name is updated, or added, and the slot's machine takes its key.

#include "ZRVSvrTasks.h"

class TZRVMachine;

struct TZRVSvrMachineResult : TZRVSvrResult {
    // The machine's key; 0 when it could not be added.
    uint32_t ID = 0;
};

class TZRVSvrAddUpdateMachine : public TZRVSvrRequest<TZRVSvrMachineResult> {
public:
    using TZRVSvrRequest::TZRVSvrRequest;

private:
    TWork Prepare() override;
    static uint32_t Register(const TZRVMachine& aMachine, TZRVDataBase& aDb);
    void Apply(TOutput& aResult) override;
};
