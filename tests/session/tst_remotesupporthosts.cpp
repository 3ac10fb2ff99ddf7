// The loopback hosts the remote-support tests claim: whatever else listens on this machine, a
// test program finds a pair of its own whose support port is free on both addresses, and a
// session there reaches its server.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"

#include <QTcpServer>

using namespace SupportRig;

class tst_RemoteSupportHosts : public QObject
{
    Q_OBJECT

private:
    // A session at the claimed hosts joins the configured server, while the local-network server
    // listens at its address as well.
    void sessionReachesItsServer()
    {
        FakeSupportServer configured;
        FakeSupportServer local;
        QVERIFY2(configured.listen(QHostAddress(configuredServer())),
                 qPrintable(configuredServer()));
        QVERIFY2(local.listen(QHostAddress(localServer())), qPrintable(localServer()));
        QVERIFY(pointAtLoopback(m_lookup));
        m_lookup.reportAddress("203.0.113.7");
        auto dialog = openSession();
        const QString joined = connectTo(dialog.get(), configured);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        QVERIFY(!local.hasClient());
        dialog.reset();
        QVERIFY(configured.waitForDisconnect());
    }

    LookupResponder m_lookup;

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        QVERIFY(m_lookup.start());
    }
    void init() { QSettings().clear(); }

    // A program listening on every address at the port next to the support port (first in this
    // program, before anything is claimed) takes nothing from the tests.
    void listenerOnEveryAddressBesideTheSupportPort()
    {
        QTcpServer everywhere;
        if (!everywhere.listen(QHostAddress::AnyIPv4, FakeSupportServer::DefaultPort - 1))
            QSKIP("port 6307 is in use on some address of this machine");
        useHosts(18);
        sessionReachesItsServer();
    }

    // A support server somebody left running on one of the pair's addresses (by hand, say) makes
    // the program pass over that pair.
    void pairWithItsSupportPortTakenIsPassedOver_data()
    {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("taken"); // 0: the configured server's address, 1: the local one's
        QTest::newRow("configured server's address") << 22 << 0;
        QTest::newRow("local server's address") << 30 << 1;
    }
    void pairWithItsSupportPortTakenIsPassedOver()
    {
        QFETCH(int, wanted);
        QFETCH(int, taken);
        // Elsewhere while the test sets up, so that each claim below looks afresh.
        constexpr int Elsewhere = 200;
        // The pair this program would take; somebody else's server then listens on one of its
        // addresses, and the program claims again from that pair on.
        useHosts(Elsewhere);
        const int first = claimHosts(wanted);
        const QString takenAddress = hostAddress(first + taken);
        QTcpServer somebodyElse;
        QVERIFY(somebodyElse.listen(QHostAddress(takenAddress), FakeSupportServer::DefaultPort));
        useHosts(Elsewhere);
        useHosts(first);
        QVERIFY2(configuredServer() != hostAddress(first), qPrintable(configuredServer()));
        QVERIFY(configuredServer() != takenAddress && localServer() != takenAddress);
        sessionReachesItsServer();
    }
};

QTEST_MAIN(tst_RemoteSupportHosts)
#include "tst_remotesupporthosts.moc"
