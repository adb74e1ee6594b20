#include "engine/PendingSteps.h"

// Empty on purpose: each step keeps its place in the sequence until its operation family is built.

void KillHookDllHosts() {}
void KillProcessesInInstallPath(const std::wstring&) {}
BOOL RemoveProductService() { return TRUE; }
