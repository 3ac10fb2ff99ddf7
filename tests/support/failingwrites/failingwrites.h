#pragma once

#include <QString>

// Makes every write of this process to a file in one folder fail with EIO, as a device that fails
// (a card pulled, a disk going bad) would, for as long as the object lives; other files are
// written as usual. It works below every writer, so the program's own code runs unchanged: the
// test executable defines write(), which the dynamic linker puts in front of the C library's for
// the toolkit's calls, and passes every other write on. Only one may live at a time.
class FailingWrites
{
public:
    explicit FailingWrites(const QString &folder);
    ~FailingWrites();
    FailingWrites(const FailingWrites &) = delete;
    FailingWrites &operator=(const FailingWrites &) = delete;

    // True when a write into the folder was seen to fail (the test should fail otherwise, not
    // pass vacuously).
    bool isActive() const { return m_active; }
    // How many writes were made to fail.
    static int failedWrites();

private:
    bool m_active = false;
};
