// Renders one frame of the scene to a PNG file:
//   tarvelin-render --size WIDTHxHEIGHT --time ITIME --filter R,G,B --out FILE.png
#include "SnakeFrame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>

#include <cmath>
#include <cstdio>

namespace {

// Prints the message to stderr and returns 2, which main() passes on as the exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "tarvelin-render: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The renderer creates a widget, so the application object must exist before it is called.
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders one frame of the Tarvelin scene to a PNG file."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Frame size in pixels."),
                                        QStringLiteral("WIDTHxHEIGHT"));
    const QCommandLineOption timeOption(QStringLiteral("time"),
                                        QStringLiteral("Animation time, the iTime uniform (0.5 per second)."),
                                        QStringLiteral("ITIME"));
    const QCommandLineOption filterOption(QStringLiteral("filter"),
                                          QStringLiteral("Colour filter fractions, each 0 to 1."),
                                          QStringLiteral("R,G,B"), QStringLiteral("1,1,1"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file to write."),
                                       QStringLiteral("FILE.png"));
    parser.addOptions({sizeOption, timeOption, filterOption, outOption});
    // Ends the program itself for --help or an unknown option, so the checks below only see
    // options that parsed.
    parser.process(application);

    // --filter is not in this list because it defaults to 1,1,1. The first missing option is the
    // one reported.
    for (const QCommandLineOption &option : {sizeOption, timeOption, outOption}) {
        if (!parser.isSet(option))
            return fail(QStringLiteral("--%1 is required").arg(option.names().constFirst()));
    }
    const std::optional<QSize> size = parseFrameSize(parser.value(sizeOption));
    if (!size)
        return fail(QStringLiteral("--size wants WIDTHxHEIGHT, for example 640x360"));
    bool timeOk = false;
    const float iTime = parser.value(timeOption).toFloat(&timeOk);
    // toFloat() accepts "inf" and "nan" as valid numbers, so finiteness is tested separately.
    if (!timeOk || !std::isfinite(iTime))
        return fail(QStringLiteral("--time wants a number"));
    const std::optional<QColor> filter = parseFilter(parser.value(filterOption));
    if (!filter)
        return fail(QStringLiteral("--filter wants three fractions from 0 to 1, for example 1,0.5,0"));

    // Both optionals were checked above, so dereferencing them here is valid.
    const QImage frame = renderSnakeFrame(*size, iTime, *filter);
    // A frame of another size counts as a failure too, so whatever is written has exactly the
    // pixel size asked for.
    if (frame.isNull() || frame.size() != *size)
        return fail(QStringLiteral("could not draw a frame (no OpenGL context?)"));
    // Naming the format makes the output PNG whatever suffix the file name has.
    if (!frame.save(parser.value(outOption), "PNG"))
        return fail(QStringLiteral("could not write %1").arg(parser.value(outOption)));
    return 0;
}
