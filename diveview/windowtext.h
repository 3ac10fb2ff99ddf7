#ifndef VY_DIVEVIEW_WINDOWTEXT_H
#define VY_DIVEVIEW_WINDOWTEXT_H

#include <QCoreApplication>
#include <QString>

// The dive view's texts keep the translation context of the main window they appear in.
inline QString windowText(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

#endif // VY_DIVEVIEW_WINDOWTEXT_H
