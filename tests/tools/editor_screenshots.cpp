// Saves the driver program editor with each of its charts as PNG files, on
// simulated drivers, driven by clicks and keys like an operator. Not a test:
// scripts/screenshots-editor.sh runs it and the pictures are looked at.
#include "editorsession.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cstdio>

namespace
{
// Set to an absolute path in main before any shot is taken.
QString outDir;
// Counts both failed saves and editors that failed to open; main turns any count above zero into
// exit code 1.
int failures = 0;

void shot(EditorSession &s, const char *name)
{
    // two ticks: every chart has followed the last edit
    QObject *dlg = s.editor();
    // The count is read before waiting, so the two ticks waited for come after the last edit.
    const int ticks = dlg->property("tickCount").toInt();
    EditorSession::waitFor([&] { return dlg->property("tickCount").toInt() >= ticks + 2; });
    // A short extra pause after the ticks, before the grab.
    QTest::qWait(100);
    const QString path = outDir + QLatin1Char('/') + QLatin1String(name) + ".png";
    if (EditorSession::saveImage(s.editor(), path)) {
        std::printf("saved %s\n", qPrintable(path));
    } else {
        std::printf("FAILED %s\n", qPrintable(path));
        ++failures;
    }
}

bool chooseInList(EditorSession &s, int steps)
{
    // The steps are passed through unchanged; the calls below use both negative and positive
    // counts.
    return EditorSession::chooseInList(s.editorItem("curveCombo"), steps);
}

bool open(EditorSession &s)
{
    QString error;
    // openEditor runs only when start succeeded; `error` holds the message of whichever step
    // failed.
    if (!s.start(&error) || !s.openEditor(&error)) {
        std::printf("FAILED to open the editor: %s\n", qPrintable(error));
        ++failures;
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment env;
    // Offscreen is chosen only when the caller named no platform, so a real display can still be
    // used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Nuvanta Industries, LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("NUV LED Driver Configurator"));
    // The first argument is the output folder, "screenshots" when none is given. It is made
    // absolute before any shot, so the paths printed are absolute.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);
    outDir = QDir(outDir).absolutePath();

    {
        // Each session lives in its own block, so it is destroyed before the next driver's session
        // starts.
        EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
        if (open(s)) {
            s.typeInto(s.editorItem("outMinSpin"), QStringLiteral("5"));
            shot(s, "editor-0-10v-log");
            chooseInList(s, -4);
            shot(s, "editor-0-10v-preset");
            chooseInList(s, 7);
            s.typeInto(s.editorItem("outMinSpin"), QStringLiteral("10"));
            s.typeInto(s.editorItem("offSpin"), QStringLiteral("1.2"));
            s.typeInto(s.editorItem("onSpin"), QStringLiteral("1.5"));
            s.typeInto(s.editorItem("minThrSpin"), QStringLiteral("2"));
            shot(s, "editor-0-10v-programmable-dim-to-off");
        }
    }
    {
        EditorSession s(SimStation::profile(QStringLiteral("mv5hp_triac_crc.json")));
        if (open(s)) {
            EditorSession::click(s.editorItem("triacChoice"));
            chooseInList(s, -4);
            shot(s, "editor-triac-leading-edge");
            chooseInList(s, 2);
            shot(s, "editor-triac-trailing-edge");
        }
    }
    {
        // This driver comes from fixtureDriver, not from SimStation::profile like the others.
        EditorSession s(EditorSession::fixtureDriver(QStringLiteral("mv1_ntc.json")));
        if (open(s))
            shot(s, "editor-ntc-mv1");
    }
    {
        EditorSession s(SimStation::profile(QStringLiteral("mv5_cv.json")));
        if (open(s)) {
            s.typeInto(s.editorItem("minDimSpin"), QStringLiteral("16"));
            s.typeInto(s.editorItem("outMinSpin"), QStringLiteral("10"));
            shot(s, "editor-constant-voltage");
        }
    }
    // Exit code 0 only when every editor opened and every picture was saved.
    return failures == 0 ? 0 : 1;
}
