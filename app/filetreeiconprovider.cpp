/*
 * Answers icon and type from the entry's kind and suffix alone; the two stock icons are fetched
 * once in the constructor and copied for each entry.
 */
#include "app/filetreeiconprovider.h"

#include <QCoreApplication>
#include <QFileInfo>

FileTreeIconProvider::FileTreeIconProvider()
    : m_folderIcon(QFileIconProvider::icon(QAbstractFileIconProvider::Folder)),
      m_fileIcon(QFileIconProvider::icon(QAbstractFileIconProvider::File))
{
}

QIcon FileTreeIconProvider::icon(const QFileInfo &info) const
{
    return info.isDir() ? m_folderIcon : m_fileIcon;
}

QString FileTreeIconProvider::type(const QFileInfo &info) const
{
    if (info.isDir())
        return QCoreApplication::translate("FileTreeIconProvider", "Folder");
    const QString suffix = info.suffix();
    // The suffix is upper-cased into the type text: "dive.ccl" gives "CCL File", a name without a
    // suffix gives "File".
    return suffix.isEmpty()
        ? QCoreApplication::translate("FileTreeIconProvider", "File")
        : QCoreApplication::translate("FileTreeIconProvider", "%1 File").arg(suffix.toUpper());
}
