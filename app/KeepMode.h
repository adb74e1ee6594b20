#pragma once
// Stage 2 with "/K": instead of uninstalling, repairs the product's shortcuts, installed-programs
// entry and autorun, then removes the temporary copy's folder.
void RunKeepModeStage();
