// Whole-file writing where only part of the new file can be written: the old file stays as
// it was, byte for byte, and nothing is left beside it.
#include "FileSizeLimit.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

namespace {

// A file that cannot be opened and an empty one both come back as an empty array, so the case with
// no file checks for existence instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWholeFile : public QObject
{
    Q_OBJECT

private slots:
    void replaces_data();
    void replaces();
};

void TestWholeFile::replaces_data()
{
    QTest::addColumn<QByteArray>("old"); // null: no file before
    QTest::addColumn<int>("limit");      // 0: no limit
    QTest::addColumn<bool>("replaced");

    const QByteArray old("; kept by hand\n[General]\nColor=#ff0000\n");
    // The new content is 24 bytes long, so a limit of 10 lets through no more than its first line,
    // and a limit of 1 a single byte. Zero already means no limit, which makes 1 the tightest row
    // possible.
    QTest::newRow("room for all of it") << old << 0 << true;
    QTest::newRow("room for part of it") << old << 10 << false;
    QTest::newRow("room for none of it") << old << 1 << false;
    QTest::newRow("no file before, room for part") << QByteArray() << 10 << false;
}

void TestWholeFile::replaces()
{
    QFETCH(QByteArray, old);
    QFETCH(int, limit);
    QFETCH(bool, replaced);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Tarvelin.ini"));
    // Null, not empty, marks the row without an old file; an empty but non-null array would create
    // an empty one.
    if (!old.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    const QByteArray fresh("[General]\nColor=#00ff00\n");

    bool written = false;
    if (limit > 0) {
        // The limit object lives only for this block, so it is destroyed before the results are
        // read back and compared.
        const FileSizeLimit fileSizeLimit{rlim_t(limit)};
        QVERIFY(fileSizeLimit.isSet());
        written = WholeFile::replace(path, fresh);
    } else {
        written = WholeFile::replace(path, fresh);
    }

    QCOMPARE(written, replaced);
    if (replaced)
        QCOMPARE(readAll(path), fresh);
    else if (old.isNull())
        QVERIFY2(!QFile::exists(path), "a part of the new file was left in place");
    else
        QCOMPARE(readAll(path), old);
    // Hidden files are counted too, so a leftover with a leading dot also fails. One entry is
    // expected, the settings file itself, or none where there was no old file and the write
    // failed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), old.isNull() && !replaced ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
