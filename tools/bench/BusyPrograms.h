#pragma once

// The load the benchmarks measure beside: busy programs at normal priority, one per core, for
// as long as the object lives.

#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

class BusyPrograms
{
public:
    explicit BusyPrograms(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_programs.push_back(std::make_unique<QProcess>());
            m_programs.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    ~BusyPrograms()
    {
        for (const auto &program : m_programs) {
            program->kill();
            program->waitForFinished();
        }
    }
    BusyPrograms(const BusyPrograms &) = delete;
    BusyPrograms &operator=(const BusyPrograms &) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_programs;
};
