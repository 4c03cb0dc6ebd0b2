// Odd endpoint URLs on their way from the command line to the link. (A USB master unplugged at or
// during a call: tst_usb.)
#include "endpointarguments.h"
#include "fakeethmodule.h"
#include "mydiftdi.h"
#include "mytreatcompc.h"
#include "windowbench.h"

#include <QtTest>

class tst_faults : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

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

QTEST_MAIN(tst_faults)
#include "tst_faults.moc"
