#include "engine/PendingSteps.h"

