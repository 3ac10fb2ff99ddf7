#pragma once

// What the theme designer's device tests share: the real device worker on its thread against the
// device simulator (through the session tests' rig), a colour display whose custom slots hold a
// given block, and the designer's widgets found by object name.

#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "themes/devicecolours.h"
#include "themes/themedesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace DesignerRig {

constexpr std::uint32_t CustomColoursAddress = 0x1380;
constexpr int BlockSize = DeviceColours::BlockSize;

// Once a test case: the settings store, the pictures, the injected port list and the program's
// look, and the folder the designer keeps its themes in.
inline void prepareTestCase(const QTemporaryDir &folder)
{
    SessionRig::prepareApplication();
    const QString failed = ProgramLook::apply();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(folder.isValid());
}

// Before each test: no settings but the theme folder, and no serial ports.
inline void resetSettings(const QTemporaryDir &folder)
{
    QSettings().clear();
    QSettings().setValue(ThemeDesigner::SettingsThemeDirectoryKey, folder.path());
    SessionRig::setPorts({});
}

// Waits until the responder has answered every dialog it was told of, without errors.
inline void verifyAnswered(const ModalResponder &responder)
{
    QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), 30000);
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join('\n')));
}

inline QComboBox *slotList(QWidget *d, int slot)
{
    return d->findChild<QComboBox *>(QStringLiteral("comboBoxCustom%1").arg(slot));
}

inline QCheckBox *enableBox(QWidget *d, int slot)
{
    return d->findChild<QCheckBox *>(QStringLiteral("checkBoxCustom%1").arg(slot));
}

inline QComboBox *portList(QWidget *d)
{
    return d->findChild<QComboBox *>(QStringLiteral("comPortCombo"));
}

inline QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// A click on the Upload tab, as the user makes it.
inline void clickUploadTab(QWidget *d)
{
    QTabBar *bar = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
}

// The block as the display holds it, with the bytes after each slot set to marks of their own.
inline QByteArray displayBlock(const ThemeColours &custom1, const ThemeColours &custom2)
{
    QByteArray block = DeviceColours::packBlock(&custom1, &custom2);
    block[63] = char(0xA5);
    block[127] = char(0x5A);
    return block;
}

// A colour rig whose display holds the block, started.
inline bool startDisplay(DeviceSimulator &sim, const QByteArray &block,
                         const QString &serial = QStringLiteral("12A345678901"))
{
    SessionRig::seed(sim, serial);
    sim.poke(SimBus::ColourDisplay, SimBus::Flash, CustomColoursAddress, block);
    return sim.start();
}

// A rebreather that answers each request only after 400 ms, started: a port search stays busy on
// its port.
inline bool startSlowDevice(DeviceSimulator &sim, const QString &serial)
{
    SessionRig::seed(sim, serial);
    SimLinkProfile link;
    link.latencyMs = 400;
    sim.setLink(link);
    return sim.start();
}

inline QByteArray displayHolds(DeviceSimulator &sim)
{
    return sim.peek(SimBus::ColourDisplay, SimBus::Flash, CustomColoursAddress, BlockSize);
}

} // namespace DesignerRig
