// Built into every test, benchmark and fuzz executable (cmake/VyTesting.cmake). Before main, and
// so before any application object, settings store or diagnostic log exists, it gives the process
// a home of its own: HOME and the XDG folders point into a private temporary folder, so that no
// test, however it is started (CTest through runtest.sh, by hand, from an IDE, a CTest set up
// elsewhere), reads or writes the settings, diagnostic logs, documents or download folder of the
// account that runs it. The documents folder follows: Qt takes it from the user-dirs.dirs of
// XDG_CONFIG_HOME, else HOME/Documents.
//
// A process started inside a sandbox (VY_TEST_SANDBOX set, by runtest.sh or inherited from the
// test that started it: a copy of itself, the program, a tool) stays in it, so that a test and its
// children share one home. Otherwise the process makes its own under the temporary folder and
// removes it when it exits; a forked child shares its parent's and never removes it. One left by a
// process that did not exit (killed, crashed, stopped by a sanitizer) goes with the next that makes
// one there, by the rules runtest.sh sweeps its runs' folders by: a folder takes its name only once
// its mark names the process that made it, and a mark that names none goes once it is old. A
// VY_TEST_SANDBOX that is not such a folder (missing, not this user's own, open to others, without
// the sandbox mark) stops the process before main, as does a sandbox that cannot be made: a test
// never runs in a home it cannot vouch for.
//
// QStandardPaths' test mode stays off: it would move the test's store to ~/.qttest, where the
// program and the tools a test starts, which have no test mode, would not see what it wrote.
//
// Python writes no byte-code caches, so that a test running a script of tests/support leaves no
// __pycache__ folder in the work tree.
//
// Where there is no display and no platform was chosen, Qt's offscreen platform is chosen, as
// runtest.sh does, so that a window test run by hand there runs instead of aborting.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char SandboxVariable[] = "VY_TEST_SANDBOX";
// The file that marks a folder as a test sandbox (runtest.sh writes it too).
constexpr char SandboxMark[] = ".vy-test-sandbox";
// The name of a sandbox a process makes, before mkdtemp's six characters, and the name it is made
// under until its mark names the process.
constexpr char SandboxPrefix[] = "vytest.";
constexpr char NewSandboxPrefix[] = "vytest-new.";
// A mark that names no process is that of a process killed before it named itself once it is this
// old: a process names itself a moment after it makes its folder.
constexpr time_t UnnamedAfterSeconds = 600;
// What of a mark is read: a line of two numbers.
constexpr std::size_t MarkBytes = 64;
// The exit code of a process that refuses to run.
constexpr int RefusedExitCode = 70;

struct Place
{
    const char *variable;
    const char *folder;
    mode_t mode;
};
// The folders as runtest.sh lays them out (and the state folder, which some tools use). The
// runtime folder must be the user's alone (Qt ignores one that is not).
constexpr Place Places[] = {{"HOME", "home", 0755},
                            {"XDG_CONFIG_HOME", "config", 0755},
                            {"XDG_DATA_HOME", "data", 0755},
                            {"XDG_CACHE_HOME", "cache", 0755},
                            {"XDG_STATE_HOME", "state", 0755},
                            {"XDG_RUNTIME_DIR", "runtime", 0700}};
// The user's folders as a few tools take them from the environment (Qt and GLib read them from
// user-dirs.dirs in XDG_CONFIG_HOME): without them, they follow the sandbox's HOME.
constexpr const char *UserFolders[] = {"XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_DESKTOP_DIR"};

// The sandbox this process made and removes at exit, and the process that made it. Plain
// storage: this runs before the file's own dynamic initialisation.
char ownedSandbox[PATH_MAX];
pid_t ownerPid = -1;

// Removes the entry `name` of the folder `parent` and, for a folder, all it holds. A folder closed
// to this user is opened first; files keep their modes (a file may be linked from outside).
void removeTree(int parent, const char *name)
{
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && ::fchmodat(parent, name, 0700, 0) == 0)
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, info.st_mode | S_IRWXU);
    if (DIR *folder = ::fdopendir(fd)) {
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                removeTree(::dirfd(folder), entry->d_name);
        }
        ::closedir(folder);
    } else {
        ::close(fd);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void removeFolder(const std::string &path)
{
    removeTree(AT_FDCWD, path.c_str());
}

void removeOwnedSandbox()
{
    // A forked child that ends through exit() shares the folder with its parent.
    if (ownerPid != ::getpid() || ownedSandbox[0] != '/')
        return;
    removeFolder(ownedSandbox);
    ownedSandbox[0] = '\0';
}

[[noreturn]] void refuse(const std::string &why)
{
    std::fprintf(stderr,
                 "test sandbox: %s; the test does not run, so that it cannot touch the files of "
                 "the account that runs it\n",
                 why.c_str());
    removeOwnedSandbox();
    std::_Exit(RefusedExitCode);
}

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The path with every link resolved; empty when it does not exist.
std::string resolved(const std::string &path)
{
    char buffer[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool isWithin(const std::string &path, const std::string &folder)
{
    return !path.empty() && !folder.empty()
        && (path == folder
            || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                && path[folder.size()] == '/'));
}

void setVariable(const char *name, const std::string &value)
{
    if (::setenv(name, value.c_str(), 1) != 0)
        refuse(std::string("cannot set ") + name);
}

// Why `folder` is not a sandbox this process may use; empty when it is one.
std::string sandboxFault(const std::string &folder)
{
    struct stat info;
    if (folder.empty() || folder[0] != '/')
        return "it is not an absolute path";
    if (::lstat(folder.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((info.st_mode & 077) != 0)
        return "others may enter it";
    const std::string mark = folder + '/' + SandboxMark;
    if (::lstat(mark.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string("it holds no ") + SandboxMark;
    return {};
}

void makeFolder(const std::string &path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        refuse("cannot make " + path + ": " + std::strerror(errno));
    if (mode == 0700 && ::chmod(path.c_str(), mode) != 0)
        refuse("cannot close " + path + " to others: " + std::strerror(errno));
}

// Drops from a search list (XDG_CONFIG_DIRS, XDG_DATA_DIRS) the folders in the account's own home:
// some desktops list one there, and its files are the user's.
void dropHomeFolders(const char *name, const std::string &home, const std::string &accountHome)
{
    const char *value = std::getenv(name);
    if (!value)
        return;
    std::string kept;
    std::string list(value);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        std::string real = resolved(entry);
        if (real.empty())
            real = entry;
        if (!entry.empty() && !isWithin(real, home) && !isWithin(real, accountHome))
            kept += (kept.empty() ? "" : ":") + entry;
        start = end + 1;
    }
    if (kept.empty())
        ::unsetenv(name);
    else
        setVariable(name, kept);
}

// Keeps a display reachable for a test run by hand on a desktop: the X cookie is found through
// HOME and a Wayland socket through XDG_RUNTIME_DIR, both about to move. They name the display's
// files, not the program's.
void keepDisplay(const std::string &home, const std::string &runtime)
{
    if (std::getenv("XAUTHORITY") == nullptr && !home.empty()) {
        const std::string cookie = home + "/.Xauthority";
        if (::access(cookie.c_str(), R_OK) == 0)
            setVariable("XAUTHORITY", cookie);
    }
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (!wayland.empty() && wayland[0] != '/' && !runtime.empty())
        setVariable("WAYLAND_DISPLAY", runtime + '/' + wayland);
}

// A window test run by hand where there is no display (a console, a CI job, ssh without X
// forwarding) would otherwise abort at its first window, with Qt's xcb platform unable to
// connect: it gets the offscreen platform that runtest.sh gives every test under CTest. A platform
// the caller chose stays, and so does Qt's own choice where there is a display to show on.
void chooseOffscreenWithoutDisplay()
{
    if (!variable("QT_QPA_PLATFORM").empty() || !variable("DISPLAY").empty()
        || !variable("WAYLAND_DISPLAY").empty())
        return;
    setVariable("QT_QPA_PLATFORM", "offscreen");
}

// When the process started, in clock ticks after boot (with its id, a process that cannot be
// mistaken for a later one of the same id); empty when there is no such process.
std::string startTime(pid_t pid)
{
    std::FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return {};
    char buffer[1024];
    const std::size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const std::string stat(buffer, size);
    // The fields after the name, which may hold spaces and parentheses: the start time is the
    // 20th of them.
    std::size_t at = stat.rfind(')');
    for (int field = 0; field < 20 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    if (at == std::string::npos)
        return {};
    return stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

// Whether a live process holds the lock on a sandbox's mark: runtest.sh locks its mark, and
// everything its run starts inherits that hold. Where the file system keeps no locks, nobody does.
bool markIsHeld(const std::string &mark)
{
    const int fd = ::open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Whether the mark's first bytes name a process: its number and start time.
bool readMark(const std::string &mark, long *pid, std::string *started)
{
    const int fd = ::open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char bytes[MarkBytes + 1] = {};
    const ssize_t size = ::read(fd, bytes, MarkBytes);
    ::close(fd);
    if (size <= 0)
        return false;
    char *end = nullptr;
    errno = 0;
    *pid = std::strtol(bytes, &end, 10);
    if (errno != 0 || end == bytes || *pid <= 0 || *end != ' ')
        return false;
    const char *first = end + 1;
    const char *last = first;
    while (*last >= '0' && *last <= '9')
        ++last;
    if (last == first || (*last != '\n' && *last != '\0'))
        return false;
    started->assign(first, last);
    return true;
}

bool isOld(const struct stat &info)
{
    return std::time(nullptr) - info.st_mtime > UnnamedAfterSeconds;
}

// Whether the folder `path`, of a sandbox's name and this user's, belongs to a process that is
// gone (as runtest.sh judges it).
bool isAbandoned(const std::string &path, bool underNewName)
{
    const std::string mark = path + '/' + SandboxMark;
    struct stat info;
    if (::lstat(mark.c_str(), &info) != 0) {
        // Without a mark: a folder still being made, or one whose process was killed while it
        // made it; under the final name, another program's folder.
        struct stat folder;
        return errno == ENOENT && underNewName && ::lstat(path.c_str(), &folder) == 0
            && isOld(folder);
    }
    if (!S_ISREG(info.st_mode) || markIsHeld(mark))
        return false;
    long pid = 0;
    std::string started;
    if (readMark(mark, &pid, &started))
        return startTime(pid_t(pid)) != started;
    return isOld(info);
}

// Removes the sandboxes in `base` that processes of this user made and could not remove because
// they did not exit (killed, crashed, stopped by a sanitizer), as runtest.sh sweeps them. Their
// mark names the process that made it; one whose process lives, or whose mark a live process of
// its run still holds, stays. A mark that names none (a process killed while it made its folder)
// is that of a process gone once it is old.
void removeAbandonedSandboxes(const std::string &base)
{
    DIR *folder = ::opendir(base.c_str());
    if (!folder)
        return;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const bool underNewName = name.size() == sizeof NewSandboxPrefix - 1 + 6
            && name.rfind(NewSandboxPrefix, 0) == 0;
        if (!underNewName
            && (name.size() != sizeof SandboxPrefix - 1 + 6 || name.rfind(SandboxPrefix, 0) != 0))
            continue;
        const std::string path = base + '/' + name;
        // This user's folder (a run's folder of runtest.sh lets others through to its TMPDIR).
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        if (isAbandoned(path, underNewName))
            removeFolder(path);
    }
    ::closedir(folder);
}

std::string makeOwnSandbox()
{
    std::string base = variable("TMPDIR");
    if (base.empty() || base[0] != '/')
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string pattern = base + '/' + NewSandboxPrefix + "XXXXXX";
    if (pattern.size() >= sizeof ownedSandbox)
        refuse("the temporary folder's path is too long");
    removeAbandonedSandboxes(base);
    // Made under a name no sweep reads as a sandbox's, marked with this process, and only then
    // given a sandbox's name (never over another folder).
    ownerPid = ::getpid();
    std::atexit(removeOwnedSandbox);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string made = pattern;
        if (!::mkdtemp(made.data()))
            refuse("cannot make a folder in " + base + ": " + std::strerror(errno));
        std::memcpy(ownedSandbox, made.c_str(), made.size() + 1);
        const std::string mark = made + '/' + SandboxMark;
        std::FILE *file = std::fopen(mark.c_str(), "w");
        if (!file || std::fprintf(file, "%ld %s\n", long(ownerPid), startTime(ownerPid).c_str()) < 0
            || std::fclose(file) != 0)
            refuse("cannot mark " + made + " as a sandbox");
        const std::string named = base + '/' + SandboxPrefix + made.substr(made.size() - 6);
        if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0) {
            std::memcpy(ownedSandbox, named.c_str(), named.size() + 1);
            return named;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            refuse("cannot name " + made + " as a sandbox: " + std::strerror(errno));
        removeOwnedSandbox();
    }
    refuse("cannot name a sandbox in " + base);
}

__attribute__((constructor(101))) void enterTestSandbox()
{
    const std::string home = resolved(variable("HOME"));
    const struct passwd *account = ::getpwuid(::geteuid());
    const std::string accountHome = account ? resolved(account->pw_dir) : std::string();

    std::string sandbox = variable(SandboxVariable);
    if (!sandbox.empty()) {
        const std::string fault = sandboxFault(sandbox);
        if (!fault.empty())
            refuse(std::string(SandboxVariable) + " names " + sandbox
                   + ", not a test sandbox: " + fault);
        sandbox = resolved(sandbox);
        if (isWithin(accountHome, sandbox))
            refuse(std::string(SandboxVariable) + " names a folder that holds the account's home "
                   + accountHome);
    } else {
        sandbox = resolved(makeOwnSandbox());
        setVariable(SandboxVariable, sandbox);
    }

    chooseOffscreenWithoutDisplay();
    keepDisplay(home, variable("XDG_RUNTIME_DIR"));
    dropHomeFolders("XDG_CONFIG_DIRS", home, accountHome);
    dropHomeFolders("XDG_DATA_DIRS", home, accountHome);
    // Each folder the process was given inside the sandbox stays (a test may give a child a
    // folder of its own there); any other is replaced by the sandbox's.
    for (const Place &place : Places) {
        if (isWithin(resolved(variable(place.variable)), sandbox))
            continue;
        const std::string folder = sandbox + '/' + place.folder;
        makeFolder(folder, place.mode);
        setVariable(place.variable, folder);
    }
    for (const char *name : UserFolders) {
        if (std::getenv(name) && !isWithin(resolved(variable(name)), sandbox))
            ::unsetenv(name);
    }
    setVariable("PYTHONDONTWRITEBYTECODE", "1");
}

} // namespace
