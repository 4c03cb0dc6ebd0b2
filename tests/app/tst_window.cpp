#include "bustrafficwindow.h"
#include "connectdialog.h"
#include "endpointarguments.h"
#include "fakeethmodule.h"
#include "mydiftdi.h"
#include "mytreatcompc.h"
#include "trafficmodel.h"
#include "windowbench.h"

#include <QtTest>
#include <QtWidgets>

namespace {

const QString noEndpoint = QStringLiteral(
    "No bus master found. Plug it in and press Refresh, or use Connection > Connect to... for an Ethernet "
    "module or a serial port.");
// The master's acknowledgement, its module table (table3) and its end-of-scan report.
const QByteArrayList wholeScan{"B90801C2", table3, "BD08630129"};
// table3 without its last module (63, s/n 5).
const char *const twoModules = "BD081600F00000001009000001000001003F12D6870000030097";

int countWith(const QByteArrayList &messages, const QByteArray &part)
{
    return int(std::count_if(messages.cbegin(), messages.cend(),
                             [&part](const QByteArray &message) { return message.contains(part); }));
}

QString settingsText()
{
    QSettings().sync();
    return readAll(QSettings().fileName());
}

} // namespace

class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    // Ctrl+Q and Quit close it, with the Bus traffic window, and leave the event loop with 0.
    void closingExitsWithZero_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("Ctrl+Q") << true;
        QTest::newRow("Quit button") << false;
    }

    void closingExitsWithZero()
    {
        QFETCH(bool, byShortcut);
        qtelvorandalitoolbox window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(window.trafficWindow() && window.trafficWindow()->isVisible());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTimer::singleShot(0, &window, [&window, byShortcut] {
            if (byShortcut)
                QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            else
                QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("butQuit")), Qt::LeftButton);
        });
        QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window.isVisible());
        QVERIFY(!window.trafficWindow()->isVisible());
    }

    // With no bus master plugged in, or with one unplugged (1), then Refresh (2), or plugged in again and
    // chosen again (3).
    void startUpAndUnplug_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("scanEnabled");
        QTest::addColumn<int>("opens");
        const QStringList usb{"USB (kvmx)"};
        QTest::newRow("nothing") << 0 << QStringList{} << noEndpoint << false << 0;
        QTest::newRow("unplug while connected")
            << 1 << usb << "Not connected to " + masterUrl + ". Check the connection, then press Refresh."
            << false << 1;
        QTest::newRow("refresh after unplugging") << 2 << QStringList{} << noEndpoint << false << 1;
        QTest::newRow("unplug, replug, choose again") << 3 << usb << "Connected to " + masterUrl << true << 2;
    }

    void startUpAndUnplug()
    {
        QFETCH(int, action);
        QFETCH(QString, status);
        WindowBench bench;
        if (action > 0) {
            bench.plug();
            bench.open();
            bench.usb.driver().unplug(0);
            QTRY_COMPARE(bench.status(), // the link polls every 50 ms
                         "Not connected to " + masterUrl + ". Check the connection, then press Refresh.");
        } else {
            bench.open();
        }
        if (action == 2)
            bench.click("butRefresh");
        if (action == 3) {
            bench.device().unplugged = false;
            emit bench.widget("comboPort")->activated(0);
        }
        QCOMPARE(bench.status(), status);
        QTEST(bench.texts("comboPort"), "labels");
        QTEST(bench.widget<QPushButton>("butScan")->isEnabled(), "scanEnabled");
        QVERIFY(!bench.widget<QPushButton>("butEraseShort")->isEnabled()); // nothing scanned, no target
        QTEST(int(bench.usb.driver().calls.filter(QRegularExpression("^Open")).size()), "opens");
    }

    void requestsAndRefusals_data()
    {
        QTest::addColumn<bool>("master");
        QTest::addColumn<int>("answer"); // to the erase confirmation; 0: nothing scanned, no question
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("jobRuns");
        const QByteArray scan("butScan"), erase("butEraseShort");
        QTest::newRow("scan") << true << 0 << scan << transport("BD0231F0")
                              << "KVMX will start bus scanning. Please wait..." << true;
        QTest::newRow("erase, confirmed")
            << true << int(QMessageBox::Yes) << erase << transport("BD0E3F12D6871F3FF1C8")
            << "Erase short address of all DALI slaves is taking 2sec to complete." << true;
        QTest::newRow("erase, refused")
            << true << int(QMessageBox::No) << erase << QByteArray() << "2 cards found." << false;
        // Erase is disabled without a target, Scan and Erase without an endpoint: the clicks do nothing.
        QTest::newRow("erase, nothing scanned")
            << true << 0 << erase << QByteArray() << "Connected to " + masterUrl << false;
        QTest::newRow("scan, empty port list") << false << 0 << scan << QByteArray() << noEndpoint << false;
    }

    void requestsAndRefusals()
    {
        QFETCH(bool, master);
        QFETCH(int, answer);
        QFETCH(QByteArray, button);
        QFETCH(bool, jobRuns);
        WindowBench bench;
        if (master)
            bench.plug();
        bench.open();
        if (answer) {
            bench.click("butScan");
            QVERIFY(bench.masterSends(wholeScan));
            QTRY_VERIFY(bench.widget<QPushButton>("butEraseShort")->isEnabled());
            bench.device().written.clear();
            bench.answer(QMessageBox::StandardButton(answer));
        }
        bench.click(button.constData());
        QTEST(bench.status(), "status");
        if (master)
            QTEST(bench.device().written, "sent");
        if (answer) {
            QCOMPARE(bench.question,
                     "Erase the short addresses and groups of every DALI slave behind LUX42\u00A0"
                     "s/n:1234567\u00A0v3 on " +
                         masterUrl + "? This cannot be undone.");
            QCOMPARE(bench.defaultAnswer, QMessageBox::No); // a stray Enter erases nothing
        }
        // A second request would take the place of the first in the manager, which awaits one answer.
        QCOMPARE(bench.widget<QPushButton>("butEraseShort")->isEnabled(), master && answer && !jobRuns);
        if (master)
            QCOMPARE(bench.widget<QPushButton>("butScan")->isEnabled(), !jobRuns);
    }

    // Every DALI interface module of the table listed as an erase target, in table order; every module
    // in the table, the erase targets in bold and in step with the list; the target kept by a rescan;
    // the inventory saved exactly, and its outcome readable after a look into a menu; a scan that
    // fails leaves no earlier rows behind, and Scan comes back whatever the outcome.
    void moduleTableAndInventory()
    {
        QTemporaryDir home;
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // On Linux the Documents folder follows HOME; elsewhere it is the user's own, which exists.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(documents);
        // As on the desktops where a chosen row out of focus turns light grey.
        const QPalette appPalette = QApplication::palette();
        QPalette greyWhenInactive = appPalette;
        greyWhenInactive.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
        QApplication::setPalette(greyWhenInactive);
        WindowBench bench;
        bench.plug();
        bench.open();
        bench.window->show();
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        bench.window->manager()->policyDefault.timeout = 2; // given up after 240 ms
        bench.window->manager()->policyDefault.retries = 1;
        bench.click("butScan");
        QVERIFY(!bench.widget<QPushButton>("butScan")->isEnabled());
        QVERIFY(bench.masterSends(wholeScan));
        QTRY_VERIFY(bench.widget<QPushButton>("butScan")->isEnabled());
        QCOMPARE(bench.texts("comboScan"), (QStringList{"LUX42 s/n:1234567 v3", "LUX42 s/n:5 v7"}));
        QCOMPARE(bench.widget("comboScan")->itemData(1), QVariant(0x3F000005u));
        QCOMPARE(bench.status(), "2 cards found.");
        auto *table = bench.widget<QTableWidget>("tableModules");
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row)
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(table->item(row, 0)->text(), table->item(row, 1)->text(),
                             table->item(row, 2)->text(), table->item(row, 3)->text())
                        .arg(table->item(row, 2)->font().bold());
        QCOMPARE(rows, (QStringList{"IRX01 9 1 1 0", "LUX42 63 1234567 3 1", "LUX42 63 5 7 1"}));
        QVERIFY(
            bench.widget<QLabel>("labelModules")
                ->text()
                .startsWith("3 modules on the bus, 2 of them DALI interface modules (behind " + masterUrl));
        // Rows are chosen by click or arrow key; Tab leaves the table.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(2, 0)).center());
        QCOMPARE(bench.widget("comboScan")->currentIndex(), 1);
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(!table->hasFocus());
        // The chosen row looks chosen without the focus too.
        QCOMPARE(table->palette().color(QPalette::Inactive, QPalette::Highlight),
                 table->palette().color(QPalette::Active, QPalette::Highlight));
        bench.widget("comboScan")->setCurrentIndex(0);
        QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 1);
        // A row that is no erase target leaves none behind; the next row chosen replaces what the
        // status said about it.
        table->selectRow(0);
        QCOMPARE(bench.widget("comboScan")->currentIndex(), -1);
        QVERIFY(!bench.widget<QPushButton>("butEraseShort")->isEnabled());
        QCOMPARE(bench.status(),
                 "IRX01 s/n:1 v1 is no DALI interface module: nothing to erase there. Choose a bold row.");
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(bench.status(), "Erase target: LUX42 s/n:1234567 v3 behind " + masterUrl + ".");
        QTest::keyClick(table, Qt::Key_Down);
        // A rescan keeps the target that the user chose while the bus still lists it.
        bench.click("butScan");
        QVERIFY(bench.masterSends(wholeScan));
        QTRY_VERIFY(bench.widget<QPushButton>("butEraseShort")->isEnabled());
        QCOMPARE(bench.widget("comboScan")->currentText(), "LUX42 s/n:5 v7");
        // One that lists it no more leaves no target rather than another module, also on the next.
        for (const QByteArray &listed : {QByteArray(twoModules), table3}) {
            bench.click("butScan");
            QVERIFY(bench.masterSends({"B90801C2", listed, "BD08630129"}));
            QTRY_VERIFY(bench.widget<QPushButton>("butScan")->isEnabled());
            QCOMPARE(bench.widget("comboScan")->currentIndex(), -1);
            QVERIFY(!bench.widget<QPushButton>("butEraseShort")->isEnabled());
        }

        QTemporaryDir dir;
        const QString date = QStringLiteral("[0-9-]{10}T[0-9:]{8}(Z|[+-][0-9:]{5})");
        const QString csv =
            QStringLiteral("endpoint,date,outcome,type,typeCode,serial,version,id,daliInterface\n"
                           "%1,D,completed,IRX01,9,1,1,150994945,no\n"
                           "%1,D,completed,LUX42,63,1234567,3,1058199175,yes\n"
                           "%1,D,completed,LUX42,63,5,7,1056964613,yes\n")
                .arg(masterUrl);
        bench.saveAs(dir.filePath("inventory.csv"));
        bench.window->exportInventory();
        QCOMPARE(bench.dialogFolder, documents); // the first export
        QCOMPARE(readAll(dir.filePath("inventory.csv")).replace(QRegularExpression(date), "D"), csv);
        const QString saved = "Inventory saved to " + QDir::toNativeSeparators(dir.filePath("inventory.csv"));
        QCOMPARE(bench.status(), saved);
        // A look into a menu, over its entries, leaves the outcome as it was.
        QMenu *file = bench.window->menuBar()->actions().constFirst()->menu();
        file->popup(bench.window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        for (QAction *entry : file->actions())
            file->setActiveAction(entry);
        file->close();
        QCOMPARE(bench.status(), saved);
        QVERIFY(bench.widget<QLabel>("statusLine")->isVisible());
        bench.saveAs(dir.filePath("inventory.json"));
        bench.window->exportInventory();
        // The document of --scan --json, which the command line's test reads field by field.
        const QJsonObject json =
            QJsonDocument::fromJson(readAll(dir.filePath("inventory.json")).toUtf8()).object();
        QCOMPARE(json.value("modules").toArray().size(), 3);
        // Not even root may create a file in /proc.
        bench.saveAs(QStringLiteral("/proc/inventory.csv"));
        bench.answer(QMessageBox::Ok);
        bench.window->exportInventory();
        QVERIFY2(bench.question.startsWith("Could not save the inventory to /proc/inventory.csv: "),
                 qPrintable(bench.question));

        bench.click("butScan");
        QTRY_VERIFY(bench.widget<QPushButton>("butScan")->isEnabled());
        QCOMPARE(bench.status(), "No answer from the bus master. Check the connection, then Scan again.");
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(bench.widget<QLabel>("labelModules")->text(),
                 "Scan not finished: no module table was reported.");
        // The failed scan's inventory keeps its outcome; the dialog starts where the last export went and
        // a name typed without extension gets the chosen type's.
        bench.saveAs(dir.filePath("failed"));
        bench.window->exportInventory();
        QCOMPARE(bench.dialogFolder, dir.path());
        QCOMPARE(readAll(dir.filePath("failed.csv")).replace(QRegularExpression(date), "D").section('\n', 1),
                 masterUrl + ",D,no-answer,,,,,,\n");
        qputenv("HOME", realHome);
        QApplication::setPalette(appPalette);
    }

    // Another endpoint chosen, or Quit, while a scan or an erase is under way asks first, naming the
    // job; No keeps the endpoint and the job, Yes stops it.
    void jobsAreNotDroppedSilently_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::addColumn<bool>("quit");
        QTest::addColumn<int>("answer");
        const QString scan = "A scan of " + masterUrl;
        const QString erase = "The erase behind " + masterUrl;
        QTest::newRow("scan, other endpoint, No") << false << false << int(QMessageBox::No);
        QTest::newRow("scan, other endpoint, Yes") << false << false << int(QMessageBox::Yes);
        QTest::newRow("erase, Ctrl+Q, No") << true << true << int(QMessageBox::No);
        QTest::newRow("erase, Ctrl+Q, Yes") << true << true << int(QMessageBox::Yes);
        QTest::newRow("erase, other endpoint, No") << true << false << int(QMessageBox::No);
    }

    void jobsAreNotDroppedSilently()
    {
        QFETCH(bool, erase);
        QFETCH(bool, quit);
        QFETCH(int, answer);
        FakeEthModule module;
        WindowBench bench;
        bench.plug();
        bench.open({QUrl(module.url())});
        bench.window->setEthWaits(500, 100);
        bench.window->show();
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        bench.click("butScan");
        if (erase) {
            QVERIFY(bench.masterSends(wholeScan));
            QTRY_VERIFY(bench.widget<QPushButton>("butEraseShort")->isEnabled());
            bench.answer(QMessageBox::Yes);
            bench.click("butEraseShort"); // the master never acknowledges it
            bench.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        }
        const QString status = bench.status();
        bench.answer(QMessageBox::StandardButton(answer));
        if (quit)
            QTest::keyClick(bench.window.get(), Qt::Key_Q, Qt::ControlModifier);
        else
            bench.widget("comboPort")->setCurrentIndex(1);
        QCOMPARE(bench.question, (erase ? "The erase behind " : "A scan of ") + masterUrl +
                                     " is under way. Stop it and leave its outcome unknown?");
        QCOMPARE(bench.defaultAnswer, QMessageBox::No);
        const bool stays = answer == QMessageBox::No;
        QCOMPARE(bench.window->isVisible(), !quit || stays);
        QCOMPARE(bench.widget("comboPort")->currentIndex(), stays || quit ? 0 : 1);
        QCOMPARE(bench.status(), stays ? status : quit ? status : "Connected to " + module.url());
        QCOMPARE(countWith(module.messages, "LOGIN"), stays || quit ? 0 : 1);
        QCOMPARE(bench.widget<QPushButton>("butScan")->isEnabled(), !stays && !quit);
    }

    // Command-line endpoints are parsed strictly, labelled by kind, listed once each (the same
    // endpoint with or without its default port or password is one) and kept on Refresh; the vtap
    // goes to the top. A pid that is no number is no vtap's. A password is never shown.
    void commandLineEndpointsAreListedAndKept()
    {
        const QString vtap = QStringLiteral("usb://localhost?vid=1027&pid=61265");
        WindowBench bench;
        bench.plug(0x0403EF50);
        bench.plug(0x0403EF51);
        const EndpointArguments arguments = parseEndpointArguments(
            {"udp://127.0.0.1:9", "http://h", "USB://localhost?vid=1027&pid=61265", "udp://h:port",
             "SERIAL://COM7?baud=38400", "udp://me:p s@127.0.0.1", "udp://me:pw@127.0.0.1:99999",
             "udp://[::1]:17481", "usb://localhost?vid=1027&pid=abc", "tcp://me:secret@127.0.0.1:9",
             "tcp://me@127.0.0.1:9", "udp://[::1]", "tcp://127.0.0.1:17481", "tcp://127.0.0.1"});
        const QString invalid = QStringLiteral("Invalid endpoint URL skipped: \"%1\"");
        QCOMPARE(arguments.rejections,
                 (QStringList{
                     "Endpoint URL with unknown scheme skipped (use usb, serial, udp or tcp): \"http://h\"",
                     invalid.arg("udp://h:port"), invalid.arg("udp://me@127.0.0.1"), // no password shown
                     invalid.arg("udp://127.0.0.1:99999")}));
        bench.open(arguments.endpoints);
        const QStringList labels{
            "USB (vtap)",  "USB (kvmx)", "127.0.0.1:9 (ntx07)",      "com7 (kvmx)",
            "::1 (ntx07)", "USB (kvmx)", "127.0.0.1:9 (ntx07, TCP)", "127.0.0.1 (ntx07, TCP)"};
        QCOMPARE(bench.texts("comboPort"), labels);
        QCOMPARE(bench.widget("comboPort")->itemData(6, Qt::ToolTipRole).toString(), "tcp://me@127.0.0.1:9");
        QCOMPARE(bench.status(), "Connected to " + vtap);
        bench.click("butRefresh");
        QCOMPARE(bench.texts("comboPort"), labels);
        QCOMPARE(bench.status(), "Connected to " + vtap);
    }

    // Endpoints typed in or found are remembered once each, without the password, when they opened,
    // the last used first, until forgotten. A user name without its password in this run, or a
    // password the module refuses, makes the window ask for it (masked) and try again; the password
    // shows nowhere.
    void rememberedEndpointsAndPasswords_data()
    {
        QTest::addColumn<QString>("userInfo");      // typed in Connect to...
        QTest::addColumn<QByteArray>("loginReply"); // to the first LOGIN
        QTest::addColumn<QString>("question");      // MODULE stands for the module's URL; empty: none
        QTest::newRow("password given") << "me:secret" << QByteArray("INFO:Session opened\r\n") << QString();
        QTest::newRow("user name alone: asked")
            << "me" << QByteArray("INFO:Session opened\r\n") << "Password for me at MODULE:";
        QTest::newRow("refused password: asked again")
            << "me:wrong" << QByteArray("INFO:Auth failed\r\n")
            << "The module at MODULE refused the password (Auth failed).\nPassword for me:";
    }

    void rememberedEndpointsAndPasswords()
    {
        QFETCH(QString, userInfo);
        QFETCH(QByteArray, loginReply);
        QFETCH(QString, question);
        FakeEthModule module, other;
        module.loginReply = loginReply;
        const QString shown = module.url("me");
        WindowBench bench;
        bench.open();
        bench.window->setEthWaits(500, 100);
        bench.window->showBusTraffic();
        QString asked;
        bool masked = false;
        if (!question.isEmpty()) {
            WindowBench::onNext<QInputDialog>([&](QInputDialog *dialog) {
                asked = dialog->labelText();
                masked = dialog->textEchoMode() == QLineEdit::Password;
                module.loginReply = "INFO:Session opened\r\n";
                dialog->setTextValue(QStringLiteral("secret"));
                dialog->accept();
            });
        }
        bench.window->addEndpoint(QUrl(module.url(userInfo)), true);
        QCOMPARE(asked, QString(question).replace("MODULE", shown));
        QCOMPARE(masked, !question.isEmpty());
        QCOMPARE(bench.status(), "Connected to " + shown);
        // The encoded LOGIN, with the password given; none without.
        QVERIFY(module.messages.constLast().startsWith("LOGIN") && module.messages.constLast() != "LOGIN");
        // A TCP port held without listening: refused, and no other program can listen there meanwhile.
        QTcpSocket held;
        QVERIFY(held.bind(QHostAddress(QHostAddress::LocalHost), 0));
        bench.window->addEndpoint(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(held.localPort())), true);
        QVERIFY2(bench.status().contains("connection refused"), qPrintable(bench.status()));
        bench.window->addEndpoint(QUrl(other.url()), true);
        bench.window->addEndpoint(QUrl(module.url(userInfo)), true);
        bench.window->addEndpoint(QUrl(other.url()), true);
        QVERIFY2(settingsText().contains(QStringLiteral("endpoints=%1, %2").arg(other.url(), shown)),
                 qPrintable(settingsText()));
        QVERIFY(!settingsText().contains("secret") && !settingsText().contains("wrong"));
        QVERIFY(!settingsText().contains("tcp://"));
        for (int i = 0; i < bench.widget("comboPort")->count(); ++i)
            QVERIFY(!bench.widget("comboPort")->itemData(i, Qt::ToolTipRole).toString().contains("secret"));
        TrafficModel *traffic = bench.window->trafficWindow()->model();
        QTRY_VERIFY(traffic->rowCount() > 0);
        for (int row = 0; row < traffic->rowCount(); ++row)
            QVERIFY(!traffic->data(traffic->index(row)).toString().contains("secret"));

        const QString before = settingsText();
        bench.window->forgetEndpoints();
        QVERIFY(!settingsText().contains("endpoints"));
        QVERIFY(settingsText() != before);
    }

    // The Ethernet open and close wait while processing events; clicks reached from there neither
    // send nor open anything.
    void slotsReachedDuringEthernetWaits_data()
    {
        QTest::addColumn<int>("from"); // the module answers only when it is left
        QTest::newRow("USB to a silent module: open") << 0;
        QTest::newRow("module to USB: logout") << 1;
    }

    void slotsReachedDuringEthernetWaits()
    {
        QFETCH(int, from);
        FakeEthModule module;
        if (from == 0)
            module.loginReply.clear();
        WindowBench bench;
        bench.plug();
        bench.open({QUrl(module.url())});
        bench.window->setEthWaits(800, 800); // the clicks come 300 ms into the wait
        bench.widget("comboPort")->setCurrentIndex(from);
        bench.device().written.clear();
        const int loginsBefore = countWith(module.messages, "LOGIN");

        bool busyMeanwhile = false;
        QTimer::singleShot(300, bench.window.get(), [&] {
            busyMeanwhile = QGuiApplication::overrideCursor() != nullptr;
            bench.click("butEraseShort");
            bench.click("butScan");
            bench.click("butRefresh");
        });
        bench.widget("comboPort")->setCurrentIndex(1 - from);

        QVERIFY(busyMeanwhile);
        QCOMPARE(bench.widget("comboPort")->currentIndex(), 1 - from);
        QCOMPARE(bench.status(), from == 1 ? "Connected to " + masterUrl
                                           : "Not connected to " + module.url() +
                                                 ": no answer to LOGIN within 0.8 s. Check the connection, "
                                                 "then press Refresh.");
        QCOMPARE(bench.device().written, QByteArray());
        QCOMPARE(countWith(module.messages, "BD0131EF"), 0); // no scan request
        QCOMPARE(countWith(module.messages, "LOGIN"), loginsBefore + 1 - from);
        QCOMPARE(bench.usb.driver().openHandleCount(), from);
    }
};

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
