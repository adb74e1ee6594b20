#pragma once
// Writing a file of the product from the elevated program without letting anybody redirect the
// write. The folder must be where its name says (no link at its end or below the folder meant); the file
// is opened without following a link and must be that folder's entry of that name, with no other
// name (a hard link shares its data with another file); a new file is made only where none exists.
// What is refused is logged and left as it is.
#include <windows.h>

#include <string>

#include "base/Owners.h"

// The final path of an existing folder when it is the folder its full name names: no link at its
// end, and none on the way below the trusted folder holding it or, when none does, it is the entry
// of its own folder (see MeantFinalPath); empty, and a log line, otherwise.
std::wstring CheckedFolder(const std::wstring& folder);

// folder\name inside a checked folder, made when missing; its final path, or empty (and a log line)
// when it leads elsewhere or cannot be made.
std::wstring MakeCheckedFolder(const std::wstring& checkedParent, const std::wstring& name);

// Opens the file name in a folder CheckedFolder answered, for reading and writing, sharing only
// reading; creates it (never over anything already there) when it does not exist. Invalid, and a
// log line, when it is a link, leads out of the folder, has more than one name, or cannot be
// opened.
base::UniqueFile OpenCheckedFile(const std::wstring& checkedFolder, const std::wstring& name);

// The whole content of an opened file, read from its start; false when it cannot be read or is
// larger than maxBytes.
bool ReadWholeFile(HANDLE file, std::string& bytes, DWORD maxBytes);
// Replaces an opened file's content with bytes: written from its start, the rest cut off.
bool RewriteWholeFile(HANDLE file, const std::string& bytes);

// folder\name holding exactly bytes, through OpenCheckedFile of the checked folder.
bool WriteCheckedFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes);
