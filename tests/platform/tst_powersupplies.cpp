// The kernel's list of power supplies, laid out in a temporary folder as the kernel lays it
// out under /sys/class/power_supply, for the machines the saver meets.
#include "PowerSupplies.h"

#include <QtTest>

namespace {

struct Supply
{
    QString name;
    QByteArray type;
    QByteArray online; // none: the supply has no such attribute (batteries do not)
};

// Ends the contents with a newline, as kernel attributes do; the 1 added to the size counts it, so
// "Mains" must write 6 bytes. The file is closed on return, so the code under test can read it
// straight away.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents + '\n') == contents.size() + 1;
}

} // namespace

// Lets the test table carry the list in a QVariant, which addColumn() and QFETCH need.
Q_DECLARE_METATYPE(QList<Supply>)

class TestPowerSupplies : public QObject
{
    Q_OBJECT

private slots:
    void onBattery_data();
    void onBattery();
};

void TestPowerSupplies::onBattery_data()
{
    QTest::addColumn<QList<Supply>>("supplies");
    QTest::addColumn<bool>("expected");

    const Supply battery{QStringLiteral("BAT0"), "Battery", QByteArray()};
    const Supply mouse{QStringLiteral("hidpp_battery_0"), "Battery", QByteArray()};
    const auto adapter = [](const QByteArray &online) { return Supply{QStringLiteral("AC"), "Mains", online}; };
    const auto usbC = [](const QByteArray &online) {
        return Supply{QStringLiteral("ucsi-source-psy-USBC000:001"), "USB", online};
    };

    QTest::newRow("desktop: no supplies listed") << QList<Supply>{} << false;
    // A battery with no mains or USB supply beside it must not count as running on battery, or a
    // desktop would.
    QTest::newRow("desktop with a wireless mouse's battery") << QList<Supply>{mouse} << false;
    QTest::newRow("laptop plugged in") << QList<Supply>{adapter("1"), battery} << false;
    QTest::newRow("laptop unplugged") << QList<Supply>{adapter("0"), battery} << true;
    // The adapter comes last here and first in the rows around it, so the answer cannot hang on
    // the order of the folders.
    QTest::newRow("laptop unplugged, with a mouse") << QList<Supply>{battery, mouse, adapter("0")} << true;
    // One supply online is enough: the adapter reads 0, yet the USB one reads 1.
    QTest::newRow("laptop charging through USB-C") << QList<Supply>{adapter("0"), usbC("1"), battery} << false;
    QTest::newRow("laptop unplugged, USB-C idle") << QList<Supply>{adapter("0"), usbC("0"), battery} << true;
}

void TestPowerSupplies::onBattery()
{
    QFETCH(QList<Supply>, supplies);
    QFETCH(bool, expected);

    // Each row gets its own folder, deleted at the end of the row, so no supply is left over for
    // the next.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const Supply &supply : qAsConst(supplies)) {
        QVERIFY(QDir(folder.path()).mkdir(supply.name));
        const QString path = folder.filePath(supply.name);
        QVERIFY(writeFile(path + QStringLiteral("/type"), supply.type));
        // "0" is not empty, so an unplugged adapter still gets its file; a battery gets none.
        if (!supply.online.isEmpty())
            QVERIFY(writeFile(path + QStringLiteral("/online"), supply.online));
    }
    QCOMPARE(PowerSupplies::onBattery(folder.path()), expected);
}

QTEST_GUILESS_MAIN(TestPowerSupplies)
#include "tst_powersupplies.moc"
