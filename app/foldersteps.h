#pragma once

#include "logmodel/neighbourplan.h"

#include <QString>
#include <QStringList>

// The dive directory's stepping rules, apart from any widget: the listing of the shown log's
// folder, the file a Next or Previous step loads (the same listing and serial-number rule the log
// worker preloads by, see NeighbourPlan) and the folder the up button shows.
class FolderSteps
{
public:
    enum Direction { Next, Previous };

    // What a step finds: the file it loads (empty: none); `blocked` when a neighbour exists but
    // the serial-number rule keeps the step from it.
    struct Step
    {
        QString file;
        bool blocked = false;
    };

    // The ".ccl" files of the folder of `currentFile`; none when no file is shown (an empty name
    // would list the working folder).
    static QStringList listing(const QString &currentFile);

    static Step step(const NeighbourPlan &plan, Direction direction);

    // The folder the up button shows from `root`: its parent; the computer's root from a folder
    // without a parent; `root` itself at the computer's root.
    static QString upFolder(const QString &root, const QString &computerRoot);
};
