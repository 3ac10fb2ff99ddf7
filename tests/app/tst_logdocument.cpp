// The log on show as a document: which load result it takes, its modified mark, and the
// save-changes prompt with each of its answers, including a save that fails.

#include "app/logdocument.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks LogDocument, which holds the log on show and decides what happens when it is closed.
// request and acceptResult track which load result is still wanted. show installs a log and resets
// the modified mark, and edits to the shown log's information set that mark again. close asks
// about saving through a modal prompt that ModalResponder answers. The save itself is replaced by
// a lambda, so the test controls its outcome and records the anonymise flag of each write.
// initTestCase writes one short-dive fixture file, and loadedLog reads it afresh for each test
// that needs a log.
class tst_LogDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyNewestRequestTaken();
    void showSetsValidityAndClearsMark();
    void editMarksShownLogOnly();
    void prompt_data();
    void prompt();
    void invalidLogNeverPrompts();

private:
    QSharedPointer<VyLog> loadedLog();
    QTemporaryDir m_dir;
    QString m_path;
};

void tst_LogDocument::initTestCase()
{
    // The fixture lives in the temporary directory, which QTemporaryDir removes when the test
    // object is destroyed.
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("document.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(m_path));
}

// Each call builds and loads a separate VyLog, so editMarksShownLogOnly gets two independent logs
// from the same file; a failed load returns a null pointer, which callers catch with QVERIFY(log).
QSharedPointer<VyLog> tst_LogDocument::loadedLog()
{
    auto log = QSharedPointer<VyLog>::create(nullptr);
    if (log->loadFile(m_path) != int(VyLog::LoadOk))
        return {};
    return log;
}

void tst_LogDocument::onlyNewestRequestTaken()
{
    LogDocument document;
    QVERIFY(!document.isLoadPending());
    document.request(QStringLiteral("/logs/a.ccl"));
    document.request(QStringLiteral("/logs/b.ccl"));
    QVERIFY(document.isLoadPending());
    // The second request replaces the first rather than queuing behind it.
    QCOMPARE(document.requestedFile(), QStringLiteral("/logs/b.ccl"));
    // The late answer to the older request changes nothing.
    QVERIFY(!document.acceptResult(QStringLiteral("/logs/a.ccl")));
    QVERIFY(document.isLoadPending());
    // Only the answer for the current request clears the pending state.
    QVERIFY(document.acceptResult(QStringLiteral("/logs/b.ccl")));
    QVERIFY(!document.isLoadPending());
}

void tst_LogDocument::showSetsValidityAndClearsMark()
{
    const QSharedPointer<VyLog> log = loadedLog();
    QVERIFY(log);
    LogDocument document;
    // The spy is attached before setModified, so it counts both transitions: true from
    // setModified, then false from show, which gives the expected size of 2.
    QSignalSpy marks(&document, &LogDocument::modifiedChanged);
    document.setModified(true);
    document.show(log);
    QCOMPARE(document.log(), log);
    QVERIFY(document.isValid());
    QVERIFY(!document.hasWarnings());
    QVERIFY(!document.isModified());
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks.last().at(0).toBool(), false);

    // Showing a null pointer clears the document and leaves it invalid.
    document.show({});
    QVERIFY(!document.log());
    QVERIFY(!document.isValid());
}

void tst_LogDocument::editMarksShownLogOnly()
{
    const QSharedPointer<VyLog> first = loadedLog();
    const QSharedPointer<VyLog> second = loadedLog();
    QVERIFY(first && second);
    LogDocument document;
    document.show(first);
    // The spy is attached after show, so it counts only the change that the edit causes.
    QSignalSpy marks(&document, &LogDocument::modifiedChanged);
    // The mark is set by the edit itself, before any event loop turn.
    first->information().setLocation(QStringLiteral("Edited"));
    QVERIFY(document.isModified());
    QVERIFY(document.needsSaving());
    QCOMPARE(marks.size(), 1);

    // A log no longer shown marks nothing.
    document.show(second);
    // A different field is edited on the log that is no longer shown; neither the mark nor
    // needsSaving may react.
    first->information().setDiveSite(QStringLiteral("Elsewhere"));
    QVERIFY(!document.isModified());
    QVERIFY(!document.needsSaving());
}

// Each row gives whether Cancel is offered, the button to click, whether the stubbed save
// succeeds, the expected CloseResult, whether saving is expected (0 or 1), and the expected shown
// and modified state afterwards. For example, "yes, save fails" expects SaveFailed with the log
// still shown and still modified, so the edits stay in place.
void tst_LogDocument::prompt_data()
{
    QTest::addColumn<bool>("allowCancel");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saveWorks");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("stillShown");
    QTest::addColumn<bool>("stillModified");

    using R = LogDocument::CloseResult;
    QTest::newRow("yes") << true << "yesBtn" << true << int(R::Saved) << 1 << true << false;
    QTest::newRow("yes, save fails")
        << true << "yesBtn" << false << int(R::SaveFailed) << 1 << true << true;
    QTest::newRow("no") << true << "noBtn" << true << int(R::Discarded) << 0 << false << false;
    QTest::newRow("cancel") << true << "cancelBtn" << true << int(R::Cancelled) << 0 << true
                            << true;
    QTest::newRow("yes, no cancel offered")
        << false << "yesBtn" << true << int(R::Saved) << 1 << true << false;
    QTest::newRow("no, no cancel offered")
        << false << "noBtn" << true << int(R::Discarded) << 0 << false << false;
}

void tst_LogDocument::prompt()
{
    QFETCH(bool, allowCancel);
    QFETCH(QString, button);
    QFETCH(bool, saveWorks);
    QFETCH(int, result);
    QFETCH(int, saves);
    QFETCH(bool, stillShown);
    QFETCH(bool, stillModified);

    const QSharedPointer<VyLog> log = loadedLog();
    QVERIFY(log);
    LogDocument document;
    document.show(log);
    QList<bool> writes; // the anonymise flag of each write, in order
    // The stub succeeds only when it is handed the shown log and the row allows success.
    document.setSaveFunction([&](VyLog &saved, bool anonymise) {
        writes << anonymise;
        return &saved == log.data() && saveWorks;
    });
    // The edit makes the document need saving, so close must prompt.
    log->information().setLocation(QStringLiteral("Edited"));

    ModalResponder responder;
    responder.clickButton(button);
    // close is given true as its second argument here, which is why a save below is expected to
    // write twice.
    QCOMPARE(int(document.close(allowCancel, true)), result);
    QVERIFY2(responder.errors().isEmpty(),
             qPrintable(responder.errors().join(QLatin1String("; "))));
    // Exactly one prompt must appear, and its class name shows whether Cancel was offered.
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().className,
             allowCancel ? QStringLiteral("YesNoCancel") : QStringLiteral("YesNo"));
    // With Anonymise on, a save writes the log's own file and then the anonymised copy; only
    // the first decides whether the edits are safe.
    QCOMPARE(writes, saves ? QList<bool>({false, true}) : QList<bool>());
    QCOMPARE(bool(document.log()), stillShown);
    QCOMPARE(document.isModified(), stillModified);
}

// Both an empty document and one holding a log that failed to load return NothingToSave without
// any prompt.
void tst_LogDocument::invalidLogNeverPrompts()
{
    LogDocument document;
    QCOMPARE(document.close(true, false), LogDocument::CloseResult::NothingToSave);

    const QString broken = m_dir.filePath(QStringLiteral("broken.ccl"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The written content only has to fail the load check that follows.
    QVERIFY(file.write("FFFF\n") > 0);
    file.close();
    auto log = QSharedPointer<VyLog>::create(nullptr);
    QVERIFY(log->loadFile(broken) != int(VyLog::LoadOk));
    document.show(log);
    // The mark is set by hand to show that validity, not the mark, decides whether close prompts.
    document.setModified(true);
    QVERIFY(!document.isValid());
    ModalResponder responder;
    QCOMPARE(document.close(true, false), LogDocument::CloseResult::NothingToSave);
    QVERIFY(responder.seen().isEmpty());
}

QTEST_MAIN(tst_LogDocument)
#include "tst_logdocument.moc"
