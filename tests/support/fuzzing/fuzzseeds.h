#pragma once

// The seed corpus of a fuzz target: a few small inputs that each target makes at start-up with the
// project's own builders (never files from elsewhere), so that the fuzzer starts from inputs that
// reach the parser's depth instead of from nothing.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace FuzzSeeds {

struct Seed
{
    QString name;
    QByteArray bytes;
};

// For every argument of the command line that names an existing folder holding no file yet (a
// new corpus), writes each seed there as a file of its own. `make` runs only when a folder needs
// the seeds. Returns the number of files written.
int writeIfEmpty(int argc, char **argv, const std::function<QList<Seed>()> &make);

// Drops Qt's messages: the parsers report what they refuse, which would only slow a run.
void silenceMessages();

} // namespace FuzzSeeds
