#pragma once

// Starts made to fail on purpose, to show that a start that fails costs its own test row and no
// more: VY_TEST_FAIL_START names rows, "function(row)" or a whole "function", separated by ';'.
// In a named row a rig that supports it starts as usual (its thread or process runs) and then
// reports that the start failed, as when its wait for the start runs out on a loaded machine.

#include <QByteArray>
#include <QList>
#include <QTest>

inline bool startMadeToFail()
{
    const QByteArray named = qgetenv("VY_TEST_FAIL_START");
    const char *function = QTest::currentTestFunction();
    if (named.isEmpty() || !function)
        return false;
    const char *tag = QTest::currentDataTag();
    const QByteArray row = QByteArray(function) + '(' + QByteArray(tag ? tag : "") + ')';
    const QList<QByteArray> names = named.split(';');
    return names.contains(QByteArray(function)) || names.contains(row);
}
