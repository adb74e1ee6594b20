#pragma once
// The product's folders in the user's application data: "vuzezira" in the local one (the browser
// cache "cef_cache" and the user's wallpapers) and in the roaming one.
//
// The elevated uninstaller removes them only for its own user: the known folder is asked for the
// process's own token and must really lie inside the profile the machine lists for that user
// (base/UserProfile.h), since the user's registry can name any folder. Nothing at or below a
// product folder is followed: a link at "vuzezira" or at "cef_cache" is removed as the link, never
// what it leads to, and each folder opened must be its parent's final path joined with its name.
// Every refusal is logged.

enum class UserDataFolder {
    kCefCache,     // <local application data>\vuzezira\cef_cache
    kRoamingData,  // <roaming application data>\vuzezira
    kLocalData,    // <local application data>\vuzezira, the user's wallpapers with it
};

// Removes one of the folders, as the rules above allow. Nothing there: nothing done.
void RemoveUserDataFolder(UserDataFolder folder);
