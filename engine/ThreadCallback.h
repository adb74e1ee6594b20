#pragma once
#include <windows.h>

// What the worker thread runs each time it is triggered.
class IThreadCallback {
public:
    virtual int Run(LONG parameter) = 0;

protected:
    ~IThreadCallback() = default;
};
