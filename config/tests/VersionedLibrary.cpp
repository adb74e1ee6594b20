// A library that only carries a version resource.
extern "C" __declspec(dllexport) int VersionedLibraryMarker() { return 1; }
