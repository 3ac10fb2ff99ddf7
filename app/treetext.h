#pragma once

#include <QString>

class QTreeWidget;

// A tree widget as text for the clipboard: the header line, then every item (children after
// their parent), one line each, the cells separated by tabs.
QString treeWidgetText(const QTreeWidget &tree);
