#pragma once

#include <QString>

// A shared library loaded by its file name for as long as this object
// lives.
class TDynamicLibrary
{
public:
    explicit TDynamicLibrary(const QString& fileName);
    ~TDynamicLibrary();
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    // The address of an exported routine; null when it is not there.
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};
