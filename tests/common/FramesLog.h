#pragma once

#include <QLoggingCategory>
#include <QStringList>

// What the views' frames log (tarvelin.frames) says in this process while the object lives.
class FramesLog
{
public:
    FramesLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarvelin.frames.debug=true"));
        s_lines.clear();
        m_previous = qInstallMessageHandler(&FramesLog::take);
    }
    ~FramesLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    Q_DISABLE_COPY(FramesLog)

    static QStringList lines() { return s_lines; }
    // The index of the first line that starts so, or -1.
    static int indexOf(const QString &start)
    {
        for (int i = 0; i < s_lines.size(); ++i) {
            if (s_lines.at(i).startsWith(start))
                return i;
        }
        return -1;
    }
    static QString all() { return s_lines.join(QLatin1Char('\n')); }

private:
    static void take(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "tarvelin.frames") == 0)
            s_lines << message;
    }

    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
