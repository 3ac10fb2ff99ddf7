/*
 * Creates a named Windows mutex for the object's lifetime and closes its handle on destruction; on
 * other systems the name is ignored.
 */
#include "app/platformmutex.h"

#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

PlatformMutex::PlatformMutex(const QString &name)
{
#ifdef Q_OS_WIN
    m_handle = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
#else
    Q_UNUSED(name);
#endif
}

PlatformMutex::~PlatformMutex()
{
#ifdef Q_OS_WIN
    if (m_handle)
        CloseHandle(m_handle);
#endif
}
