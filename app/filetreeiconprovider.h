#pragma once

#include <QFileIconProvider>
#include <QIcon>

// Icons and type texts for the dive directory's file model without looking at the files. The
// stock provider asks the MIME database about every entry, which opens each log to sniff its
// contents (".ccl" matches no known pattern) and freezes the window for a second on a folder of a
// few thousand dives. A folder or a log is all the tree needs to tell apart.
//
// The file model calls this from its gatherer thread too: the icons are made once, on the thread
// that builds the provider, and only copied afterwards.
class FileTreeIconProvider : public QFileIconProvider
{
public:
    FileTreeIconProvider();

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};
