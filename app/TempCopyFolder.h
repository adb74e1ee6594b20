#pragma once
// The temporary copy's folder: a "{GUID}.tmp" folder directly under the user's temporary
// directory, made by the relocation. Only such a folder is ever removed at the end of stage 2.
#include <string>

// Removes the running executable's folder when it is a temporary copy folder (IsRemovableSelfFolder); what is locked
// (the running executable among it) is moved into a holding folder and goes at the next restart.
void RemoveOwnTempCopyFolder();
