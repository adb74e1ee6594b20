#pragma once
// The profile folder of the user this process runs as. The user's own registry names the known
// folders and the temporary folder, and the user can point those anywhere (another user's profile,
// the system's folders); the machine's profile list can only be changed by administrators, so it is
// what an elevated process trusts to tell where the user's own files lie.
#include <windows.h>

#include <string>

namespace base {

// The SID of the process token's user in text form ("S-1-5-21-..."); empty when it cannot be read.
std::wstring ProcessUserSid();

// The final path of the profile folder the machine's profile list names for the process token's
// user (ProfileList\<SID>\ProfileImagePath). Empty, with a short reason for the log, when the list
// has no entry for the user, the entry names more than the system's own folders by variables, or
// the folder cannot be opened: then no folder counts as the user's own.
std::wstring OwnProfileFolder(std::wstring* reason = nullptr);

// Whether path lies strictly inside folder, both final paths, compared without regard to case.
bool IsStrictlyInside(const std::wstring& path, const std::wstring& folder);

}  // namespace base
