#pragma once

// The folder a fuzz target writes its files in (the input as a file, saves, exports): one of the
// run's own, made on first use and removed with everything in it when the run ends through exit(),
// which is how libFuzzer ends a timed or counted run. It lies in TMPDIR when that is set; else in
// memory (/dev/shm) when that has room, since the program syncs the files it saves and each input
// would otherwise wait on the disk; else in the temporary folder. A run stopped by a crash or a
// signal leaves its folder, with the files of the input that stopped it.

#include <QString>

namespace FuzzScratch {

// The folder's path. Stops the run when no folder can be made.
QString folder();

// The path of `name` in the folder.
QString filePath(const QString &name);

} // namespace FuzzScratch
