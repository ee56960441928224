// Which messages reach the terminal: Qt's own warnings are dropped, real
// errors and the program's own warnings are kept.

#include "app/qtmessages.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a message type, category and text with whether app::IsQtInternalWarning must
// report it as Qt's own and so dropped. The same text can go either way by type: the
// QVariant::load prefix is dropped as a warning but kept as a critical message, as is the xcb
// category. Warnings starting with the program's own names are kept.
TEST(QtMessages, QtsOwnWarningsAreDroppedRealErrorsKept)
{
    const struct
    {
        QtMsgType type;
        const char *category;
        const char *text;
        bool dropped;
    } cases[] = {
        {QtWarningMsg, "default", "QVariant::load: unknown user type with name .", true},
        {QtWarningMsg, "default", "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-x'", true},
        {QtWarningMsg, "default", "Broken filename passed to function", true},
        {QtWarningMsg, "default", "PulseAudioService: pa_context_connect() failed", true},
        {QtWarningMsg, "qt.multimedia.ffmpeg", "Could not open the device", true},
        {QtDebugMsg, "qt.qpa.xcb", "xcb: event", true},
        {QtCriticalMsg, "qt.qpa.xcb", "could not connect to display", false},
        {QtCriticalMsg, "default", "QVariant::load: anything critical", false},
        {QtWarningMsg, "default", "tarvex: the end of a command failed: out of memory", false},
        {QtWarningMsg, "default", "Playback: the file cannot be read", false},
        {QtWarningMsg, "default", "caListeGauche: cannot apply", false},
    };
    // The text is streamed into each expectation because the cases carry no other label, so a
    // failure names its case.
    for (const auto &c : cases)
        EXPECT_EQ(app::IsQtInternalWarning(c.type, c.category, QString::fromUtf8(c.text)), c.dropped) << c.text;
}

} // namespace
