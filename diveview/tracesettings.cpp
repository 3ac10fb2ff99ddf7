/*
 * Saves and restores the trace groups, the plot catalogue's colours and orders, and the secondary
 * group position through QSettings. Groups are stored as numbered texts under one settings group;
 * colours and orders are keyed by item id. TraceSettings bundles a catalogue it creates and
 * deletes itself with a store and the secondary group, and forwards read and write to the two free
 * functions.
 */
#include "diveview/tracesettings.h"

#include "diveview/traceitems.h"

#include <QColor>
#include <QSettings>

#include <algorithm>

namespace {

const QString secondaryGroupKey = QStringLiteral("Settings/Secondary Trace Group");
const QString groupsKey = QStringLiteral("Settings/TraceGroups");
const QString coloursKey = QStringLiteral("Settings/TraceColours");
const QString ordersKey = QStringLiteral("Settings/TraceOrder");
const QString preDefinedPrefix = QStringLiteral("PreDefined");
const QString userPrefix = QStringLiteral("User");

QString numberedKey(const QString &prefix, int number)
{
    // The number is zero-padded to three digits, so numberedKey("User", 7) gives "User007" and
    // string order matches numeric order up to 999.
    return prefix + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

QStringList sortedChildKeys(QSettings &settings)
{
    QStringList keys = settings.childKeys();
    // The keys are sorted so groups come back in the order they were written. "PreDefined" sorts
    // before "User", so the predefined groups are set before any user group is added.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

void readTraceSettings(QSettings &settings, TraceItems &store,
                       const QList<TraceItem *> &plotCatalogue, int *secondaryGroup)
{
    if (secondaryGroup)
        *secondaryGroup = settings.value(secondaryGroupKey, -1).toInt();

    settings.beginGroup(groupsKey);
    const QStringList groupKeys = sortedChildKeys(settings);
    for (const QString &key : groupKeys) {
        const QString text = settings.value(key).toString();
        if (text.isEmpty())
            continue;
        // Only the prefix decides the kind; whatever number follows it is ignored.
        if (key.left(preDefinedPrefix.size()) == preDefinedPrefix)
            store.setPreDefinedGroup(text);
        else
            store.addUserGroup(text);
    }
    settings.endGroup();

    settings.beginGroup(coloursKey);
    const QStringList colourKeys = settings.childKeys();
    for (const QString &key : colourKeys) {
        const QString text = settings.value(key).toString();
        if (text.isEmpty())
            continue;
        // The key is the item id. The text is a colour name as colour.name() writes it.
        TraceItems::setItemColour(plotCatalogue, key.toInt(), QColor(text));
    }
    settings.endGroup();

    settings.beginGroup(ordersKey);
    const QStringList orderKeys = settings.childKeys();
    for (const QString &key : orderKeys)
        TraceItems::setItemOrder(plotCatalogue, key.toInt(), settings.value(key, -1).toInt());
    settings.endGroup();
}

void writeTraceSettings(QSettings &settings, const TraceItems &store,
                        const QList<TraceItem *> &plotCatalogue, int secondaryGroup)
{
    settings.setValue(secondaryGroupKey, secondaryGroup);

    // The whole group is cleared first, so groups deleted since the last write leave no stale
    // numbered keys behind.
    settings.remove(groupsKey);
    settings.beginGroup(groupsKey);
    const QStringList preDefined = store.preDefinedGroupStrings();
    for (int i = 0; i < preDefined.size(); ++i)
        settings.setValue(numberedKey(preDefinedPrefix, i), preDefined.at(i));
    const QStringList user = store.userGroupStrings();
    for (int i = 0; i < user.size(); ++i)
        settings.setValue(numberedKey(userPrefix, i), user.at(i));
    settings.endGroup();

    int id = 0;
    QColor colour;
    int order = 0;
    // itemAt returns false past the end of the catalogue, which ends the loop; the id, colour and
    // order of each item are written under its id.
    for (int index = 0;
         TraceItems::itemAt(plotCatalogue, index, nullptr, &id, nullptr, &colour, &order, nullptr);
         ++index) {
        settings.setValue(coloursKey + QLatin1Char('/') + QString::number(id), colour.name());
        settings.setValue(ordersKey + QLatin1Char('/') + QString::number(id),
                          QString::number(order));
    }
}

// The catalogue built here belongs to this object and is freed in the destructor.
TraceSettings::TraceSettings() : m_plotCatalogue(TraceItems::createItems()) { }

TraceSettings::~TraceSettings()
{
    TraceItems::deleteItems(m_plotCatalogue);
}

void TraceSettings::read(QSettings &settings)
{
    readTraceSettings(settings, m_store, m_plotCatalogue, &m_secondaryGroup);
}

void TraceSettings::write(QSettings &settings) const
{
    writeTraceSettings(settings, m_store, m_plotCatalogue, m_secondaryGroup);
}
