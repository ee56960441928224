#pragma once

// DV AVI files of type 1 and type 2 from each of the origins a user's
// recordings come from, for the tests that play them:
//   - FFmpeg: a type 2 file that ffmpeg writes (dvvideo + PCM), with a
//     running datecode written by this program's IntroduireDatecode, and the
//     type 1 file ConvertirDV1 makes of it;
//   - a capture tool's header layout, built here from those frames: stream
//     header rcFrame 0 x 0, biSizeImage 144000 in the video format, no
//     DVINFO after it, 7680 bytes of PCM per frame, each frame's sound chunk
//     before or after its picture;
//   - this program: tarvex-sample of both types, and ConvertirDV2 of the
//     type 1 one.
// Also: the frames tarvex-cli lists, pictures decoded by ffmpeg, and PSNR.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

struct TDvOriginFile
{
    QString name; // origin and type, for messages
    QString path;
    int type = 0; // 1 or 2
};

// True when ffmpeg can be run.
bool HaveFfmpeg();
// Runs ffmpeg with args writing dir/name; the path, or empty when it failed.
QString RunFfmpeg(const QTemporaryDir &dir, const QString &name, const QStringList &args);
// Runs tarvex-cli with args; its standard output, or empty when it failed.
QByteArray RunCli(const QStringList &args);

// Every file, `seconds` long (PAL, 25 frames a second); empty (and why in
// *why) when one could not be made.
std::vector<TDvOriginFile> MakeDvOriginFiles(const QTemporaryDir &dir, int seconds, QString *why);

// Each frame's "datecode\ttimecode" as tarvex-cli frames lists it
// ("yyyy-mm-dd hh:nn:ss" and "hh:mm:ss:ff", "-" for none).
QStringList CliFrames(const QString &path);

// The pictures ffmpeg decodes for these frame numbers of a 25 frames a
// second file (ascending, no repeats; numbered by their time, as the AVI
// index counts them, an empty chunk included), each width x height in RGB;
// empty when ffmpeg fails.
std::vector<QImage> FfmpegPictures(const QString &path, const std::vector<int> &frames, int width, int height);

// Peak signal-to-noise ratio of two pictures of the same size, in dB over
// the RGB channels (100 for identical pictures, 0 for different sizes).
double Psnr(const QImage &a, const QImage &b);
