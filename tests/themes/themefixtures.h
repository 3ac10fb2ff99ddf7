#pragma once

// Small helpers the theme tests share: files written at test time and themes made from the
// built-in table.

#include "themes/colourtheme.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

inline bool writeTestFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A theme line as a user might have typed it: "Vy,<name>" and the given fields after it.
inline QByteArray themeLine(const QByteArray &name, const ThemeColours &colours)
{
    QByteArray line = "Vy," + name;
    for (const QColor &c : colours) {
        line += ',' + QByteArray::number(c.red()) + ',' + QByteArray::number(c.green()) + ','
            + QByteArray::number(c.blue());
    }
    return line;
}

// The colours of a built-in theme with one region changed.
inline ThemeColours builtInWith(int builtIn, int region, const QColor &colour)
{
    ThemeColours colours = BuiltInThemes::colours(builtIn);
    colours[std::size_t(region)] = colour;
    return colours;
}

// The messages written while a scope lives.
class MessageCapture
{
public:
    MessageCapture() : m_previous(qInstallMessageHandler(&MessageCapture::handle))
    {
        s_lines.clear();
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};
