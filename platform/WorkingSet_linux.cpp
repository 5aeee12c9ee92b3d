// On Linux: pages of files mapped read-only and never written (code and constant data of
// the program and its libraries) are dropped from the process, which reads them again from
// the page cache when it next needs them; the allocator's free pages go back to the kernel.

#include "WorkingSet.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include <cstdio>
#include <vector>

namespace {

// What the process held after its last trim.
std::atomic<std::size_t> s_afterTrim{0};

struct Mapping
{
    unsigned long start = 0;
    unsigned long end = 0;
    // A private mapping of a file that the process cannot write.
    bool readOnlyFile = false;
    unsigned long residentKb = 0;
    unsigned long anonymousKb = 0;

    // Reads the first line of a mapping's entry; false for the entry's other lines.
    bool readHeader(const char *line)
    {
        char permissions[5] = {};
        unsigned long offset = 0, inode = 0;
        char device[16] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %lx %15s %lu %n", &start, &end, permissions, &offset, device, &inode,
                        &pathAt) < 6)
            return false;
        readOnlyFile = permissions[0] == 'r' && permissions[1] == '-' && permissions[3] == 'p' && inode != 0
            && line[pathAt] == '/';
        residentKb = 0;
        anonymousKb = 0;
        return true;
    }

    // The loader writes into some read-only pages before it protects them (relocations):
    // those are the process's own copies, shown as anonymous, and must stay.
    std::size_t dropIfClean() const
    {
        if (!readOnlyFile || anonymousKb != 0 || residentKb == 0)
            return 0;
        if (::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED) != 0)
            return 0;
        return std::size_t(residentKb) * 1024;
    }
};

} // namespace

std::size_t WorkingSet::trim()
{
    ::malloc_trim(0);
    std::FILE *maps = std::fopen("/proc/self/smaps", "re");
    if (!maps)
        return 0;
    // The whole list is read before anything is dropped: dropping changes the counts.
    std::size_t given = 0;
    std::vector<Mapping> clean;
    Mapping mapping;
    bool inMapping = false;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        Mapping next;
        if (next.readHeader(line)) {
            if (inMapping)
                clean.push_back(mapping);
            mapping = next;
            inMapping = true;
            continue;
        }
        unsigned long kb = 0;
        if (std::sscanf(line, "Rss: %lu kB", &kb) == 1)
            mapping.residentKb = kb;
        else if (std::sscanf(line, "Anonymous: %lu kB", &kb) == 1)
            mapping.anonymousKb = kb;
    }
    if (inMapping)
        clean.push_back(mapping);
    std::fclose(maps);
    for (const Mapping &each : clean)
        given += each.dropIfClean();
    s_afterTrim = residentBytes();
    return given;
}

std::size_t WorkingSet::trimIfGrownBy(std::size_t bytes)
{
    if (residentBytes() <= s_afterTrim + bytes)
        return 0;
    return trim();
}

std::size_t WorkingSet::residentBytes()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE)) : 0;
}
