// The remote-support session against the fake support server on loopback addresses: the address
// lookup, its time-out and the server it chooses, the user id, the reassembly of the server's
// stream and what closes the connection, the chat and how much of a long message shows, the
// keep-alive on an injected clock, the unit link display, and the close question.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"
#include "widgets/makerinfo.h"

#include <algorithm>
#include <iterator>

#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

using namespace SupportRig;
using OskFrameCodec::BodyWriter;

namespace {

// The log line the session writes when it drops the connection over a malformed frame; closedBy
// waits for it, and every reassembly row about a bad length or a bad digest expects it.
const char InvalidMessage[] = "Invalid message, closing connection";
// The log line for a frame whose client kind the session does not accept; the staff-kind and
// end-user-kind reassembly rows expect it instead of InvalidMessage.
const char InvalidClient[] = "Invalid client type, closing connection";

// Builds a VyText request from the fake server with two parameters, the text and the raw flag.
// Both are needed: chatBothWays shows that a chat frame carrying only the text changes nothing on
// screen.
QByteArray chatFrame(const QByteArray &text, quint32 number = 0, bool raw = false)
{
    return FakeSupportServer::request(VyText, number).text(text).boolean(raw).frame();
}

// Only the four length bytes of a frame, with no body behind them, so a reassembly row can state
// any length it likes. "length 0" follows them with a good frame to show that the good frame is
// never reached.
QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes;
    OskFrameCodec::appendUInt32(bytes, length);
    return bytes;
}

} // namespace

// Each test gets a fresh debug log and cleared settings from init. The lookup responder lives for
// the whole run, so tests that care about its requests compare against a count taken at their own
// start.
class tst_RemoteSupportDialog : public QObject
{
    Q_OBJECT

private:
    // Calls the keep-alive slot directly, so keepAlive can step the injected clock and decide
    // exactly when a check happens instead of waiting on the real timer.
    void tick(RemoteSupportDialog *dialog) { dialog->onKeepAliveTimer(); }
    // Whether the session left the server, wrote `text` to the log and offers CONNECT again:
    // empty when so, else what did not happen.
    QString closedBy(RemoteSupportDialog *dialog, FakeSupportServer &server, const char *text)
    {
        // The checks run in order: disconnect first, then the log line within 10 s, then the
        // button. The first failure returns its own description, so a failing test says which step
        // did not happen.
        if (!server.waitForDisconnect())
            return QStringLiteral("the session did not leave the server");
        if (!QTest::qWaitFor([&] { return m_debug->contains(QLatin1String(text)); }, 10000)) {
            // Only the last three log lines go into the message; qMax keeps the start at 0 when
            // the log is shorter, so a one-line log gives mid(0) rather than a negative index.
            const QStringList lines = m_debug->lines();
            return QStringLiteral("the session left, but the log has no line \"%1\" 10 s later; "
                                  "its last lines: %2")
                .arg(QLatin1String(text),
                     lines.mid(qMax(0, int(lines.size()) - 3)).join(QStringLiteral(" | ")));
        }
        // After a close the same button must read CONNECT again and be enabled; either one missing
        // counts as a failure.
        const QPushButton *button = widget(dialog, "connectBtn");
        if (button->text() != QLatin1String("CONNECT") || !button->isEnabled())
            return QStringLiteral("after the close the button reads \"%1\" and is %2")
                .arg(button->text(), button->isEnabled() ? "enabled" : "disabled");
        // The empty string means all three conditions held, which is what callers pass to QVERIFY2
        // as success.
        return {};
    }

    // Started once in initTestCase and shared by every test; init only points the session at it
    // and resets the address it reports.
    LookupResponder m_lookup;
    // Recreated in init and destroyed in cleanup, so contains() and countStarting() see only the
    // lines of the current test.
    std::unique_ptr<DebugLines> m_debug;

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        // Without a running responder no test could reach a lookup result, so a failed start fails
        // the whole run here.
        QVERIFY(m_lookup.start());
    }
    void init()
    {
        // Clears the stored client name, server address and similar keys, so what one test stores
        // cannot steer the next.
        QSettings().clear();
        QVERIFY(pointAtLoopback(m_lookup));
        // The default report differs from the configured server's address, so unless a test says
        // otherwise the session picks the configured server.
        m_lookup.reportAddress("203.0.113.7");
        m_debug = std::make_unique<DebugLines>();
    }
    void cleanup() { m_debug.reset(); }

    // The configured server unless the public address is the server's own, in which case the
    // session is on the server's network and uses its local address.
    void lookupChoosesTheServer_data()
    {
        QTest::addColumn<QByteArray>("publicAddress");
        QTest::addColumn<QString>("expectedServer");
        QTest::newRow("another address") << QByteArray("203.0.113.7\n") << configuredServer();
        QTest::newRow("the configured address") << configuredServer().toLatin1() << localServer();
        // Blanks and CR LF around the address must still match the configured server, so the
        // session is expected to trim the reply before comparing it.
        QTest::newRow("configured, with blanks around") << " " + configuredServer().toLatin1()
                + " \r\n" << localServer();
    }
    void lookupChoosesTheServer()
    {
        QFETCH(QByteArray, publicAddress);
        QFETCH(QString, expectedServer);
        m_lookup.reportAddress(publicAddress);
        // Both servers listen at once so the test can prove that the one not chosen received no
        // client.
        FakeSupportServer configured, local;
        QVERIFY(configured.listen(QHostAddress(configuredServer())));
        QVERIFY(local.listen(QHostAddress(localServer())));

        auto dialog = openSession();
        QVERIFY(widget(dialog.get(), "connectBtn")->isEnabled());
        // The expected log line uses the trimmed address: in the third row the raw reply " addr
        // \r\n" must appear as just "addr".
        QVERIFY(m_debug->contains("IP Address reported " + publicAddress.trimmed()));
        // The expected server is chosen by comparing the row's address with the configured one;
        // the other server is then checked in 434 to have stayed untouched.
        FakeSupportServer &expected = expectedServer == configuredServer() ? configured : local;
        const QString joined = connectTo(dialog.get(), expected);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        QVERIFY(!(expectedServer == configuredServer() ? local : configured).hasClient());
        QVERIFY(messages(dialog.get()).contains("Attempting to connect to Vy Remote Support."));
    }

    // Without a stored address the session aims at "0.0.0.0" (not connected to here: on this
    // system that address reaches the local host).
    void noStoredServerAddress()
    {
        QSettings().remove("Settings/Connect/Remote Support IP Address");
        auto dialog = openSession();
        QVERIFY(widget(dialog.get(), "connectBtn")->isEnabled());
        QCOMPARE(dialog->m_host, QStringLiteral("0.0.0.0"));
        QCOMPARE(dialog->m_port, quint16(6308));
    }

    void lookupFailureKeepsConnectDisabled_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("HTTP error") << int(LookupResponder::HttpError);
        QTest::newRow("dropped connection") << int(LookupResponder::DropConnection);
    }
    void lookupFailureKeepsConnectDisabled()
    {
        QFETCH(int, mode);
        m_lookup.setMode(LookupResponder::Mode(mode));
        // The responder outlives the test, so the count taken now shows, in 463, that this dialog
        // made a request of its own.
        const int served = m_lookup.requestsServed();
        RemoteSupportDialog dialog;
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(m_debug->contains("No IP Address available"), 10000);
        QVERIFY(m_lookup.requestsServed() > served);
        QVERIFY(!widget(&dialog, "connectBtn")->isEnabled());
        // Neither failure mode may produce an "IP Address reported" line; a count of zero means
        // the session reported no address at all.
        QVERIFY(!m_debug->countStarting("IP Address reported"));
    }

    // A lookup that never ends does not keep CONNECT from the user: after the time-out the session
    // says so and offers the stored server address.
    void lookupTimesOut()
    {
        // The responder accepts the request and never answers, so only the session's own time-out
        // can enable CONNECT.
        m_lookup.setMode(LookupResponder::NeverEnding);
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        RemoteSupportDialog dialog;
        dialog.show();
        // The test waits until the request has actually arrived before shortening the timer, so
        // the 200 ms time-out runs against a lookup that is really in flight.
        QTRY_VERIFY_WITH_TIMEOUT(m_lookup.requestsServed() > 0, 10000);
        // Shortened for the test.
        dialog.m_lookupTimer->start(200);
        // Once the shortened time-out fires, CONNECT must become usable even though no address
        // ever came back.
        QTRY_VERIFY_WITH_TIMEOUT(widget(&dialog, "connectBtn")->isEnabled(), 10000);
        QVERIFY(messages(&dialog).contains(
            "The address lookup did not answer. CONNECT uses the stored server address."));
        const QString joined = connectTo(&dialog, server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        // The time-out path reports no address, yet connectTo in 483 still joined the configured
        // server, the stored address.
        QVERIFY(!m_debug->countStarting("IP Address reported"));
    }

    // Only loopback addresses replace the real lookup and local server.
    void endpointOverrideStaysOnLoopback_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("accepted");
        // Both the lookup URL and the local server are on loopback, so the override is accepted
        // and both values are replaced.
        QTest::newRow("loopback both") << "http://127.0.0.1:8080/"
                                       << "127.0.0.9" << true;
        QTest::newRow("localhost lookup") << "http://localhost:1/"
                                          << "127.0.0.9" << true;
        // One public endpoint rejects the whole override: the loopback local server in this row is
        // not used either.
        QTest::newRow("public lookup") << "http://203.0.113.1/"
                                       << "127.0.0.9" << false;
        QTest::newRow("public local server") << "http://127.0.0.1:1/"
                                             << "192.168.1.200" << false;
        // An empty lookup URL is rejected too, leaving both the public lookup and the fixed local
        // server in place.
        QTest::newRow("no lookup") << ""
                                   << "127.0.0.9" << false;
    }
    void endpointOverrideStaysOnLoopback()
    {
        QFETCH(QString, lookup);
        QFETCH(QString, local);
        QFETCH(bool, accepted);
        // Clears any override left by an earlier row, so each row starts from the public defaults.
        RemoteSupportEndpoints::clearOverride();
        QCOMPARE(RemoteSupportEndpoints::setLoopbackOverride(QUrl(lookup), local), accepted);
        // On rejection both getters return the built-in constants, which shows that
        // setLoopbackOverride changes nothing unless it returns true.
        QCOMPARE(RemoteSupportEndpoints::lookupUrl(),
                 accepted ? QUrl(lookup)
                          : QUrl(QLatin1String(RemoteSupportEndpoints::PublicLookupUrl)));
        QCOMPARE(RemoteSupportEndpoints::localServerAddress(),
                 accepted ? local
                          : QString::fromLatin1(RemoteSupportEndpoints::FixedLocalServerAddress));
    }

    // The developers' variable names a lookup on this machine only.
    void lookupVariableStaysOnLoopback_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("used");
        QTest::newRow("loopback http") << QByteArray("http://127.0.0.1:5000/") << true;
        QTest::newRow("public http") << QByteArray("http://198.51.100.4/") << false;
        // A file URL is refused even though it names a path on this machine; only the loopback
        // http row is used.
        QTest::newRow("loopback file") << QByteArray("file:///etc/hostname") << false;
    }
    void lookupVariableStaysOnLoopback()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, used);
        RemoteSupportEndpoints::clearOverride();
        // The variable is set only around the single lookupUrl call and unset right after, so no
        // later test sees it.
        qputenv("VY_REMOTE_SUPPORT_LOOKUP", value);
        const QUrl url = RemoteSupportEndpoints::lookupUrl();
        qunsetenv("VY_REMOTE_SUPPORT_LOOKUP");
        QCOMPARE(url,
                 used ? QUrl(QString::fromLatin1(value))
                      : QUrl(QLatin1String(RemoteSupportEndpoints::PublicLookupUrl)));
    }

    void connectionRefused()
    {
        // Nothing listens on the configured server.
        auto dialog = openSession();
        // Nothing listens on the configured server, so the click must end in the refusal message
        // and leave the button as CONNECT, enabled.
        QTest::mouseClick(widget(dialog.get(), "connectBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            messages(dialog.get())
                .contains("Vy Remote Support connection refused. Please check the "
                          "host name and port settings."),
            10000);
        QCOMPARE(widget(dialog.get(), "connectBtn")->text(), QStringLiteral("CONNECT"));
        QVERIFY(widget(dialog.get(), "connectBtn")->isEnabled());
    }

    void userIdSources_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QString>("shown");
        // Precedence as the rows show it: a stored name beats both environment variables, USER
        // beats USERNAME, and USERNAME is used only when USER is empty.
        QTest::newRow("stored name")
            << "Stored Diver" << QByteArray("u") << QByteArray("n") << "Stored Diver";
        QTest::newRow("USER") << "" << QByteArray("diver1") << QByteArray("n") << "diver1";
        QTest::newRow("USERNAME") << "" << QByteArray() << QByteArray("diver2") << "diver2";
    }
    void userIdSources()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, username);
        QFETCH(QString, shown);
        // Both variables are saved and put back in 582 and 583, so the rows do not leak their
        // values into later tests.
        const QByteArray oldUser = qgetenv("USER"), oldUsername = qgetenv("USERNAME");
        qputenv("USER", user);
        qputenv("USERNAME", username);
        // The name is stored only when the row has one; the other rows must find no stored name so
        // the environment decides.
        if (!stored.isEmpty())
            QSettings().setValue("Settings/Client Name", stored);
        {
            // The dialog is destroyed at the end of this block, before 584 reads the setting,
            // which shows that the chosen name, even one taken from the environment, remains
            // stored afterwards.
            RemoteSupportDialog dialog;
            QCOMPARE(widget<QLineEdit>(&dialog, "userIDEdit")->text(), shown);
        }
        qputenv("USER", oldUser);
        qputenv("USERNAME", oldUsername);
        QCOMPARE(QSettings().value("Settings/Client Name").toString(), shown);
    }

    // The id typed is the one announced and the one kept.
    void typedUserIdIsJoinedAndStored()
    {
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        {
            auto dialog = openSession();
            auto *edit = widget<QLineEdit>(dialog.get(), "userIDEdit");
            edit->clear();
            QTest::keyClicks(edit, "Diver 42");
            QTest::mouseClick(widget(dialog.get(), "connectBtn"), Qt::LeftButton);
            // value_or turns a missing join into an empty string, so a join that never arrived
            // fails the comparison instead of dereferencing an empty optional.
            QCOMPARE(server.waitForJoin().value_or(QString()), QStringLiteral("Diver 42"));
            // The first frame the server received is the join: it must decode, carry the end-user
            // client kind and message number 0, and hold exactly one parameter, the id.
            const auto join = server.received().first();
            QVERIFY(join.decoded);
            QCOMPARE(join.frame.clientKind, int(OskEndUserClient));
            QCOMPARE(join.frame.messageNumber, 0u);
            QCOMPARE(join.frame.parameterCount, 1u);
            QTRY_COMPARE_WITH_TIMEOUT(widget(dialog.get(), "connectBtn")->text(),
                                      QStringLiteral("DISCONNECT"), HangBoundMs);

            // DISCONNECT ends the connection and offers CONNECT again.
            QTest::mouseClick(widget(dialog.get(), "connectBtn"), Qt::LeftButton);
            // The second click on the same button, now DISCONNECT, must drop the server's client,
            // log the user's disconnect and end with "Connection closed.".
            QVERIFY(server.waitForDisconnect());
            QVERIFY(m_debug->contains("User disconnected from the support server"));
            QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith("Connection closed."),
                                     HangBoundMs);
            QCOMPARE(widget(dialog.get(), "connectBtn")->text(), QStringLiteral("CONNECT"));
        }
        // The id typed, not the one the dialog started with, is what stays stored once the dialog
        // has gone.
        QCOMPARE(QSettings().value("Settings/Client Name").toString(), QStringLiteral("Diver 42"));
    }

    // How the server's stream is cut into messages, and what ends the connection. A frame is
    // "acted on" when its chat text shows.
    void reassembly_data()
    {
        // Each element of writes goes out as its own sendRaw; shown lists the chat texts expected
        // in order; an empty closedWith means the connection must stay open.
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("closedWith");

        const QByteArray first = chatFrame("first");
        const QByteArray second = chatFrame("second");
        QList<QByteArray> bytes;
        // Splits the frame into single-byte writes, so the session has to put the frame back
        // together across many reads.
        for (char c : first)
            bytes.append(QByteArray(1, c));
        QTest::newRow("one byte at a time") << bytes << QStringList {"first"} << QString();
        QTest::newRow("two frames in one write")
            << QList<QByteArray> {first + second} << QStringList {"first", "second"} << QString();
        // The cut at byte 30 falls inside the second frame, so the first frame must be handled at
        // once and the second only once its rest arrives.
        QTest::newRow("a frame and a half, then the rest")
            << QList<QByteArray> {first + second.left(30), second.mid(30)}
            << QStringList {"first", "second"} << QString();

        const QString invalid = QLatin1String(InvalidMessage);
        QTest::newRow("length 0") << QList<QByteArray> {lengthOnly(0) + first} << QStringList()
                                  << invalid;
        QTest::newRow("length 3") << QList<QByteArray> {lengthOnly(3) + first} << QStringList()
                                  << invalid;
        // 0xFFFFFFFF is the largest length a four-byte field can state; like MaxFrameLength + 1 it
        // must close the connection, not wait for the bytes.
        QTest::newRow("length FFFFFFFF")
            << QList<QByteArray> {lengthOnly(0xFFFFFFFFu)} << QStringList() << invalid;
        QTest::newRow("length over the bound")
            << QList<QByteArray> {lengthOnly(quint32(OskMessage::MaxFrameLength + 1))}
            << QStringList() << invalid;
        // The four length bytes plus 36 filler bytes make forty bytes in all, matching the stated
        // length, yet the row still expects the invalid-message close.
        QTest::newRow("length 40, forty bytes")
            << QList<QByteArray> {lengthOnly(40) + QByteArray(36, 'x')} << QStringList() << invalid;
        QByteArray tampered = first;
        // Flipping the lowest bit of byte 30 keeps the frame's length but damages its content; the
        // row names the result a bad digest.
        tampered[30] = char(tampered.at(30) ^ 1);
        // The good frame in the same write is never shown: after the bad frame the session acts on
        // nothing more.
        QTest::newRow("bad digest, then a good frame in the same write")
            << QList<QByteArray> {tampered + second} << QStringList() << invalid;
        // The first frame is shown before the bad one closes the connection, and the third, in the
        // same write, is not.
        QTest::newRow("good frame, bad frame, good frame")
            << QList<QByteArray> {first + tampered + second} << QStringList {"first"} << invalid;
        // The same chat body as chatFrame, but written with the staff client kind; the session
        // rejects it with InvalidClient and never shows it.
        const QByteArray staff
            = BodyWriter(OskSupportStaffClient, VyText, 0).text("staff").boolean(false).frame();
        QTest::newRow("staff kind") << QList<QByteArray> {staff + second} << QStringList()
                                    << QString::fromLatin1(InvalidClient);
        // The end-user kind, the very kind the session announces in its own join in 601, is
        // rejected as well when it comes from the server.
        const QByteArray endUser
            = BodyWriter(OskEndUserClient, VyText, 0).text("peer").boolean(false).frame();
        QTest::newRow("end-user kind")
            << QList<QByteArray> {endUser} << QStringList() << QString::fromLatin1(InvalidClient);
    }
    void reassembly()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QStringList, shown);
        QFETCH(QString, closedWith);
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        auto dialog = openSession();
        const QString joined = connectTo(dialog.get(), server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));

        for (const QByteArray &bytes : writes)
            server.sendRaw(bytes);
        if (closedWith.isEmpty()) {
            // Waits for the last expected text; the full list of texts is compared in 693 after
            // either outcome.
            const QString last = "Rcvd: " + shown.last();
            QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith(last), 10000);
            QVERIFY(server.hasClient());
        } else {
            const QString closed
                = closedBy(dialog.get(), server, closedWith.toLatin1().constData());
            QVERIFY2(closed.isEmpty(), qPrintable(closed));
            // After a close over a bad frame the assembler must hold no leftover bytes, whatever
            // part of the stream was still pending.
            QCOMPARE(dialog->m_assembler.bufferedBytes(), 0);
        }
        // Collects the text after each "Rcvd: " (6 characters) in order, so an extra, missing or
        // reordered frame fails the comparison and not just the last line.
        QStringList received;
        for (const QString &line : messages(dialog.get()).split('\n')) {
            if (line.contains("Rcvd: "))
                received.append(line.mid(line.indexOf("Rcvd: ") + 6));
        }
        QCOMPARE(received, shown);
    }

    // A connection lost in the middle of a frame leaves nothing behind for the next one.
    void reconnectAfterHalfAFrameStartsClean()
    {
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        auto dialog = openSession();
        const QString joined = connectTo(dialog.get(), server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        // Only the first 40 bytes of a frame, so the connection is lost partway through it.
        server.sendRaw(chatFrame("lost").left(40));
        // Confirms that the 40 bytes are really held before the close, so the check in 714 that
        // nothing survives is meaningful.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->m_assembler.bufferedBytes(), 40, 10000);
        server.closeClient();
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith("Connection closed."), 10000);

        const QString rejoined = connectTo(dialog.get(), server);
        QVERIFY2(rejoined.isEmpty(), qPrintable(rejoined));
        server.sendRaw(chatFrame("fresh"));
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith("Rcvd: fresh"), 10000);
        QVERIFY(server.hasClient());
        // The half frame's text never shows, even though the fresh frame after the reconnect was
        // read into the same assembler.
        QVERIFY(!messages(dialog.get()).contains("lost"));
    }

    void chatBothWays()
    {
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        auto dialog = openSession();
        auto *edit = widget<QLineEdit>(dialog.get(), "sendMessageEdit");

        // Not connected: neither sent nor cleared.
        edit->setText("too early");
        // Before any connection the click neither sends the text nor clears the field; the same
        // text is then sent by Return in 732.
        QTest::mouseClick(widget(dialog.get(), "sendBtn"), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("too early"));
        QVERIFY(!messages(dialog.get()).contains("Sent: "));

        const QString joined = connectTo(dialog.get(), server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        QTest::keyClick(edit, Qt::Key_Return);
        const auto text = server.waitForReply(0, VyText);
        QVERIFY(text);
        // The sent message carries two parameters: the typed bytes and a boolean tag with value 0,
        // the same not-raw flag chatFrame writes.
        QCOMPARE(text->parameters.size(), 2);
        QCOMPARE(text->parameters.at(0).bytes, QByteArray("too early"));
        QCOMPARE(text->parameters.at(1).tag, int(OskFrameCodec::TagBool));
        QCOMPARE(text->parameters.at(1).number, qint64(0));
        QVERIFY(edit->text().isEmpty());
        QVERIFY(messages(dialog.get()).endsWith("Sent: too early"));

        // Raw text goes in as it is, as plain text, with no time and no line break.
        const QByteArray markup = "<b>bold?</b><img src=x>";
        // The raw flag is true, so the markup is appended straight after "Sent: too early" on the
        // same line, with no time and no line break, and is kept as plain text rather than
        // rendered.
        server.sendRaw(FakeSupportServer::request(VyText, 1).text(markup).boolean(true).frame());
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith("Sent: too early" + markup),
                                 10000);
        // A chat message with one parameter changes nothing.
        server.sendRaw(FakeSupportServer::request(VyText, 2).text("half").frame());
        // Sent right after the one-parameter frame: its text appearing while "half" is absent
        // shows the half frame was skipped without closing the connection.
        server.sendRaw(chatFrame("after"));
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith("Rcvd: after"), 10000);
        QVERIFY(!messages(dialog.get()).contains("half"));
    }

    // A long chat message shows cut, with a note of its length, and raw text never makes a line
    // longer than a message may be: the message area lays out a line as a whole, and one very long
    // line would hold the window for minutes.
    void longChatMessagesAreCut_data()
    {
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QString>("note"); // empty: none expected
        // The largest number of characters the dialog shows from one message; the rows sit above
        // it, exactly at it, and in pieces of a third of it.
        const int longest = RemoteSupportDialog::MaxShownChatCharacters;
        const QByteArray huge(65536, 'w');
        QTest::newRow("one line of 64 KiB")
            << QList<QByteArray> {chatFrame(huge)} << "a message of 65536 characters, cut";
        QTest::newRow("raw, one line of 64 KiB")
            << QList<QByteArray> {chatFrame(huge, 1, true)} << "a message of 65536 characters, cut";
        QList<QByteArray> pieces;
        // Forty raw pieces of a third of a line each hold about thirteen full lines of text. Since
        // raw text adds no line break they all run onto one line unless the dialog caps it, yet
        // the row expects no cut note.
        for (int i = 0; i < 40; ++i)
            pieces.append(chatFrame(QByteArray(longest / 3, char('a' + i % 26)), 2, true));
        QTest::newRow("raw pieces of a third of a line each") << pieces << QString();
        // A message of exactly the maximum length is shown whole, with no note.
        QTest::newRow("just short enough")
            << QList<QByteArray> {chatFrame(QByteArray(longest, 'j'))} << QString();
    }
    void longChatMessagesAreCut()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QString, note);
        // What the time and "Rcvd: " add in front of a line.
        constexpr int LinePrefix = 16;
        // The 64 extra characters allowed in 795 come on top of the limit and LinePrefix.
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        auto dialog = openSession();
        const QString joined = connectTo(dialog.get(), server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        for (const QByteArray &frame : frames)
            server.sendRaw(frame);
        server.sendRaw(chatFrame("after"));
        // A longer wait than elsewhere, because the 64 KiB rows take longer to process and lay
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith("Rcvd: after"), 20000);

        const QTextDocument *document
            = widget<QPlainTextEdit>(dialog.get(), "messagesEdit")->document();
        int longestLine = 0;
        // block.length() counts a line's characters plus its separator, so the longest block is
        // the longest line as laid out.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            longestLine = qMax(longestLine, block.length());
        QVERIFY2(longestLine <= RemoteSupportDialog::MaxShownChatCharacters + LinePrefix + 64,
                 qPrintable(QString::number(longestLine)));
        // contains("") is true, so rows with no note pass here; for those rows 798 instead checks
        // that no ", cut]" note appears.
        QCOMPARE(messages(dialog.get()).contains(note), true);
        if (note.isEmpty())
            QVERIFY(!messages(dialog.get()).contains(", cut]"));
        // Long messages must not cost the connection: the server still has its client.
        QVERIFY(server.hasClient());
    }

    // The keep-alive fires once more than 30 whole seconds have passed without a command for the
    // display; commands for the display postpone it, others do not.
    void keepAlive()
    {
        // The clock lambda reads now by reference, so each change to now is the time the dialog
        // sees at its next check.
        qint64 now = 1000;
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        auto dialog = openSession();
        dialog->setMonotonicClock([&now] { return now; });
        QSignalSpy keepAlives(dialog.get(), &RemoteSupportDialog::keepAlive);
        QSignalSpy reads(dialog.get(), &RemoteSupportDialog::processCmdRead);

        // 30999 ms after the start is not yet more than 30 whole seconds; the next millisecond,
        // 31000 in all, fires the keep-alive.
        now += 30999;
        tick(dialog.get());
        QCOMPARE(keepAlives.count(), 0);
        now += 1;
        tick(dialog.get());
        QCOMPARE(keepAlives.count(), 1);
        // Before any connection the signal is emitted but the line for the unit is not logged.
        QVERIFY(!m_debug->contains("Keep alive sent to unit"));

        const QString joined = connectTo(dialog.get(), server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        // The server's read request number `sequence` for the unit `id`.
        const auto readOneWord = [&server](quint32 sequence, qint32 id) {
            // A VyCmdRead request with the unit id as its first parameter, followed by fixed
            // values, so only the id differs between reads.
            server.sendRaw(FakeSupportServer::request(VyCmdRead, sequence)
                               .int32(id)
                               .int32(2)
                               .uint32(0)
                               .int32(1)
                               .frame());
        };
        // At 20 s a read of C1: no effect on the keep-alive.
        now += 20000;
        // Traced: the keep-alive at time K, the read at K + 20000, the tick at K + 31000. The
        // keep-alive still fires, so a read of another unit did not postpone it.
        readOneWord(1, 0xB2);
        QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 1, 10000);
        now += 11000;
        tick(dialog.get());
        QCOMPARE(keepAlives.count(), 2);

        // At 10 s a read of the display (0x1B0 is the display's id in its low byte) postpones it.
        dialog->m_messageLevel = 1;
        // Traced: the keep-alive at K2, the display read at K2 + 10000, a tick 21000 ms after the
        // read with no keep-alive, then a tick 31000 ms after the read that fires.
        now += 10000;
        readOneWord(2, 0x1B0);
        QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 2, 10000);
        // The second signal argument holds only the low byte, 0xB0, of the id 0x1B0 that was sent.
        QCOMPARE(reads.last().at(1).value<uchar>(), uchar(0xB0));
        now += 21000;
        tick(dialog.get());
        QCOMPARE(keepAlives.count(), 2);
        now += 10000;
        tick(dialog.get());
        QCOMPARE(keepAlives.count(), 3);
        QVERIFY(m_debug->contains("Keep alive sent to unit"));

        // The timer itself drives it.
        now += 31000;
        // After 31000 more milliseconds nothing calls tick; the dialog's own timer must notice and
        // emit the fourth keep-alive.
        QTRY_COMPARE_WITH_TIMEOUT(keepAlives.count(), 4, 10000);
    }

    void unitLinkDisplay_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("picture");
        // Statuses 0 and 11 leave the button empty; only 3 and 5 show the serial number, while 6
        // and 7 read CONNECTED without details.
        QTest::newRow("0") << 0 << ""
                           << "" << false;
        QTest::newRow("1") << 1 << "RECONNECT"
                           << "" << false;
        QTest::newRow("2") << 2 << "CONNECTING..."
                           << "" << false;
        QTest::newRow("3") << 3 << "CONNECTED"
                           << "Serial Number 12A345678901" << true;
        QTest::newRow("4") << 4 << "VERIFYING..."
                           << "" << false;
        QTest::newRow("5") << 5 << "CONNECTED"
                           << "Serial Number 12A345678901" << true;
        QTest::newRow("6") << 6 << "CONNECTED"
                           << "" << true;
        QTest::newRow("7") << 7 << "CONNECTED"
                           << "" << true;
        QTest::newRow("8") << 8 << "DISCONNECTING..."
                           << "" << false;
        QTest::newRow("9") << 9 << "SEARCHING..."
                           << "" << false;
        QTest::newRow("10") << 10 << "ABORTING..."
                            << "" << false;
        QTest::newRow("11") << 11 << ""
                            << "" << false;
    }
    void unitLinkDisplay()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, details);
        QFETCH(bool, picture);
        RemoteSupportDialog dialog;
        // Before any status arrives the details label reads "Disconnected".
        QCOMPARE(widget<QLabel>(&dialog, "unitConnectionDetails")->text(),
                 QStringLiteral("Disconnected"));
        dialog.connectionStatusResult(status, QStringLiteral("12A345678901"));
        QCOMPARE(widget(&dialog, "unitConnectBtn")->text(), text);
        QCOMPARE(widget<QLabel>(&dialog, "unitConnectionDetails")->text(), details);
        // The picture counts as shown when the button's style sheet names deviceinfoleft.png; the
        // rows expect it for every status that reads CONNECTED.
        QCOMPARE(widget(&dialog, "unitConnectBtn")->styleSheet().contains("deviceinfoleft.png"),
                 picture);
    }

    void closeAsksFirst()
    {
        auto dialog = openSession();
        ModalResponder responder;
        // The checks run when the question window appears, which shows that the closing line was
        // logged before the user answered.
        responder.when("YesNo").run([this](QWidget *question) {
            // Escape logged its line before the question showed.
            QVERIFY(m_debug->contains("Remote support session closing"));
            QVERIFY(question->findChildren<QLabel *>().size() > 0);
        });
        // The No answer is queued before Escape, so the question is answered at once, and 920
        // finds the dialog still open.
        responder.clickButton("noBtn");
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), 10000);
        QVERIFY(dialog->isVisible());
        // The Escape line reads "Remote support", with a lower-case s; the capital-S line must
        // appear only after the close is confirmed in 931.
        QVERIFY(!m_debug->contains("Remote Support session closing"));
        bool asked = false;
        // The question counts as asked if any window the responder saw carried this label text.
        for (const auto &seen : responder.seen())
            asked = asked
                || seen.labels.contains("Are you sure you wish to end this support session?");
        QVERIFY(asked);

        // Yes is queued this time, and the close button triggers the same question Escape did.
        responder.clickButton("yesBtn");
        QTest::mouseClick(widget(dialog.get(), "closeBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
        QVERIFY(m_debug->contains("Remote Support session closing"));
        QVERIFY(responder.errors().isEmpty());
    }

    // A picture of a session in progress, for people to look at.
    // The help text names the same fictional contact as the About box.
    void helpGivesTheMakersContact()
    {
        auto dialog = openSession();
        const QString text = messages(dialog.get());
        // The help text must show the support email and the telephone number after the word
        // "telephone", both taken from MakerInfo.
        QVERIFY(text.contains(QLatin1String(MakerInfo::supportEmail)));
        QVERIFY(text.contains(QLatin1String("telephone ") + QLatin1String(MakerInfo::telephone)));
        const QString telephoneLine = QLatin1String("Tel: ") + QLatin1String(MakerInfo::telephone);
        // The same telephone number, prefixed "Tel: ", must be one of MakerInfo's contact lines,
        // so the help text and the contact lines agree.
        QVERIFY(
            std::any_of(std::begin(MakerInfo::contactLines), std::end(MakerInfo::contactLines),
                        [&](const char *line) { return telephoneLine == QLatin1String(line); }));
    }

    void picture()
    {
        FakeSupportServer server;
        QVERIFY(server.listen(QHostAddress(configuredServer())));
        // The look the connection dialog gives every window of the session.
        qApp->setStyleSheet(ConnectDialog::applicationStyleSheet());
        // The style sheet is set before the dialog opens, so the picture shows the session with
        // that look.
        auto dialog = openSession();
        widget<QLineEdit>(dialog.get(), "userIDEdit")->setText(QStringLiteral("Diver 42"));
        // Status 5 puts CONNECTED, the serial number and the picture on the unit button, as in
        // unitLinkDisplay.
        dialog->connectionStatusResult(5, QStringLiteral("12A345678901"));
        const QString joined = connectTo(dialog.get(), server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        server.sendRaw(chatFrame("Hello, this is Vy support. We are looking at your display now."));
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).contains("looking at your display"), 10000);
        // WidgetPicture::save must return a non-empty result for the picture to count as saved.
        QVERIFY(!WidgetPicture::save(dialog.get(), QStringLiteral("remote-support")).isEmpty());
    }
};

QTEST_MAIN(tst_RemoteSupportDialog)
#include "tst_remotesupportdialog.moc"
