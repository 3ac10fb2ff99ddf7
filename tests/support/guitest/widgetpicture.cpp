/*
 * Writes a widget's rendering or an image as a PNG under a folder named after the test program,
 * returning its path or an empty string.
 */
#include "tests/support/guitest/widgetpicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace WidgetPicture {

QString outputFolder()
{
    QString root = qEnvironmentVariable("VY_TEST_OUTPUT");
    if (root.isEmpty())
        root = QStringLiteral(VY_TEST_OUTPUT_DEFAULT);
    return QDir(root).filePath(QCoreApplication::applicationName());
}

QString save(const QImage &image, const QString &name)
{
    const QString folder = outputFolder();
    if (!QDir().mkpath(folder))
        return {};
    QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed open, encode or write leaves no
    // partial picture behind.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return {};
    return path;
}

QString save(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    return save(widget->grab().toImage(), name);
}

} // namespace WidgetPicture
