// Stands in for an engine library that lacks the "CreateObject" export.
extern "C" __declspec(dllexport) int GetHandlerProperty() { return 0; }
