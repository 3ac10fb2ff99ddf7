// The theme designer's Upload tab: reading what the colour display's two custom slots hold, the
// Enable boxes and the slot lists that choose what an upload writes, and the upload.

#include "themes/themedesigner.h"

#include "widgets/ok.h"
#include "themes/previewscenes.h"
#include "ui_themedesigner.h"

#include <QComboBox>
#include <QDebug>
#include <QIcon>
#include <QMap>

#include <algorithm>

namespace {

struct ListedTheme
{
    QString name;
    int index;
};

// The valid stored themes by their lower-case names; names equal but for case are listed once,
// in the later theme's case, with the first theme of that name behind it.
QMap<QString, ListedTheme> listedThemes(const ThemeList &themes)
{
    QMap<QString, ListedTheme> listed;
    for (int i = 0; i < themes.size(); ++i) {
        const ColourTheme &theme = themes.at(i);
        if (theme.isDeviceSlot() || !theme.valid)
            continue;
        listed.insert(theme.name.toLower(), {theme.name, themes.themeIndexByName(theme.name)});
    }
    return listed;
}

void addThemes(QComboBox *combo, const QMap<QString, ListedTheme> &listed)
{
    for (const ListedTheme &theme : listed)
        combo->addItem(theme.name, theme.index);
}

void selectData(QComboBox *combo, int data)
{
    const int item = combo->findData(data);
    if (item >= 0)
        combo->setCurrentIndex(item);
}

} // namespace

void ThemeDesigner::fillCustomCombo(QComboBox *combo, DeviceSlot &slot)
{
    const QMap<QString, ListedTheme> listed = listedThemes(m_themes);
    const int own = m_themes.deviceSlotIndex(slot.slot);
    combo->clear();
    if (slot.enabled) {
        // The slot's own entry holds colours only once read from the display; offered before,
        // an upload would write it as black.
        if (!slot.matched && m_themes.deviceSlotDefined(slot.slot))
            combo->addItem(m_themes.deviceSlotName(slot.slot), own);
        addThemes(combo, listed);
        selectData(combo,
                   slot.choice != -1 ? slot.choice
                                     : m_themes.themeIndexByName(BuiltInThemes::DefaultName));
        // What an upload writes is what the list shows.
        if (combo->count() > 0 && combo->currentData().toInt() != slot.choice)
            slot.choose(combo->currentData().toInt());
        combo->setEnabled(true);
        return;
    }
    combo->setEnabled(false);
    if (!m_themes.deviceSlotDefined(slot.slot)) {
        combo->addItem(tr("No Connection"), -1);
        slot.theme = -1;
    } else if (slot.matched) {
        QMap<QString, ListedTheme> withMatch = listed;
        // The slot shows the theme it holds, even one left out of the lists as illegible or as
        // a second theme of one name.
        const bool listedAlready
            = std::any_of(listed.cbegin(), listed.cend(),
                          [&slot](const ListedTheme &t) { return t.index == slot.theme; });
        if (!listedAlready && m_themes.contains(slot.theme)) {
            const QString name = m_themes.at(slot.theme).name;
            withMatch.insert(name.toLower(), {name, slot.theme});
        }
        addThemes(combo, withMatch);
        selectData(combo, slot.theme);
    } else {
        combo->addItem(m_themes.deviceSlotName(slot.slot), own);
    }
}

void ThemeDesigner::fillCustomCombos()
{
    {
        const QSignalBlocker block1(ui->comboBoxCustom1);
        const QSignalBlocker block2(ui->comboBoxCustom2);
        fillCustomCombo(ui->comboBoxCustom1, m_custom1);
        fillCustomCombo(ui->comboBoxCustom2, m_custom2);
    }
    updateUploadPreviews();
}

void ThemeDesigner::updateUploadPreviews()
{
    if (!m_previews)
        return;
    m_previews->setCustomThemes(m_custom1.theme, m_custom2.theme);
    m_previews->drawUploadPreviews();
}

void ThemeDesigner::on_tabWidget_tabBarClicked(int index)
{
    if (index != 1)
        return;
    if (m_modified) {
        askSaveModified(false, nullptr);
        updateColourButtons();
    }
    if (!portOpen()) {
        // A successful open asks for the slots.
        OpenComPort();
        return;
    }
    readDeviceSlots();
}

void ThemeDesigner::readDeviceSlots()
{
    // Only the colour display keeps custom slots; asked of another line the worker would not
    // answer at all.
    if (!colourDisplayPresent())
        return;
    setCursor(Qt::WaitCursor);
    m_themes.setDeviceSlotDefined(1, false);
    m_themes.setDeviceSlotDefined(2, false);
    requestDeviceSlots();
}

void ThemeDesigner::requestDeviceSlots()
{
    m_readPending = true;
    emit getCustomColors();
    emit workerFencePing();
}

// The worker has finished the read. A read that failed sends nothing back: the wait for it ends
// here, with the slots still unknown.
void ThemeDesigner::readSettled()
{
    if (!m_readPending)
        return;
    m_readPending = false;
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner - the custom colours could not be read";
    setCursor(Qt::ArrowCursor);
    updateButtons();
}

void ThemeDesigner::getCustomColorsResult(QByteArray colors)
{
    if (!DeviceSlots::readBlock(m_themes, m_custom1, m_custom2, colors, m_messageLevel))
        return;
    m_readColoursAfterOpen = false;
    m_readPending = false;
    updateButtons();
    fillCustomCombos();
    unsetCursor();
}

void ThemeDesigner::enableSlot(DeviceSlot &slot, bool on)
{
    slot.setEnabled(on, m_themes);
    fillCustomCombos();
    updateButtons();
}

void ThemeDesigner::on_checkBoxCustom1_stateChanged(int state)
{
    enableSlot(m_custom1, state != Qt::Unchecked);
}

void ThemeDesigner::on_checkBoxCustom2_stateChanged(int state)
{
    enableSlot(m_custom2, state != Qt::Unchecked);
}

void ThemeDesigner::chooseForSlot(DeviceSlot &slot, const QComboBox *combo)
{
    slot.choose(combo->currentData().toInt());
    updateButtons();
    updateUploadPreviews();
}

void ThemeDesigner::on_comboBoxCustom1_currentIndexChanged(int)
{
    chooseForSlot(m_custom1, ui->comboBoxCustom1);
}

void ThemeDesigner::on_comboBoxCustom2_currentIndexChanged(int)
{
    chooseForSlot(m_custom2, ui->comboBoxCustom2);
}

void ThemeDesigner::on_uploadBtn_clicked()
{
    const bool custom1 = ui->checkBoxCustom1->isChecked();
    const bool custom2 = ui->checkBoxCustom2->isChecked();
    if (!custom1 && !custom2)
        return;
    const QByteArray block = DeviceSlots::uploadBlock(m_themes, m_custom1, m_custom2);
    for (DeviceSlot *slot : {&m_custom1, &m_custom2}) {
        if (!slot->enabled)
            continue;
        if (m_messageLevel >= 2) {
            qDebug().noquote()
                << QStringLiteral("Upload theme %1 index %2").arg(slot->slot).arg(slot->theme);
            qDebug().noquote() << DeviceColours::uploadLogLine(block, slot->slot);
        }
        slot->uploaded();
    }
    emit setCustomColours(custom1, custom2, block);
}

void ThemeDesigner::setCustomColorsResult(bool result)
{
    ok message;
    message.setText(result ? QStringLiteral("Custom Themes Upload OK")
                           : QStringLiteral("Unable to Upload Custom Themes"));
    message.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    message.setModal(true);
    message.exec();
}
