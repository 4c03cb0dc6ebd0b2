// The Ethernet module session against a loopback peer that plays the module, and odd endpoint URLs on
// their way from the command line to the link.
#include "endpointarguments.h"
#include "fakeethmodule.h"
#include "mydiftdi.h"
#include "mytreatcompc.h"
#include "windowbench.h"

#include <QDir>
#include <QtTest>

namespace {
const QByteArray busFrame = QByteArray::fromHex("02424430323331463003"); // STX BD0231F0 ETX
int openDescriptorCount()
{
    return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// Everything queued, in order.
QByteArrayList takeAll(MyDiFtdi &link)
{
    QByteArrayList taken;
    while (link.itemCount() > 0)
        taken << link.takeItem().data;
    return taken;
}
} // namespace

class TestEth : public QObject
{
    Q_OBJECT

private slots:
    void init() { MyDiFtdi::setEthWaits(500, 100); } // the real waits: udp session, silent module
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void encodeLogin()
    {
        QByteArray out("untouched");
        QVERIFY(!MyDiFtdi::encodeLogin(out, QString(), QDateTime::currentDateTime()));
        QCOMPARE(out, QByteArray("untouched"));
        // In 2007 the datagram is one byte shorter: the year's remainder has one digit.
        QVERIFY(MyDiFtdi::encodeLogin(out, "secret", QDateTime(QDate(2026, 3, 3), QTime(14, 5))));
        QCOMPARE(out.toHex().toUpper(), QByteArray("4C4F47494ECDCF9DCDC91BDFCC06DFCC04CECB9DDFCA"));
        QVERIFY(MyDiFtdi::encodeLogin(out, "secret", QDateTime(QDate(2007, 11, 24), QTime(9, 30))));
        QCOMPARE(out.toHex().toUpper(), QByteArray("4C4F47494ECDCFAEC80028CE0035CB0037C600AECF"));
    }

    void session_data()
    {
        QTest::addColumn<bool>("tcp"); // LOGIN with a password: oddUrlsReachTheLink
        QTest::newRow("udp") << false;
        QTest::newRow("tcp") << true;
    }

    void session()
    {
        QFETCH(bool, tcp);
        FakeEthModule module(tcp ? FakeEthModule::Tcp : FakeEthModule::Udp);
        const int logout = tcp ? 100 : 1500;
        MyDiFtdi::setEthWaits(2000, logout);
        MyDiFtdi link;
        link.setHelloPeriod(100);
        QSignalSpy connectSpy(&link, &MyDiFtdi::connectStateChanged);
        QCOMPARE(link.open(module.url()), 1);
        QCOMPARE(link.write(busFrame), busFrame.size());
        // Longer than the 16 KB that a socket read takes at a time, and followed by a frame in two pieces,
        // keep-alives in between: their echo lines must not join the half frame.
        module.send(QByteArray(40000, 'A') + "\r\n");
        module.send(busFrame.left(4));
        QTest::qWait(250);
        module.send(busFrame.mid(4));
        // The keep-alive goes out every 100 ms and shows among the lines received.
        const QByteArray hello("INFO:HELLO:INFO\r\n");
        QByteArrayList received;
        QTRY_VERIFY((received += takeAll(link)).contains(busFrame) && received.contains(hello));
        QVERIFY(module.messages.contains("HELLO"));
        received.removeAll(hello);
        QCOMPARE(received,
                 (QByteArrayList{"INFO:Session opened\r\n", QByteArray(40000, 'A') + "\r\n", busFrame}));
        QElapsedTimer logoutWait;
        logoutWait.start();
        link.close();
        QVERIFY2(logoutWait.elapsed() >= logout && logoutWait.elapsed() < logout + 1000,
                 qPrintable(QString::number(logoutWait.elapsed())));
        QTRY_VERIFY(module.messages.join().startsWith("LOGIN" + busFrame) &&
                    module.messages.join().endsWith("LOGOUT"));
        QCOMPARE(connectSpy, (QList<QVariantList>{{true}, {false}}));
    }

    void failedOpen_data()
    {
        QTest::addColumn<QByteArray>("reply"); // "Auth failed" refuses at once, the rest after the open wait
        QTest::newRow("no answer") << QByteArray();
        QTest::newRow("auth failed") << QByteArray("INFO:Auth failed\r\n");
        QTest::newRow("access denied") << QByteArray("INFO:Access denied\r\n");
        // Garbage: what it leaves unfinished must not spoil the next answer.
        QTest::newRow("noise") << QByteArray::fromHex("00ff7f80fe");
        QTest::newRow("line after noise") << QByteArray("xyINFO:Session opened\r\n");
        QTest::newRow("line after a frame start") << QByteArray("\x02INFO:Session opened\r\n");
        QTest::newRow("64 KB, no delimiter") << QByteArray(65000, 'Z');
    }

    void failedOpen()
    {
        FakeEthModule module;
        QFETCH(QByteArray, reply);
        module.loginReply = reply;
        const bool auth = reply.contains("Auth");
        const MyDiFtdi::SessionState state = auth ? MyDiFtdi::SessionAuthFailed : MyDiFtdi::SessionClosed;
        const int wait = reply.isEmpty() || auth ? 2000 : 500;
        MyDiFtdi::setEthWaits(wait, 100);
        MyDiFtdi link;
        const int descriptors = openDescriptorCount();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.open(module.url()), -1);
        QVERIFY2(auth ? clock.elapsed() < 1000
                      : clock.elapsed() >= wait * 19 / 20 && clock.elapsed() <= wait + 2000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(module.messages, QByteArrayList{"LOGIN"});
        QCOMPARE(link.currentSessionState(), state);
        // The failed open let its socket go: a late answer reaches nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(openDescriptorCount(), descriptors);
        const int items = link.itemCount();
        module.send("INFO:Session opened\r\n");
        QTest::qWait(200);
        QCOMPARE(link.itemCount(), items);
        QCOMPARE(link.currentSessionState(), state);
        module.loginReply = "INFO:Session opened\r\n"; // the next open waits for its own answer
        QCOMPARE(link.open(module.url()), 1);
    }

    void accessDeniedWhileOpenClosesTheLink()
    {
        FakeEthModule module;
        MyDiFtdi::setEthWaits(500, 600);
        MyDiFtdi link;
        QCOMPARE(link.open(module.url()), 1);
        int sessionChanges = 0;
        connect(&link, &MyDiFtdi::sessionStateChanged, this, [&sessionChanges] { ++sessionChanges; });
        // These arrive while the link waits after its LOGOUT, inside the read of the line: the frame is
        // still received, the session line of the closed link is not acted upon.
        QTimer::singleShot(200, &module, [&module] { module.send("INFO:Session opened\r\n" + busFrame); });
        module.send("INFO:Access denied. Open a session:INFO\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(!link.isConnected(), 5000);
        QCOMPARE(module.messages.last(), QByteArray("LOGOUT"));
        QCOMPARE(sessionChanges, 2);
        QCOMPARE(link.currentSessionState(), MyDiFtdi::SessionClosed);
        QCOMPARE(takeAll(link),
                 (QByteArrayList{"INFO:Session opened\r\n", "INFO:Access denied. Open a session:INFO\r\n",
                                 "INFO:Session opened\r\n", busFrame}));
    }

    void oddUrlsReachTheLink_data()
    {
        QTest::addColumn<QString>("url"); // {v4} and {v6}: ports of modules on 127.0.0.1 and ::1
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("password");
        const QString huge(100000, QLatin1Char('9'));
        QTest::newRow("non-numeric vid") << "usb://localhost?vid=abc&pid=61264" << -2 << "";
        QTest::newRow("hexadecimal pid") << "usb://localhost?vid=1027&pid=0xEF50" << -2 << "";
        QTest::newRow("vid cut to 16 bits") << "usb://localhost?vid=66563&pid=61264" << 1 << "";
        QTest::newRow("huge pid") << "usb://localhost?vid=1027&pid=" + huge << -2 << "";
        QTest::newRow("huge other value") << masterUrl + "&note=" + huge << 1 << "";
        QTest::newRow("port out of range") << "udp://127.0.0.1:99999" << -1 << "";
        QTest::newRow("IPv6 host") << "udp://[::1]:{v6}" << 1 << "";
        QTest::newRow("percent-encoded password")
            << "udp://me:p%20s%40s%3A%25@127.0.0.1:{v4}" << 1 << "p s@s:%";
        QTest::newRow("huge password") << "udp://:" + huge + "@127.0.0.1:{v4}" << 1 << huge;
    }

    void oddUrlsReachTheLink()
    {
        QFETCH(QString, url);
        QFETCH(int, result);
        QFETCH(QString, password);
        FakeD2xxScope usb;
        usb.driver().addDevice();
        FakeEthModule v4, v6(FakeEthModule::Udp, QHostAddress::LocalHostIPv6);
        MyDiFtdi link;
        url.replace("{v4}", QString::number(v4.port())).replace("{v6}", QString::number(v6.port()));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.open(url), result);
        QVERIFY(result == 1 || clock.elapsed() < 1000); // a URL that names no endpoint waits for nothing
        QCOMPARE(link.loginPassword(), password);
        // Only the first ten characters of a password go into the LOGIN.
        const int login = !url.startsWith("udp") || result < 1 ? 0 : password.isEmpty() ? 5 : 22;
        QCOMPARE((v4.messages + v6.messages).value(0).size(), login);
    }

    // The window hands the link the URL as text: an encoded password must survive that.
    void windowOpensEncodedPassword()
    {
        FakeD2xxScope usb;
        FakeEthModule module;
        const auto parsed = parseEndpointArguments({module.url(QStringLiteral("me:p%20ss"))});
        qtelvorandalitoolbox window(parsed.endpoints);
        QVERIFY(window.manager()->isConnected());
        QCOMPARE(module.messages.value(0).size(), 22);
    }
};

QTEST_MAIN(TestEth)
#include "tst_eth.moc"
