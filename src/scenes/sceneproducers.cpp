/*
 * Turns scene reports into the video's scene file through one TwriteScene writer.
 * TSceneFileProducer holds that writer, copies its error text after each call and counts the
 * scenes it accepted. WriteScenesByInterval drives a writer of its own over fixed-length frame
 * ranges. The producer's calls go addScene any number of times, then End, then Commit or Discard.
 * After Commit or Discard the writer is released, and any later call does nothing.
 */
#include "scenes/sceneproducers.h"

#include "scenes/roundeven.h"

#include <cmath>

TSceneFileProducer::TSceneFileProducer(const QString &videoPath)
    : m_writer(std::make_unique<TwriteScene>(videoPath))
{
    // Name and error are copied now so they stay readable after Commit or Discard releases the
    // writer.
    m_fileName = m_writer->fileName();
    m_error = m_writer->errorString();
}

void TSceneFileProducer::addScene(quint32 start, quint32 end)
{
    if (!m_writer || m_ended)
        return;
    // Only scenes the writer accepted are counted; a refused one (failed write or full 16-bit
    // count) leaves m_scenes as it was.
    if (m_writer->AddScene(TSceneClass(start, end)))
        ++m_scenes;
    m_error = m_writer->errorString();
}

void TSceneFileProducer::End()
{
    if (!m_writer || m_ended)
        return;
    m_writer->finish();
    m_error = m_writer->errorString();
    m_ended = true;
}

bool TSceneFileProducer::Commit()
{
    // Already committed or discarded: returns the error state kept from that earlier call.
    if (!m_writer)
        return ok();
    m_writer->close();
    m_error = m_writer->errorString();
    m_writer.reset();
    return ok();
}

void TSceneFileProducer::Discard()
{
    if (m_writer)
        m_writer->discard();
    m_writer.reset();
}

TEndCallback TSceneFileProducer::endCallback()
{
    return [this]() { End(); };
}

TSceneCallback TSceneByDatecode::sceneCallback()
{
    return [this](const TFrameInfo &start, const TFrameInfo &next) { AddScene(start, next); };
}

int IntervalSeconds(const QString &text)
{
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    return ok ? seconds : 0;
}

std::optional<int> IntervalParameter(const QString &text)
{
    const int seconds = IntervalSeconds(text);
    return seconds > 0 ? std::optional<int>(seconds) : std::nullopt;
}

qint64 IntervalStep(int seconds, double fps)
{
    // Example: 10 s at 25 fps gives 250 frames; 1 s at 29.97 fps gives 29.97, rounded to 30. A NaN
    // or non-positive product fails the next test and yields 0.
    const double step = RoundHalfEven(double(seconds) * fps);
    // Anything past the largest frame count is one scene anyway.
    if (!(step > 0))
        return 0;
    // The cap keeps the qint64 conversion in range; 2^32 exceeds every quint32 frameCount, so the
    // loop then makes a single scene.
    return step > 4294967296.0 ? qint64(4294967296) : qint64(step);
}

TIntervalResult WriteScenesByInterval(const QString &videoPath, int seconds, double fps, quint32 frameCount,
                                      const TIntervalProgress &progress)
{
    TIntervalResult result;
    const qint64 step = IntervalStep(seconds, fps);
    if (step == 0)
        return result;

    TwriteScene writer(videoPath);
    result.written = true;
    result.fileName = writer.fileName();
    if (progress.begin)
        progress.begin(frameCount);
    // Stops at frameCount or as soon as the writer fails; a frameCount of 0 writes no scene.
    // Example: step 250 and frameCount 600 give [0,250), [250,500), [500,600).
    for (qint64 start = 0; start < frameCount && writer.ok(); start += step) {
        if (progress.aborted && progress.aborted()) {
            result.aborted = true;
            break;
        }
        if (progress.position)
            progress.position(quint32(start));
        const qint64 end = qMin<qint64>(start + step, frameCount);
        if (writer.AddScene(TSceneClass(quint32(start), quint32(end))))
            ++result.scenes;
    }
    if (progress.end)
        progress.end();
    // An abort drops the staged file so the existing scene file keeps its content; otherwise close
    // gives the new file the scene file's name.
    if (result.aborted)
        writer.discard();
    else
        writer.close();
    result.error = writer.errorString();
    return result;
}
