// The memory-image processing dialog: choosing files hands them on and makes the dialog busy
// until the result comes; while busy it cannot be closed; the messages of each run are kept,
// runs apart by an empty line; the close button alone remembers the folder.

#include "session/processccxdialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

const char FolderKey[] = "Settings/Process CCX Directory";

} // namespace

class tst_ProcessCCXDialog : public QObject
{
    Q_OBJECT

private:
    static QString messages(ProcessCCXDialog &dialog)
    {
        return dialog.findChild<QPlainTextEdit *>("messagesEdit")->toPlainText();
    }
    static QPushButton *button(ProcessCCXDialog &dialog, const char *name)
    {
        return dialog.findChild<QPushButton *>(name);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    void init() { QSettings().clear(); }

    void runsAndMessages()
    {
        ProcessCCXDialog dialog;
        QString folderAsked;
        dialog.setFileChooser([&folderAsked](const QString &folder) {
            folderAsked = folder;
            return QStringList {"/data/images/a.ccx", "/data/images/b.ccx"};
        });
        dialog.show();
        QTRY_VERIFY(button(dialog, "selectBtn")->isEnabled());
        QCOMPARE(folderAsked, QString());
        QSignalSpy files(&dialog, &ProcessCCXDialog::ProcessCCXFiles);

        QTest::mouseClick(button(dialog, "selectBtn"), Qt::LeftButton);
        QCOMPARE(folderAsked,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                     + QStringLiteral("/Vy/Vy Log Files"));
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.first().first().toStringList(),
                 QStringList({"/data/images/a.ccx", "/data/images/b.ccx"}));
        QVERIFY(!button(dialog, "selectBtn")->isEnabled());

        // Busy: neither Escape nor the close button closes it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::mouseClick(button(dialog, "closeBtn"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());

        dialog.ProcessCCXMsg(QStringLiteral("Processing a.ccx"));
        dialog.ProcessCCXMsg(QString());
        dialog.ProcessCCXResult(false, QStringLiteral("Done"));
        QVERIFY(button(dialog, "selectBtn")->isEnabled());

        // The second run starts in the folder of the first run's files, after an empty line.
        QTest::mouseClick(button(dialog, "selectBtn"), Qt::LeftButton);
        QCOMPARE(folderAsked, QStringLiteral("/data/images"));
        dialog.ProcessCCXResult(true, QString());
        QCOMPARE(messages(dialog), QStringLiteral("Processing a.ccx\nDone\n"));
        dialog.ProcessCCXMsg(QStringLiteral("Second"));
        QCOMPARE(messages(dialog), QStringLiteral("Processing a.ccx\nDone\n\nSecond"));

        QTest::mouseClick(button(dialog, "closeBtn"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(QSettings().value(FolderKey).toString(), QStringLiteral("/data/images"));
    }

    // A cancelled choice hands nothing on; Escape while idle closes without storing the folder.
    void cancelAndEscape()
    {
        ProcessCCXDialog dialog;
        dialog.setFileChooser([](const QString &) { return QStringList(); });
        dialog.show();
        QSignalSpy files(&dialog, &ProcessCCXDialog::ProcessCCXFiles);
        QTest::mouseClick(button(dialog, "selectBtn"), Qt::LeftButton);
        QCOMPARE(files.count(), 0);
        QVERIFY(button(dialog, "selectBtn")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QSettings().contains(FolderKey));
    }
};

QTEST_MAIN(tst_ProcessCCXDialog)
#include "tst_processccxdialog.moc"
