// Handing back what the process holds and does not use: pages of files it maps read-only go,
// and come back unchanged at their next use; pages the process wrote stay, even where the
// mapping was made read-only afterwards, as the loader does after relocating a library.
#include "WorkingSet.h"

#include <QtTest>

#include <sys/mman.h>

#include <cstring>

class TestWorkingSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanFilePagesGoAndComeBack();
    void writtenPagesStay();
    void trimsAgainOnlyWhatCameBack();

private:
    // Resident kilobytes of the mapping that starts at this address, from /proc/self/smaps.
    static long residentKb(const void *start);

    QTemporaryFile m_file;
    QByteArray m_contents;
};

namespace {

constexpr int fileBytes = 4 * 1024 * 1024;

class Mapping
{
public:
    Mapping(int descriptor, int protection)
        : m_address(::mmap(nullptr, fileBytes, protection, MAP_PRIVATE, descriptor, 0))
    {
    }
    ~Mapping()
    {
        if (isValid())
            ::munmap(m_address, fileBytes);
    }
    Q_DISABLE_COPY(Mapping)

    bool isValid() const { return m_address != MAP_FAILED; }
    char *bytes() const { return static_cast<char *>(m_address); }

private:
    void *m_address;
};

// Reads every page, so that all are resident.
void touch(const char *bytes)
{
    const volatile char *pages = bytes;
    for (int i = 0; i < fileBytes; i += 4096)
        static_cast<void>(pages[i]);
}

} // namespace

long TestWorkingSet::residentKb(const void *start)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray address = QByteArray::number(quintptr(start), 16) + '-';
    bool inMapping = false;
    // Files of /proc tell no size: read to the end, not up to it.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // A mapping's entry starts with its address range; the lines after it are "Name: value".
        const int dash = line.indexOf('-');
        bool isHex = false;
        if (dash > 0 && line.indexOf(' ') > dash)
            line.left(dash).toULongLong(&isHex, 16);
        if (isHex) {
            inMapping = line.startsWith(address);
            continue;
        }
        if (inMapping && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void TestWorkingSet::initTestCase()
{
    m_contents.resize(fileBytes);
    for (int i = 0; i < fileBytes; ++i)
        m_contents[i] = char((i * 7 + i / 4096) & 0xff);
    QVERIFY(m_file.open());
    QCOMPARE(m_file.write(m_contents), qint64(fileBytes));
    QVERIFY(m_file.flush());
}

void TestWorkingSet::cleanFilePagesGoAndComeBack()
{
    const Mapping mapping(m_file.handle(), PROT_READ);
    QVERIFY(mapping.isValid());
    touch(mapping.bytes());
    QVERIFY2(residentKb(mapping.bytes()) >= fileBytes / 1024 / 2, "the mapping's pages are not resident to begin with");

    QVERIFY(WorkingSet::trim() >= std::size_t(fileBytes / 2));
    QCOMPARE(residentKb(mapping.bytes()), 0L);
    QVERIFY2(std::memcmp(mapping.bytes(), m_contents.constData(), fileBytes) == 0, "pages came back changed");
}

void TestWorkingSet::writtenPagesStay()
{
    const Mapping mapping(m_file.handle(), PROT_READ | PROT_WRITE);
    QVERIFY(mapping.isValid());
    // The process's own copy of every page, then read-only, as relocated code is.
    for (int i = 0; i < fileBytes; i += 4096)
        mapping.bytes()[i] = char(~m_contents.at(i));
    QCOMPARE(::mprotect(mapping.bytes(), fileBytes, PROT_READ), 0);

    WorkingSet::trim();
    for (int i = 0; i < fileBytes; i += 4096) {
        if (mapping.bytes()[i] != char(~m_contents.at(i)))
            QFAIL(qPrintable(QStringLiteral("a page the process wrote went back to the file's at %1").arg(i)));
    }
}

void TestWorkingSet::trimsAgainOnlyWhatCameBack()
{
    WorkingSet::trim();
    const Mapping mapping(m_file.handle(), PROT_READ);
    QVERIFY(mapping.isValid());
    touch(mapping.bytes());
    // Less came back than the bound allows: nothing is handed back.
    QCOMPARE(WorkingSet::trimIfGrownBy(std::size_t(fileBytes) * 4), std::size_t(0));
    QVERIFY(residentKb(mapping.bytes()) > 0);
    QVERIFY(WorkingSet::residentBytes() > 0);
    // More than this one allows: handed back.
    QVERIFY(WorkingSet::trimIfGrownBy(std::size_t(fileBytes) / 4) >= std::size_t(fileBytes / 2));
    QCOMPARE(residentKb(mapping.bytes()), 0L);
}

QTEST_GUILESS_MAIN(TestWorkingSet)
#include "tst_workingset.moc"
