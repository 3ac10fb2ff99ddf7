/*
 * Replaces the process's write() with one that, while failing is on, makes every non-empty write
 * to a file under one folder fail with EIO and counts it, and hands every other write to the next
 * write() in link order. The folder path, its length, the switch and the counter are globals
 * shared by the replacement and FailingWrites. The constructor fills the path before turning the
 * switch on, and checks with a probe file that a toolkit write really reaches the replacement. The
 * destructor turns the switch off.
 */
#include "tests/support/failingwrites/failingwrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void *, size_t);

// Stored with release after g_folder is filled and read with acquire in write(), so a write that
// sees true also sees the whole folder path.
std::atomic<bool> g_failing {false};
std::atomic<int> g_failed {0};
char g_folder[PATH_MAX] = {};
std::size_t g_folderLength = 0;

WriteFunction realWrite()
{
    // Looked up once. RTLD_NEXT finds the next definition after this executable, the C library's.
    // A null result makes the constructor leave the object inactive.
    static const auto function = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    return function;
}

// Whether the file open under `fd` lies in the folder. An unnamed temporary file reads as
// "<folder>/#<number> (deleted)", which lies there too.
bool inFolder(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    // readlink adds no terminator, so only `length` bytes of `path` are compared below.
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    // The '/' after the prefix keeps a folder "/a/b" from matching "/a/bc/x", and the length test
    // excludes the folder itself.
    return std::size_t(length) > g_folderLength && std::memcmp(path, g_folder, g_folderLength) == 0
        && path[g_folderLength] == '/';
}

} // namespace

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    // The cheap flag test comes first, so readlink runs only while failing is on. Zero-length
    // writes always pass through.
    if (g_failing.load(std::memory_order_acquire) && count > 0 && inFolder(fd)) {
        g_failed.fetch_add(1, std::memory_order_relaxed);
        errno = EIO;
        return -1;
    }
    return realWrite()(fd, buffer, count);
}

FailingWrites::FailingWrites(const QString &folder)
{
    // The canonical path resolves links, as /proc does. It is empty when the folder does not
    // exist, and then nothing is set up.
    const QByteArray path = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof g_folder || !realWrite())
        return;
    // The +1 copies the terminator too.
    std::memcpy(g_folder, path.constData(), std::size_t(path.size()) + 1);
    g_folderLength = std::size_t(path.size());
    g_failed.store(0);
    g_failing.store(true, std::memory_order_release);

    // A write to a probe file must fail, or the stand-in is not in front of the toolkit's writes.
    const QString probe = QDir(folder).filePath(QStringLiteral(".failingwrites-probe"));
    {
        QFile file(probe);
        // Unbuffered makes the write reach write() at once instead of at close.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            m_active = file.write("probe", 5) < 0;
    }
    QFile::remove(probe);
    // Clears the count again so the probe's failure is not reported as one of the test's.
    g_failed.store(0);
}

FailingWrites::~FailingWrites()
{
    g_failing.store(false, std::memory_order_release);
}

int FailingWrites::failedWrites()
{
    return g_failed.load();
}
