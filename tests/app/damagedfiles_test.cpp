// tarvex-cli on damaged and unusual files: recordings of tarvex-sample with
// damage written at chosen bytes, files that are no AVI file, and entries
// that are no regular file. Where a command cannot do its work it says why
// for that file and the run's exit status is not 0.

#include "clirun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class DamagedFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

// info of a file without any stream gives no record of zeros: each such
// file is named with its reason, the others are listed, the status is 1.
TEST_F(DamagedFiles, InfoReportsFilesWithoutAStream)
{
    const QByteArray wav = QByteArray("RIFF") + QByteArray("\x24\0\0\0", 4) + "WAVEfmt " + QByteArray("\x10\0\0\0", 4)
                           + QByteArray("\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0", 16) + "data"
                           + QByteArray(4, '\0');
    const QString tape = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "10", tape}).exitCode, 0);
    const struct
    {
        QString file;
        const char *reason;
    } cases[] = {
        {write("empty.avi", {}), "The file is empty"},
        {write("zeros.avi", QByteArray(100000, '\0')), "Not an AVI file"},
        {write("sound.avi", wav), "Not an AVI file (a RIFF WAVE file)"},
        {write("nostream.avi", QByteArray("RIFF\x04\0\0\0AVI ", 12)), "No video or audio stream could be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        for (const QStringList &options : {QStringList{}, QStringList{"--json"}}) {
            const TRun r = cli(QStringList{"info"} + options + QStringList{c.file, tape});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(QString::fromUtf8(r.err).trimmed(), QStringLiteral("tarvex-cli: %1: %2").arg(c.file, c.reason));
            EXPECT_FALSE(r.out.contains(QFile::encodeName(c.file)));
            EXPECT_TRUE(r.out.contains(QFile::encodeName(tape)));
        }
    }
    const TRun riff = cli({"riff", cases[0].file});
    EXPECT_EQ(riff.exitCode, 1);
    EXPECT_TRUE(riff.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(riff.err).trimmed(), QStringLiteral("tarvex-cli: %1: The file is empty").arg(cases[0].file));
}

// A FIFO or a device is never opened (opening a FIFO waits for a writer):
// named on the command line or found in a folder, it is reported.
TEST_F(DamagedFiles, FifosAndDevicesAreReportedNotOpened)
{
    const QString fifo = path("pipe.avi");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = path("zero.avi");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString tape = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "10", tape}).exitCode, 0);

    const QStringList commands[] = {{"info"}, {"riff"}, {"frames"}, {"CreerSrt", "--yes"}, {"ConvertirDV2", "--yes"}};
    for (const QStringList &command : commands) {
        for (const QString &file : {fifo, device}) {
            SCOPED_TRACE((command.join(' ') + ' ' + file).toStdString());
            const TRun r = run(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), command + QStringList{file}, 15000);
            EXPECT_EQ(r.exitCode, 1) << "-1: the run did not end";
            EXPECT_TRUE(r.err.contains(QFile::encodeName(file) + ": Not a regular file")) << r.err.constData();
        }
    }

    // In a folder: the FIFO is named, the video beside it is done.
    const TRun r = run(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"CreerSrt", "--yes", dir.path()}, 15000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("pipe.avi: Not a regular file (a FIFO)")) << r.err.constData();
    EXPECT_TRUE(QFile::exists(path("tape.srt")));
}

} // namespace
