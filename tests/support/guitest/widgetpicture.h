#ifndef WIDGETPICTURE_H
#define WIDGETPICTURE_H

#include <QString>

class QImage;
class QWidget;

// Saves pictures that GUI tests render, for people to look at. They go to
// $VY_TEST_OUTPUT/<test program>/<name>.png, or to test-output/<test program>/ in the build
// folder when VY_TEST_OUTPUT is not set.
namespace WidgetPicture {

QString outputFolder();
// Returns the path written, or an empty string on failure.
QString save(QWidget *widget, const QString &name);
QString save(const QImage &image, const QString &name);

} // namespace WidgetPicture

#endif // WIDGETPICTURE_H
