// Settings changed through SettingsWriter: the changes reach the store, what another writer stored
// meanwhile stays, and a write that cannot be made whole (a full disk) keeps the earlier store as
// it was, is told once, and leaves nothing beside the store.

#include "core/settingswriter.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// A store of about 100 kB, as a user's grows over the years.
void fillLarge(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    for (int i = 0; i < 1000; ++i)
        settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 9).arg(i),
                          QStringLiteral("a stored value of some length, number %1").arg(i));
}

} // namespace

class TestSettingsWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void changesReachTheStore();
    void writesOfOthersMeanwhileStay();
    void readersSeeEveryWrite();
    void storeInANewFolderOrBehindALink();
    void fullDiskKeepsTheStoreAndIsToldOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
    int m_told = 0;
    QString m_toldFile;
};

void TestSettingsWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
    m_told = 0;
    m_toldFile.clear();
    SettingsWriter::setFailureHandler([this](const QString &fileName) {
        ++m_told;
        m_toldFile = fileName;
    });
}

void TestSettingsWriter::cleanup()
{
    SettingsWriter::setFailureHandler(nullptr);
}

void TestSettingsWriter::changesReachTheStore()
{
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("Settings/Kept"), QStringLiteral("kept"));
        earlier.setValue(QStringLiteral("Settings/Gone"), 1);
        earlier.setValue(QStringLiteral("Settings/Changed"), QStringLiteral("old"));
    }
    {
        SettingsWriter writer(m_store);
        QSettings &settings = writer.settings();
        QCOMPARE(settings.value(QStringLiteral("Settings/Changed")).toString(),
                 QStringLiteral("old"));
        settings.setValue(QStringLiteral("Settings/Changed"), QStringLiteral("new"));
        settings.remove(QStringLiteral("Settings/Gone"));
        settings.beginGroup(QStringLiteral("Settings"));
        settings.setValue(QStringLiteral("Geometry Clock"), QByteArray("\x01\x02\n\x03", 4));
        settings.setValue(QStringLiteral("List"), QStringList {"a", "b,c"});
        // Left open: the writer closes it.
        QVERIFY(writer.commit());
        QCOMPARE(writer.fileName(), m_store);
        // Nothing more changed: nothing more is written when it goes.
    }
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.allKeys().size(), 4);
    QCOMPARE(store.value(QStringLiteral("Settings/Kept")).toString(), QStringLiteral("kept"));
    QCOMPARE(store.value(QStringLiteral("Settings/Changed")).toString(), QStringLiteral("new"));
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Clock")).toByteArray(),
             QByteArray("\x01\x02\n\x03", 4));
    QCOMPARE(store.value(QStringLiteral("Settings/List")).toStringList(),
             QStringList({"a", "b,c"}));
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    QCOMPARE(m_told, 0);
}

void TestSettingsWriter::writesOfOthersMeanwhileStay()
{
    // Two dialogs open at once, each storing its own key when it closes.
    SettingsWriter first(m_store);
    {
        SettingsWriter second(m_store);
        second.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("c"));
    }
    first.settings().setValue(QStringLiteral("Settings/Geometry Upload"), QByteArray("u"));
    QVERIFY(first.commit());
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Clock")).toByteArray(), "c");
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Upload")).toByteArray(), "u");
}

void TestSettingsWriter::readersSeeEveryWrite()
{
    // A QSettings of this process reads the store again only when it looks changed; values of
    // one length written in quick turns must still be seen, each at once.
    const QString key = QStringLiteral("Settings/Geometry Clock");
    for (int write = 0; write < 200; ++write) {
        const QByteArray value = QByteArray::number(write % 10);
        {
            SettingsWriter writer(m_store);
            writer.settings().setValue(key, value);
        }
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), value);
    }
}

void TestSettingsWriter::storeInANewFolderOrBehindALink()
{
    // The first start: no folder for the store yet.
    const QString fresh = m_dir->filePath(QStringLiteral("Vy/VyLumiVane.conf"));
    {
        SettingsWriter writer(fresh);
        writer.settings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("de"));
        QVERIFY(writer.commit());
    }
    QCOMPARE(QSettings(fresh, QSettings::IniFormat).value("Settings/Language").toString(), "de");

    // A store the user keeps elsewhere and links into place is written where the link leads,
    // and the link stays.
    QTemporaryDir elsewhere;
    const QString kept = elsewhere.filePath(QStringLiteral("kept.conf"));
    QVERIFY(QFile::copy(fresh, kept));
    QVERIFY(QFile::link(kept, m_store));
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("fr"));
        QVERIFY(writer.commit());
    }
    QVERIFY(QFileInfo(m_store).isSymLink());
    QCOMPARE(QSettings(kept, QSettings::IniFormat).value("Settings/Language").toString(), "fr");
}

void TestSettingsWriter::fullDiskKeepsTheStoreAndIsToldOnce()
{
    fillLarge(m_store);
    const QByteArray before = fileBytes(m_store);
    QVERIFY(before.size() > 61440);
    {
        // The disk fills at 60 kB.
        FileSizeLimit limit(61440);
        QVERIFY(limit.isActive());
        for (int write = 0; write < 3; ++write) {
            SettingsWriter writer(m_store);
            writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"),
                                       QByteArray::number(write));
            QVERIFY(!writer.commit());
            QCOMPARE(fileBytes(m_store), before);
            // The writer tries again when it goes, and fails again.
        }
        QCOMPARE(fileBytes(m_store), before);
        QCOMPARE(m_told, 1);
        QCOMPARE(m_toldFile, m_store);
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    }
    // Room again: the next write is whole, and a later failure is told again.
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("ok"));
        QVERIFY(writer.commit());
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).allKeys().size(), 1001);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("no"));
        QVERIFY(!writer.commit());
    }
    QCOMPARE(m_told, 2);
}

QTEST_GUILESS_MAIN(TestSettingsWriter)
#include "tst_settingswriter.moc"
