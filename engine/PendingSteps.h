#pragma once
// Steps of the uninstall sequence whose operations are not built yet: each keeps its place in the
// sequence and does nothing until its operation family lands (processes, the service).
#include <windows.h>

#include <string>

