/*
 * Wraps dlopen, dlsym and dlclose; a failed load leaves a null handle, which Symbol and the
 * destructor check for.
 */
#include "dynamiclibrary.h"

#include <QFile>

#include <dlfcn.h>

TDynamicLibrary::TDynamicLibrary(const QString& fileName)
{
    // RTLD_NOW makes unresolved functions fail the load here, not at their first call.
    m_handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
}

TDynamicLibrary::~TDynamicLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

void* TDynamicLibrary::Symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}
