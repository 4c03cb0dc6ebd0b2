// The Ethernet module session against a loopback peer that plays the module, and odd endpoint URLs on
// their way to the link.
#include "faked2xxdriver.h"
#include "fakeethmodule.h"
#include "mydiftdi.h"
#include "testbytes.h"

#include <QDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
const QByteArray busFrame = QByteArray::fromHex("02424430323331463003"); // STX BD0231F0 ETX
int openDescriptorCount()
{
#ifdef Q_OS_WIN
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return int(handles);
#else
    return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
#endif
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
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void encodeLogin()
    {
        QByteArray out("untouched");
        QVERIFY(!MyDiFtdi::encodeLogin(out, QString(), QDateTime::currentDateTime()));
        QCOMPARE(out, QByteArray("untouched"));
        QVERIFY(MyDiFtdi::encodeLogin(out, "secret", QDateTime(QDate(2026, 3, 3), QTime(14, 5))));
        QCOMPARE(out.toHex().toUpper(), QByteArray("4C4F47494ECDCF9DCDC91BDFCC06DFCC04CECB9DDFCA"));
        // In 2001 the datagram is one byte shorter (the year's remainder has one digit), and folding its
        // sum carries out of the low byte: the carry goes back in.
        QVERIFY(MyDiFtdi::encodeLogin(out, "secret", QDateTime(QDate(2001, 1, 1), QTime(3, 59))));
        QCOMPARE(out.toHex().toUpper(), QByteArray("4C4F47494ECDCF46CE00C0CE00DDCE00DFCC0046C6"));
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
        const int logout = tcp ? 100 : 300;
        MyDiFtdi link;
        link.setEthWaits(2000, logout);
        link.setHelloPeriod(100);
        QSignalSpy connectSpy(&link, &MyDiFtdi::connectStateChanged);
        QByteArrayList shown; // as received, in the traffic view
        connect(&link, &MyDiFtdi::traffic, &link, [&shown](bool sent, RxItemKind, const QByteArray &bytes) {
            if (!sent)
                shown << bytes;
        });
        QCOMPARE(link.open(module.url()), 1);
        QCOMPARE(link.write(busFrame), busFrame.size());
        // Longer than the 16 KB that a socket read takes at a time, and followed by a frame in two pieces,
        // keep-alives in between: their echo lines must not join the half frame.
        module.send(QByteArray(40000, 'A') + "\r\n");
        module.send(busFrame.left(4));
        QTest::qWait(250);
        module.send(busFrame.mid(4));
        // The keep-alive goes out every 100 ms and its echo line, made here, shows among the lines received
        // but not as traffic from the module.
        const QByteArray hello("INFO:HELLO:INFO\r\n");
        QByteArrayList received;
        QTRY_VERIFY((received += takeAll(link)).contains(busFrame) && received.contains(hello));
        QVERIFY(module.messages.contains("HELLO"));
        received.removeAll(hello);
        QCOMPARE(received,
                 (QByteArrayList{"INFO:Session opened\r\n", QByteArray(40000, 'A') + "\r\n", busFrame}));
        QCOMPARE(shown, received);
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
        QTest::newRow("auth failed") << QByteArray("INFO:Auth failed\r\n");
        QTest::newRow("access denied") << QByteArray("INFO:Access denied\r\n");
        // Garbage: what it leaves unfinished must not spoil the next answer.
        QTest::newRow("noise") << QByteArray::fromHex("00ff7f80fe");
        QTest::newRow("line after noise") << QByteArray("xyINFO:Session opened\r\n");
        QTest::newRow("line after a frame start") << QByteArray("\x02INFO:Session opened\r\n");
        QTest::newRow("64 KB, no delimiter") << QByteArray(65000, 'Z');
        // After the rows above, whose links wait less: this link waits its own default.
        QTest::newRow("no answer") << QByteArray();
    }

    void failedOpen()
    {
        FakeEthModule module;
        QFETCH(QByteArray, reply);
        module.loginReply = reply;
        const bool auth = reply.contains("Auth");
        const MyDiFtdi::SessionState state = auth ? MyDiFtdi::SessionAuthFailed : MyDiFtdi::SessionClosed;
        const int wait = reply.isEmpty() || auth ? 2000 : 300;
        MyDiFtdi link;
        if (wait != 2000)
            link.setEthWaits(wait, 100);
        const int descriptors = openDescriptorCount();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.open(module.url()), -1);
        QVERIFY2(auth ? clock.elapsed() < 1000
                      : clock.elapsed() >= wait * 19 / 20 && clock.elapsed() <= wait + 2000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(module.messages, QByteArrayList{"LOGIN"});
        QCOMPARE(link.currentSessionState(), state);
        QCOMPARE(link.openFailureReason(),
                 auth ? "the module refused the password (Auth failed)"
                 : reply.contains("Access")
                     ? "the module denied access (Access denied)"
                     : QStringLiteral("no answer to LOGIN within %1 s").arg(wait / 1000.0));
        QCOMPARE(link.openError(), auth                       ? MyDiFtdi::OpenAuthFailed
                                   : reply.contains("Access") ? MyDiFtdi::OpenAccessDenied
                                                              : MyDiFtdi::OpenNoLoginAnswer);
        // The failed open let its socket go: a late answer reaches nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(openDescriptorCount(), descriptors);
        const int items = link.itemCount();
        module.send("INFO:Session opened\r\n");
        QTest::qWait(100);
        QCOMPARE(link.itemCount(), items);
        QCOMPARE(link.currentSessionState(), state);
        module.loginReply = "INFO:Session opened\r\n"; // the next open waits for its own answer
        link.setEthWaits(500, 100);
        QCOMPARE(link.open(module.url()), 1);
        QCOMPARE(link.openError(), MyDiFtdi::OpenNoError); // the failure before is not kept
    }

    void accessDeniedWhileOpenClosesTheLink()
    {
        FakeEthModule module;
        MyDiFtdi link;
        link.setEthWaits(500, 600);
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
        QTest::addColumn<QString>("why"); // the open's failure reason
        const QString huge(100000, QLatin1Char('9'));
        QTest::newRow("non-numeric vid") << "usb://localhost?vid=abc&pid=61264" << -2 << ""
                                         << "no USB device with vid 0 and pid 61264";
        QTest::newRow("hexadecimal pid") << "usb://localhost?vid=1027&pid=0xEF50" << -2 << ""
                                         << "no USB device with vid 1027 and pid 0";
        QTest::newRow("vid cut to 16 bits") << "usb://localhost?vid=66563&pid=61264" << 1 << ""
                                            << "";
        QTest::newRow("huge pid") << "usb://localhost?vid=1027&pid=" + huge << -2 << ""
                                  << "no USB device with vid 1027 and pid 0";
        QTest::newRow("huge other value") << masterUrl + "&note=" + huge << 1 << ""
                                          << "";
        QTest::newRow("port out of range") << "udp://127.0.0.1:99999" << -1 << ""
                                           << "invalid URL";
        QTest::newRow("IPv6 host") << "udp://[::1]:{v6}" << 1 << ""
                                   << "";
        QTest::newRow("percent-encoded password")
            << "udp://me:p%20s%40s%3A%25@127.0.0.1:{v4}" << 1 << "p s@s:%"
            << "";
        QTest::newRow("huge password") << "udp://:" + huge + "@127.0.0.1:{v4}" << 1 << huge << "";
        // Refused at once, not after the LOGIN wait.
        QTest::newRow("TCP refused") << "tcp://127.0.0.1:{closed}" << -1 << ""
                                     << "connection refused";
        QTest::newRow("UDP refused") << "udp://127.0.0.1:{closed}" << -1 << ""
                                     << "connection refused";
        QTest::newRow("no serial port") << "serial://nosuchport?baud=38400" << -1 << ""
                                        << "no serial port nosuchport";
        QTest::newRow("unknown scheme") << "ftp://x" << -1 << ""
                                        << "unknown scheme \"ftp\"";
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
        link.setEthWaits(500, 100);
        QTcpServer closed; // a port where nothing listens, TCP or UDP
        closed.listen(QHostAddress::LocalHost);
        const QString closedPort = QString::number(closed.serverPort());
        closed.close();
        url.replace("{v4}", QString::number(v4.port())).replace("{v6}", QString::number(v6.port()));
        if (url.startsWith("udp") && url.contains("{closed}") && !FakeEthModule::refusalsReported())
            QSKIP("a refused datagram is not reported on this platform");
        url.replace("{closed}", closedPort);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.open(url), result);
        QVERIFY(result == 1 || clock.elapsed() < 1000); // a URL that names no endpoint waits for nothing
        QTEST(link.openFailureReason(), "why");
        QCOMPARE(link.loginPassword(), password);
        // Only the first ten characters of a password go into the LOGIN.
        const int login = !url.startsWith("udp") || result < 1 ? 0 : password.isEmpty() ? 5 : 22;
        QCOMPARE((v4.messages + v6.messages).value(0).size(), login);
    }
};

QTEST_GUILESS_MAIN(TestEth)
#include "tst_eth.moc"
