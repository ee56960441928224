// Feeds arbitrary bytes, as a file, to the record of a video file: the facts
// `info` reports (header walk, sample index, DV format of the first frames,
// probe). It must neither crash nor hang, and what it reports must hold
// together; the texts are made from the facts as the window makes them.
#include "avi/records/avifichier.h"
#include "avi/records/buildlist.h"
#include "avi/dvstream.h"
#include "pipelines/avisplitter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_videofacts";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const TVideoFileFacts facts = ReadVideoFileFacts(path);
    if (facts.frameCount < 0 || facts.width < 0 || facts.height < 0 || facts.duration < 0 || facts.frameRate < 0)
        std::abort();
    if (facts.hasDatecode() && !facts.dvInfoValid)
        std::abort();
    if (facts.dvInfoValid && facts.standard == TVideoStandard::Unknown)
        std::abort();
    (void)VideoFileTexts(facts, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    (void)UnusableVideoFileReason(path, facts);

    // The DV format of every DV stream comes from one of its first frames.
    const TMemorySource source(data, qint64(size));
    TAviSampleIndex index;
    if (index.build(source)) {
        for (const TAviIndexedStream &stream : index.streams())
            if (const std::optional<TDvStreamFormat> dv = ReadDvStreamFormat(source, stream))
                if (dv->frame >= stream.samples.size() || dv->frame >= size_t(kDvFormatFrames)
                    || dv->frameBytes.size() != qsizetype(stream.samples[dv->frame].size))
                    std::abort();
        (void)AviStreamTypes(index, source);
    }
    return 0;
}
