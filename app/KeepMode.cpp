/*
 * Hands the directory that the product's registration reports to KeepInstallation.
 */
#include "app/KeepMode.h"

#include <windows.h>

#include <string>

#include "engine/Registration.h"
#include "engine/Shortcuts.h"

// The registered directory is passed on without any check, even when empty.
void RunKeepMode() { KeepInstallation(GetRegisteredInstallDir()); }
