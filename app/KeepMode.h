#pragma once
// Stage 2 with "/K": instead of uninstalling, repairs the product's shortcuts, installed-programs
// entry and autorun in the directory the product's App Paths entry names.
void RunKeepMode();
