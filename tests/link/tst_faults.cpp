// Faults at the edges of the device link: peers that vanish mid-frame or mid-call, a module that
// answers LOGIN with garbage, and odd endpoint URLs on their way from the command line to the link.
#include "endpointarguments.h"
#include "faked2xxdriver.h"
#include "fakeethmodule.h"
#include "fakeserialportsscope.h"
#include "logcapture.h"
#include "mydiftdi.h"
#include "mytreatcompc.h"
#include "qtelvorandalitoolbox.h"

#include <QDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const QByteArray busFrame = QByteArray::fromHex("02424430323331463003"); // STX BD0231F0 ETX
const QString kvmxUrl = QStringLiteral("usb://localhost?vid=1027&pid=61264");

int openDescriptorCount()
{
    return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// The far end of a pseudo-terminal, listed as the serial port PTYPEER.
class PtyPeer
{
public:
    PtyPeer() { grantpt(master), unlockpt(master); }
    ~PtyPeer() { hangUp(); }
    void send(const QByteArray &bytes)
    {
        QCOMPARE(qint64(::write(master, bytes.constData(), size_t(bytes.size()))), qint64(bytes.size()));
    }
    void hangUp() { ::close(std::exchange(master, -1)); } // a second call closes nothing

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    FakeSerialPortsScope ports{{{QStringLiteral("PTYPEER"), QString::fromLatin1(ptsname(master))}}};
};

} // namespace

class tst_faults : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void ptyPeerClosesMidFrame()
    {
        MyDiFtdi link;
        auto peer = std::make_unique<PtyPeer>();
        QCOMPARE(link.open(QStringLiteral("serial://ptypeer?baud=38400")), 1);
        peer->send(busFrame.left(5));
        QTRY_COMPARE(link.bufferedByteCount(), 5);
        peer->hangUp();
        QTest::qWait(200); // the port notices the hang-up
        QCOMPARE(link.itemCount(), 0);

        // A new peer on the same name: its first frame arrives whole, nothing of the old one before it.
        peer.reset(); // its port list goes with it
        peer = std::make_unique<PtyPeer>();
        QCOMPARE(link.open(QStringLiteral("serial://ptypeer?baud=38400")), 1);
        peer->send(busFrame);
        QTRY_COMPARE(link.itemCount(), 1);
        QCOMPARE(link.takeItem().data, busFrame);
    }

    void usbUnplugsMidCall_data()
    {
        QTest::addColumn<QString>("unplugDuring");
        QTest::addColumn<int>("sendResult");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("mid-write")
            << "Write" << 1
            << QStringList{"Failed to send frame. KVMX is maybe disconnect. Update status and abort."};
        QTest::newRow("mid-poll") << "Read" << 0
                                  << QStringList{"Error read data", "Error GetQueueStatus",
                                                 "USB maybe unplugged, close connection"};
    }

    void usbUnplugsMidCall()
    {
        QFETCH(QString, unplugDuring);
        QFETCH(int, sendResult);
        QFETCH(QStringList, warnings);
        FakeD2xxScope usb;
        FakeUsbDevice &device = usb.driver().device(usb.driver().addDevice());
        LogCapture log;
        MyTreatComPc manager(kvmxUrl);
        QSignalSpy connection(&manager, &MyTreatComPc::linkConnectionChanged);
        device.rxWaiting = busFrame;
        device.unplugDuring = unplugDuring;
        MyFrameDec scan;
        scan.setFrame(1, 0x04, 0x18, 0x20, 2, 0, 0, 0, 0x31, QByteArray());
        QCOMPARE(manager.sendFrame(scan, manager.policyDefault), sendResult);

        QTRY_COMPARE(connection.count(), 1);
        QCOMPARE(connection.at(0).at(0).toBool(), false);
        QCOMPARE(log.only(warnings), warnings);
        QCOMPARE(usb.driver().openHandleCount(), 0);
        QCOMPARE(manager.sendFrame(scan, manager.policyDefault), 1);

        device.unplugged = false; // plugged in again
        QCOMPARE(manager.reconnect(), 0);
        QCOMPARE(usb.driver().openHandleCount(), 1);
    }

    void loginAnsweredWithGarbage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("noise") << QByteArray::fromHex("00ff7f80fe");
        QTest::newRow("line after noise") << QByteArray("xyINFO:Session opened\r\n");
        QTest::newRow("line after a frame start") << QByteArray("\x02INFO:Session opened\r\n");
        QTest::newRow("line without its end") << QByteArray("INFO:Session opened");
        QTest::newRow("64 KB, no delimiter") << QByteArray(65000, 'Z');
    }

    void loginAnsweredWithGarbage()
    {
        QFETCH(QByteArray, reply);
        FakeEthModule garbage;
        garbage.loginReply = reply;
        const int descriptors = openDescriptorCount();
        MyDiFtdi link;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.open(garbage.url()), -1);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed()))); // the 2 s open wait
        QVERIFY(!link.isConnected());
        QCOMPARE(link.currentSessionState(), MyDiFtdi::SessionClosed);
        cleanup();
        QCOMPARE(openDescriptorCount(), descriptors);

        // What the garbage left unfinished must not spoil the next module's answer.
        FakeEthModule module;
        QCOMPARE(link.open(module.url()), 1);
    }

    // Longer than the 16 KB that a socket read takes at a time, and followed by another.
    void bigDatagramArrivesWhole()
    {
        FakeEthModule module;
        MyDiFtdi link;
        QCOMPARE(link.open(module.url()), 1);
        while (link.itemCount() > 0) // the session's own lines
            link.takeItem();
        module.send(QByteArray(40000, 'A') + "\r\n");
        module.send(busFrame);
        QTRY_COMPARE(link.itemCount(), 2);
        QCOMPARE(link.takeItem().data.size(), 40002);
        QCOMPARE(link.takeItem().data, busFrame);
    }

    void oddUrlsReachTheLink_data()
    {
        QTest::addColumn<QString>("url"); // {v4} and {v6}: ports of modules on 127.0.0.1 and ::1
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("password");
        const QString huge(100000, QLatin1Char('9'));
        QTest::newRow("unknown scheme") << "ftp://127.0.0.1/file" << -1 << "";
        QTest::newRow("scheme in capitals") << "USB://localhost?vid=1027&pid=61264" << 1 << "";
        QTest::newRow("non-numeric vid") << "usb://localhost?vid=abc&pid=61264" << -2 << "";
        QTest::newRow("hexadecimal pid") << "usb://localhost?vid=1027&pid=0xEF50" << -2 << "";
        QTest::newRow("vid cut to 16 bits") << "usb://localhost?vid=66563&pid=61264" << 1 << "";
        QTest::newRow("huge pid") << "usb://localhost?vid=1027&pid=" + huge << -2 << "";
        QTest::newRow("huge other value") << kvmxUrl + "&note=" + huge << 1 << "";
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

    void commandLineEndpoints_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("rejection"); // %1: the argument; empty: accepted
        QTest::addColumn<int>("moduleType");    // -1: rejected
        const QString invalid = QStringLiteral("Invalid endpoint URL skipped: \"%1\"");
        const QString unknown =
            QStringLiteral("Endpoint URL with unknown scheme skipped (use usb, serial, udp or tcp): \"%1\"");
        QTest::newRow("unknown scheme") << "ftp://host/file" << unknown << -1;
        QTest::newRow("raw space") << "udp://me:p s@127.0.0.1" << invalid << -1;
        QTest::newRow("port out of range") << "udp://127.0.0.1:99999" << invalid << -1;
        QTest::newRow("IPv6 host") << "udp://[::1]:17481" << QString() << int(ntx07ModuleType);
        QTest::newRow("non-numeric pid")
            << "usb://localhost?vid=1027&pid=abc" << QString() << int(kvmxModuleType);
        QTest::newRow("vtap") << "USB://localhost?vid=1027&pid=61265" << QString() << int(vtapModuleType);
    }

    void commandLineEndpoints()
    {
        QFETCH(QString, argument);
        QFETCH(QString, rejection);
        QFETCH(int, moduleType);
        const EndpointArguments parsed = parseEndpointArguments({argument});
        QCOMPARE(parsed.rejections,
                 rejection.isEmpty() ? QStringList() : QStringList{rejection.arg(argument)});
        QCOMPARE(parsed.endpoints.isEmpty() ? -1 : endpointEntry(parsed.endpoints.constFirst()).moduleType,
                 moduleType);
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

QTEST_MAIN(tst_faults)
#include "tst_faults.moc"
