// The command line without a window, run as a script would run it, against the simulator.

#include "e2ebench.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUdpSocket>

class tst_cli : public QObject
{
    Q_OBJECT

private slots:
    void runs_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("arguments"); // URL stands for the simulator's endpoint
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("reason"); // a line of stderr
        const QStringList three{"--module",   "LUX42:0x12D687:3", "--module",
                                "REL08:66:1", "--module",         "LUX42:0x777:5"};
        const QString bus = QStringLiteral("LUX42 s/n:1234567 v3\nREL08 s/n:66 v1\nLUX42 s/n:1911 v5\n");
        QTest::newRow("scan, longest time limit")
            << three << QStringList{"--scan", "URL", "--timeout", "2147483"} << 0 << bus
            << "3 cards found. Scan continues...";
        QTest::newRow("scan, traced") << QStringList{} << QStringList{"--scan", "URL", "--trace", "TRACE"}
                                      << 0 << "LUX42 s/n:1234567 v3\n"
                                      << "1 cards found.";
        // The diagnostics only when asked: to a file, stderr as without them; or to stderr.
        QTest::newRow("scan, log file")
            << QStringList{} << QStringList{"--scan", "URL", "--log", "LOG"} << 0 << "LUX42 s/n:1234567 v3\n"
            << "1 cards found.";
        QTest::newRow("scan, verbose")
            << QStringList{} << QStringList{"--scan", "URL", "--verbose"} << 0 << "LUX42 s/n:1234567 v3\n"
            << "1 cards found.";
        QTest::newRow("scan, json") << three << QStringList{"--scan", "URL", "--json"} << 0 << "scan.json"
                                    << "2 cards found.";
        QTest::newRow("erase, not confirmed")
            << three << QStringList{"--erase", "URL", "--module", "1911"} << 3
            << "Would erase the short addresses and groups of every DALI slave behind LUX42 s/n:1911 v5.\n"
            << "Nothing erased: add --yes to erase.";
        QTest::newRow("erase")
            << three << QStringList{"--erase", "URL", "--module", "0x777", "--yes"} << 0
            << "LUX42 s/n:1911 v5 accepted the erase of its DALI short addresses and groups.\n"
            << "Erase short address of all DALI slaves is taking 2sec to complete.";
        QTest::newRow("erase, json") << three
                                     << QStringList{"--erase", "URL", "--module", "0x777", "--yes", "--json"}
                                     << 0 << "erase.json"
                                     << "Erase short address of all DALI slaves is taking 2sec to complete.";
        QTest::newRow("erase, unknown module")
            << three << QStringList{"--erase", "URL", "--module", "66", "--yes"} << 1 << ""
            << "No DALI interface module with s/n:66 on the bus.";
        QTest::newRow("erase, largest serial")
            << three << QStringList{"--erase", "URL", "--module", "0xFFFFFF", "--yes"} << 1 << ""
            << "No DALI interface module with s/n:16777215 on the bus.";
        // The module table read is what the bus said: erased from, though the scan did not finish.
        // The watchdog shortened to 1.5 s for the test.
        QTest::newRow("master falls silent, erase")
            << QStringList{"--no-end"} << QStringList{"--erase", "URL", "--module", "1234567", "--yes"} << 0
            << "LUX42 s/n:1234567 v3 accepted the erase of its DALI short addresses and groups.\n"
            << "Scan incomplete: no report from the bus master for 1.5 s.";
        // A scan that did not finish lists what was read, says why and what to do.
        QTest::newRow("master falls silent, scan")
            << QStringList{"--no-end"} << QStringList{"--scan", "URL"} << 1 << "LUX42 s/n:1234567 v3\n"
            << "Scan incomplete: no report from the bus master for 1.5 s. Run the command again.";
        // The limit covers the whole run, the open and the module's logout included; what was read is
        // printed. No request goes out that the run could not wait for.
        QTest::newRow("time limit") << QStringList{"--no-end"}
                                    << QStringList{"--scan", "URL", "--timeout", "3"} << 1
                                    << "LUX42 s/n:1234567 v3\n"
                                    << "Time limit of 3 s reached.";
        QTest::newRow("time limit, spent by the logout")
            << QStringList{} << QStringList{"--scan", "URL", "--timeout", "1"} << 1 << ""
            << "Time limit of 1 s reached.";
        QTest::newRow("time limit, LOGIN unanswered")
            << QStringList{} << QStringList{"--scan", "SILENT", "--timeout", "1"} << 1 << ""
            << "Time limit of 1 s reached.";
        QTest::newRow("invalid port, no password shown")
            << QStringList{} << QStringList{"--scan", "udp://me:secret@127.0.0.1:99999"} << 2 << ""
            << "telvoran-dali-toolbox: invalid endpoint URL \"udp://127.0.0.1:99999\": invalid port or port "
               "number out of range (see --help)";
        QTest::newRow("refused at once, no password shown")
            << QStringList{} << QStringList{"--scan", "tcp://me:secret@HOSTPORT"} << 1 << ""
            << "Not connected to tcp://me@HOSTPORT: connection refused.";
        QTest::newRow("serial line without its baud rate")
            << QStringList{} << QStringList{"--scan", "serial:///dev/null"} << 1 << ""
            << "Not connected to serial:///dev/null: the baud rate is missing (add ?baud=38400).";
        // Reported without a display.
        QTest::newRow("bad arguments")
            << QStringList{} << QStringList{"--module", "5"} << 2 << ""
            << "telvoran-dali-toolbox: --module needs --scan or --erase (see --help)";
        QTest::newRow("time limit too long")
            << QStringList{} << QStringList{"--scan", "URL", "--timeout", "2147484"} << 2 << ""
            << "telvoran-dali-toolbox: invalid --timeout \"2147484\": give a number of seconds from 1 to "
               "2147483 (see --help)";
    }

    void runs()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        SimProcess sim;
        const QString url = sim.start(QStringList{"--udp", "127.0.0.1:0", "--scan-ms", "0"} + simOptions);
        QTemporaryDir dir;
        const QString hostPort = url.section('/', 2); // the simulator's port, on TCP: refused
        QUdpSocket silent;                            // a module that never answers
        QVERIFY(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
        arguments
            .replaceInStrings(QStringLiteral("SILENT"),
                              "udp://127.0.0.1:" + QString::number(silent.localPort()))
            .replaceInStrings(QStringLiteral("URL"), url)
            .replaceInStrings(QStringLiteral("TRACE"), dir.filePath("trace"))
            .replaceInStrings(QStringLiteral("LOG"), dir.filePath("log"))
            .replaceInStrings(QStringLiteral("HOSTPORT"), hostPort);
        QProcess toolbox;
        // No display: the command line needs none, nor do wrong arguments.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES"})
            environment.remove(name);
        // The command line's long waits, shortened where the row does not measure the run against a
        // time limit of a few seconds.
        const int limitIndex = int(arguments.indexOf("--timeout"));
        if (limitIndex < 0 || arguments.at(limitIndex + 1).size() > 2) {
            environment.insert("TELVORAN_TEST_WATCHDOG_MS", "1500");
            environment.insert("TELVORAN_TEST_LOGOUT_MS", "50");
        }
        const bool traced = arguments.contains("--trace");
        if (traced) // the diagnostics asked for, each naming its source file within the project
            environment.insert("QT_LOGGING_RULES", "telvoran.link.debug=true");
        toolbox.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        toolbox.start(QStringLiteral(TOOLBOX_EXECUTABLE), arguments);
        QVERIFY(toolbox.waitForFinished(40000));
        // The whole run within the limit and a little.
        const qint64 limitMs = limitIndex < 0 ? 0 : arguments.at(limitIndex + 1).toLongLong() * 1000;
        QVERIFY2(limitMs == 0 || clock.elapsed() < limitMs + 500,
                 qPrintable(QString::number(clock.elapsed())));
        QTEST(toolbox.exitCode(), "exitCode");
        const QString stdOut = QString::fromUtf8(toolbox.readAllStandardOutput());
        const QStringList stdErr = QString::fromUtf8(toolbox.readAllStandardError()).split('\n');
        QFETCH(QString, reason);
        QVERIFY2(stdErr.contains(reason.replace("HOSTPORT", hostPort)), qPrintable(stdErr.join('\n')));
        const QStringList diagnostics = stdErr.filter(QRegularExpression("^\\S+:[0-9]+ - "));
        QCOMPARE(diagnostics.isEmpty(), !traced && !arguments.contains("--verbose"));
        if (traced)
            QCOMPARE(diagnostics.filter(QRegularExpression("^link/mydiftdi[a-z_]*\\.cpp:")), diagnostics);
        if (arguments.contains("--verbose") || arguments.contains("--log")) {
            // Each of the master's four reports acknowledged, in the lines' fixed texts.
            const QStringList lines =
                arguments.contains("--log") ? readAll(dir.filePath("log")).split('\n') : diagnostics;
            const QStringList acks = lines.filter(QRegularExpression("^comm/mytreatcompc\\.cpp:[0-9]+ - "))
                                         .replaceInStrings(QRegularExpression("^.* - "), QString());
            QCOMPARE(acks.filter("Ack  1 : 0  ->  0 : 0").size(), 4);
            QCOMPARE(acks.filter("ASCII \u0002F90101FB\u0003").size(), 4);
            QVERIFY(acks.contains("From \u0002BD04630226\u0003"));
        }
        if (out.endsWith(".json")) {
            QJsonObject document = QJsonDocument::fromJson(stdOut.toUtf8()).object();
            QVERIFY(QDateTime::fromString(document.take("date").toString(), Qt::ISODate).isValid());
            const QString expected = readAll(QFINDTESTDATA(out)).replace("URL", url);
            QCOMPARE(document, QJsonDocument::fromJson(expected.toUtf8()).object());
            return;
        }
        QCOMPARE(stdOut, out);
        QTest::qWait(100); // the simulator's log is read as the event loop turns
        QCOMPARE(sim.linesWith(QStringLiteral("DALI line of")).size(), int(out.contains("accepted")));
        if (limitMs == 1000) // no scan left running for a session that is gone
            QCOMPARE(sim.linesWith(QStringLiteral("PC->BUS COSCAN")), QStringList{});
        if (!arguments.contains("--trace"))
            return;
        // The trace: every unit both ways, in order, each stamped with the time and the endpoint.
        const QRegularExpression stamp(QStringLiteral("^[0-9-]{10} [0-9:]{8}\\.[0-9]{3} "));
        QStringList lines;
        for (const QString &line : readAll(dir.filePath("trace")).split('\n', Qt::SkipEmptyParts)) {
            QVERIFY2(line.contains(stamp), qPrintable(line));
            lines << QString(line).remove(stamp).replace(url, "URL");
        }
        QCOMPARE(lines, readAll(QFINDTESTDATA("scan.trace")).split('\n', Qt::SkipEmptyParts));
    }
};

QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
