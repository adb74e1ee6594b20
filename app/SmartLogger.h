#pragma once
// The logger lives in base/; this name stays until every includer uses base/SmartLogger.h.
#include "base/SmartLogger.h"
