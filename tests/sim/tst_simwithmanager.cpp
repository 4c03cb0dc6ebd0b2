#include "mytreatcompc.h"
#include "simbus.h"
#include "simethmodule.h"

#include <QSignalSpy>
#include <QtTest>

// The toolbox's own communication manager against the simulated module: the simulator must speak
// exactly what the real link and manager expect (encoded LOGIN, acks, report layout).
class TestSimWithManager : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void scanAndEraseOverUdp()
    {
        SimBus bus({SimModule{9, 0x42, 1}, SimModule{63, 0x12D687, 3}}, SimFaults(), nullptr);
        bus.setScanMs(0);
        SimEthModule module(&bus, nullptr);
        module.setPassword(QStringLiteral("Secret-42"));
        QString error;
        QVERIFY2(module.start(SimEthModule::Udp, QHostAddress::LocalHost, 0, error), qPrintable(error));
        MyTreatComPc manager(QStringLiteral("udp://pc:Secret-42@127.0.0.1:%1").arg(module.localPort()));
        QVERIFY(manager.isConnected());
        QList<MyFrameDec> frames;
        connect(&manager, &MyTreatComPc::allNewFrame, this,
                [&frames](const MyFrameDec &frame) { frames << frame; });
        QSignalSpy timeouts(&manager, &MyTreatComPc::sendTimeout);
        QSignalSpy erased(&bus, &SimBus::daliLineErased);
        AnswerPolicy policy = manager.policyDefault;
        policy.answerCommand = 1;

        MyFrameDec scan;
        scan.setFrame(1, 0x04, 0x18, 0x20, manager.pcMode(), 0, 0, 0, 0x31, QByteArray());
        QCOMPARE(manager.sendFrame(scan, policy), 0);
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 5, 5000);
        QCOMPARE(frames.at(3).data(), QByteArray::fromHex("00F000000010"
                                                          "0900004200000100"
                                                          "3F12D68700000300"));
        MyFrameDec erase;
        erase.setFrame(1, 0x04, 0x18, 0x20, manager.pcMode(), 3, 0, 0x3F12D687, 0x1F,
                       QByteArray("\x3F\xF1", 2));
        QCOMPARE(manager.sendFrame(erase, policy), 0);
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 6, 2000);
        QCOMPARE(frames.at(5).command(), 1);
        QCOMPARE(frames.at(5).txAddr32(), 0x3F12D687u);
        // Each request was acknowledged at once: nothing was resent, nothing timed out.
        QTest::qWait(1200);
        QCOMPARE(erased.count(), 1);
        QCOMPARE(timeouts.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSimWithManager)
#include "tst_simwithmanager.moc"
