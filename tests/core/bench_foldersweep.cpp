// The cost of saving a file in a full folder, where each save also looks for what killed writers
// left there: one small file saved again and again beside 5,000 others (a folder of downloaded
// logs after some years), and beside none. Printed as "name: value" lines:
//   <folder>_listings_per_save   how often the folder was listed (opened for reading its names),
//                                over all saves, per save
//   <folder>_cpu_us              processor time of one save, in microseconds (all saves' time
//                                over their number: a listing now and then counts in full)
//   <folder>_save_ms             time of one save, in milliseconds (the median)
// Uses only the writer's public call, so two builds of any age can be compared
// (scripts/bench-compare).

#include "core/safefilewriter.h"
#include "tests/support/benchtiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

constexpr int Saves = 200;
constexpr int FullFolderFiles = 5000;

// Listings of the watched folder: this executable defines fdopendir() and opendir(), which the
// writer's code calls before the C library's, and passes every call on.
std::atomic<dev_t> watchedDevice {0};
std::atomic<ino_t> watchedInode {0};
std::atomic<int> listings {0};

void countIfWatched(const struct stat &status)
{
    if (S_ISDIR(status.st_mode) && status.st_dev == watchedDevice
        && status.st_ino == watchedInode) {
        ++listings;
    }
}

qint64 cpuMicroseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void measure(const char *label, int otherFiles)
{
    QTemporaryDir dir;
    for (int i = 0; i < otherFiles; ++i) {
        QFile other(dir.filePath(QStringLiteral("dive-%1.ccl").arg(i, 5, 10, QLatin1Char('0'))));
        if (!other.open(QIODevice::WriteOnly)) {
            std::printf("%s: the folder could not be filled\n", label);
            return;
        }
    }
    struct stat folder;
    if (::stat(QFile::encodeName(dir.path()).constData(), &folder) != 0)
        return;
    watchedDevice = folder.st_dev;
    watchedInode = folder.st_ino;
    listings = 0;
    const QString path = dir.filePath(QStringLiteral("logbook.ccl"));
    const QByteArray bytes(16 * 1024, 'l');
    qint64 cpu = 0;
    std::vector<double> wall;
    for (int save = 0; save < Saves; ++save) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = cpuMicroseconds();
        if (!SafeFileWriter::writeFile(path, bytes)) {
            std::printf("%s: a save failed\n", label);
            return;
        }
        cpu += cpuMicroseconds() - cpuBefore;
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    watchedInode = 0;
    std::printf("%s_listings_per_save: %.3f\n", label, double(listings) / Saves);
    std::printf("%s_cpu_us: %.1f\n", label, double(cpu) / Saves);
    std::printf("%s_save_ms: %.3f\n", label, BenchTiming::median(wall));
}

} // namespace

extern "C" DIR *fdopendir(int fd)
{
    using Open = DIR *(*)(int);
    static const auto realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fdopendir"));
    struct stat status;
    if (watchedInode != 0 && ::fstat(fd, &status) == 0)
        countIfWatched(status);
    return realOpen(fd);
}

extern "C" DIR *opendir(const char *name)
{
    using Open = DIR *(*)(const char *);
    static const auto realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "opendir"));
    struct stat status;
    if (watchedInode != 0 && ::stat(name, &status) == 0)
        countIfWatched(status);
    return realOpen(name);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    measure("folder5000", FullFolderFiles);
    measure("folder0", 0);
    return 0;
}
