/*
 * Stepping rules for the dive directory without widgets: listing the shown log's folder, turning a
 * NeighbourPlan step into a file or a blocked flag, and choosing the up button's folder.
 */
#include "app/foldersteps.h"

#include <QDir>
#include <QFileInfo>

QStringList FolderSteps::listing(const QString &currentFile)
{
    if (currentFile.isEmpty())
        return {};
    return NeighbourPlan::listFolder(QFileInfo(currentFile).absolutePath());
}

FolderSteps::Step FolderSteps::step(const NeighbourPlan &plan, Direction direction)
{
    Step step;
    if (direction == Next) {
        step.file = plan.nextStep();
        // Blocked only when the step found nothing although a neighbour is listed; no neighbour
        // means simply no step.
        step.blocked = step.file.isEmpty() && plan.position() != -1 && !plan.next().isEmpty();
    } else {
        step.file = plan.previousStep();
        step.blocked = step.file.isEmpty() && !plan.previous().isEmpty();
    }
    return step;
}

QString FolderSteps::upFolder(const QString &root, const QString &computerRoot)
{
    QDir dir(root);
    // When cdUp fails at a root, parent equals root and the computer's root is returned.
    const QString parent = dir.cdUp() ? dir.absolutePath() : root;
    if (parent == root)
        return computerRoot;
    if (root != computerRoot)
        return parent;
    return root;
}
