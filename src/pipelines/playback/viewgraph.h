#pragma once

// Tviewdm: the playback pipeline of the window program. It opens the active
// file of the list, passes its DV frames through the playback instances of
// the scene-detect stage ("vScenedetect") and of the inlay stage
// ("superposer"), shows the pictures in the video view's window and plays
// the sound, paced by the pipeline's clock. It keeps a playback range, seeks
// by position, by frames or by time, and can stand on a position until the
// picture there has passed the inlay stage.
//
// Pipelines built:
//   DV type 1: file -> AVI splitter -> DV splitter -> vScenedetect -> DV
//              decoder -> superposer -> video renderer; the DV splitter's
//              sound outputs to audio renderers.
//   DV type 2: the DV splitter is left out; the AVI splitter's DV video
//              stream goes to vScenedetect, its sound stream is rendered.
//   Other AVI: each stream rendered (libavcodec decoders, converters), the
//              inlay stage spliced in before the video renderer.
// A file whose picture path does not reach the renderer is shown with frame
// rate 0 (frameRate()), and positions count 100 ns units; otherwise they
// count frames. The record itself is left as it is: commands may read it on
// their worker threads.
//
// Each sound stream goes through a queue of its own: the AVI splitter pushes
// all streams from one thread, and a paused pipeline parks a renderer's
// thread with the first sample it holds; without the queue a sound chunk
// that comes before the picture in the file would park the thread before the
// picture reached its renderer.
//
// Threads: every member runs on the thread that created the object (the
// user-interface thread). A call of an entry point from another thread is a
// programming error: it is reported (qCritical), counted (offThreadCalls)
// and does nothing; callers on worker threads hand the call to the
// user-interface thread first. The pipeline's streaming threads run the
// stages and renderers; the inlay stage sets the still-picture flag there.
// The pipeline's events reach this object queued. SeekAndShow waits by
// processing events, so other handlers (ticks, navigation, another
// SeekAndShow, AbortStill) may run inside its wait.

#include "avi/records/avifichier.h"
#include "pipelines/avisplitter.h"
#include "pipelines/colorconverterelement.h"
#include "pipelines/dvdecoderelement.h"
#include "pipelines/dvsplitter.h"
#include "pipelines/pipeline.h"
#include "pipelines/queueelement.h"
#include "pipelines/renderers/audiorenderer.h"
#include "pipelines/renderers/videorenderer.h"
#include "stages/dv_scenedetect.h"
#include "stages/dv_superposer.h"
#include "stages/incrusttemplates.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class Tviewdm : public QObject
{
    Q_OBJECT
public:
    // What the view shows after an open.
    enum class TShow { Video, PausedNoVideo, NoVideo };
    // kind: the view's message 1..9 for PausedNoVideo and NoVideo.
    struct TOpenOutcome
    {
        bool ok = false;
        TShow show = TShow::NoVideo;
        int kind = 0;
    };

    // How long SeekAndShow waits at most for its picture.
    static constexpr int StillWaitMs = 3000;

    explicit Tviewdm(QObject *parent = nullptr);
    ~Tviewdm() override; // stops and clears the pipeline

    // The renderer's window; pictures are dropped while there is none.
    void setVideoWindow(TVideoWindow *window);
    TVideoWindow *videoWindow() const;

    // Builds the pipeline for the record's file, plays it and pauses on the
    // first frame of the range. Null record: nothing shown, kind 0.
    TOpenOutcome OpenForViewing(TaviFichier *record);
    // Seeks to position (current time format, clamped to the range), pauses
    // and waits, processing events, until the picture there passed the
    // inlay stage and reached the renderer (at most StillWaitMs; not at all
    // without a picture path).
    void SeekAndShow(qint64 position);
    // Moves by n frames / by d 100 ns units, clamped to the range; no wait.
    void StepFrames(int n);
    void StepTime(qint64 d100ns);
    // Pauses unless paused; then playStateChanged(false).
    void EnsurePaused();
    // Unless playing: stop and pause, so the frame at the current position
    // passes the stages again (changed inlay or datecode settings show).
    void RefreshPicture();
    // Lets go of the file: no descriptor stays open; a later failed open shows kind 9.
    void ReleaseFile();
    // Stops and disconnects everything; no file.
    void Clear();
    // The play/pause action: checked plays, unchecked stops then pauses.
    void Play();
    void Pause();
    // Ends a SeekAndShow wait (the abort actions).
    void AbortStill();

    // Linear volume 0..10000 (clamped); the renderers get hundredths of a decibel.
    void SetVolume(int linear);
    int volume() const { return m_volume; }
    // round(ln(v + 1) * 1085.73) - 10000 for v clamped to 0..10000.
    static int VolumeToHundredthsOfDecibel(int linear);

    // End of the video: false pauses at the range start (the default), true loops.
    void setLoopAtEnd(bool loop) { m_loopAtEnd = loop; }
    bool loopAtEnd() const { return m_loopAtEnd; }
    // The shift added to the datecodes shown (days), which the stages' lines take at once.
    void setDisplayShift(TDateTime shift);
    TDateTime displayShift() const { return m_displayShift; }
    // What the inlay lines show (WhatIncrust, IncrustPerso1, IncrustPerso2,
    // FormatDatecode1, FormatDatecode2): the stages take it at once, their
    // line templates prepared for the open file (and again at each open).
    // The playback's own: nothing else writes the text settings its stages read.
    void setInlayText(const TInlayTextSettings &text);
    const TInlayTextSettings &inlayText() const { return m_inlayText; }
    // The text settings the stages compose their lines with now.
    TDatecodeTextSettings textSettings() const { return m_textSettings.snapshot(); }

    TPipeline::TState state() const { return m_graph.state(); }
    bool shown() const { return m_shown; }
    bool hasVideo() const { return m_video; }
    bool hasAudio() const { return m_audio; }
    bool released() const { return m_released; }
    // The last step a build reached; after a failed open, the message kind.
    int buildStep() const { return m_buildStep; }
    // Positions are frames (else 100 ns units).
    bool framesFormat() const { return m_graph.timeFormat() == TPipeline::TTimeFormat::Frame; }
    qint64 currentPosition() const;
    qint64 duration() const { return m_graph.duration(); }
    qint64 rangeStart() const { return m_rangeStart; }
    qint64 rangeEnd() const { return m_rangeEnd; }
    void setRange(qint64 start, qint64 end);
    // Of the open file (0: unknown, also when no picture is shown).
    double frameRate() const { return m_frameRate; }
    // The playback instances of the stages.
    Tdv_sceneDetect &sceneDetect() { return m_sceneDetect; }
    // What the playback scene-detect stage saw of the file shown: its
    // snapshot while the stage streams in the pipeline of that file, else an
    // empty one (no DV frame passed: a file that is not shown, or not DV).
    TSceneDetectSnapshot frameSnapshot() const;
    Tdv_Superposer &superposer() { return m_superposer; }
    // The open file, empty when none.
    QString path() const { return m_path; }
    // The record of the open file (null when none).
    TaviFichier *record() const { return m_record; }
    // The latest picture the renderer received, as the inlay stage composed it.
    QImage currentPicture() const { return m_renderer.currentPicture(); }
    // Names of the elements of the pipeline, in the order they were added (for inspection).
    QStringList elementNames() const;
    const TPipeline &pipeline() const { return m_graph; }
    // Calls of entry points made off the owner's thread (each one reported and ignored).
    int offThreadCalls() const { return m_offThreadCalls.load(); }

signals:
    // false: paused by EnsurePaused or at the end of the video; true: the loop restarts play.
    void playStateChanged(bool playing);
    // SeekAndShow's slider value 0..1000.
    void sliderMoved(int value);

private:
    // True on the owner's thread; else reports and counts the call of entry.
    bool onOwnerThread(const char *entry) const;
    bool openSplitter(const QString &path);
    bool BuildDVPlayback(const QString &path);
    bool BuildAviPlayback(const QString &path);
    void ResetPlayback();
    bool connectPictureToRenderer(TPin *picture);
    bool renderSound(TPin *output);
    void finishBuild();
    // Clamps a target to the range and to the last position that shows a picture.
    qint64 clampToRange(qint64 position) const;
    qint64 stopForRange() const;
    void graphComplete();
    // The stages' text settings from the inlay text, the open file and the display shift.
    void updateTextSettings();

    TPipeline m_graph;
    TFileSourceElement m_source;
    TAviSplitter m_aviSplitter;
    TDvSplitterElement m_dvSplitter;
    TDvVideoDecoderElement m_decoder;
    TColorConverterElement m_toRgb;   // decoder pictures to what the inlay stage takes
    TColorConverterElement m_color;   // the inlay stage's pictures to what the renderer takes
    TVideoRendererElement m_renderer;
    std::vector<std::unique_ptr<TQueueElement>> m_soundQueues;
    std::vector<std::unique_ptr<TAudioRendererElement>> m_audioRenderers;
    TDatecodeTextSettingsStore m_textSettings; // the stages' lines
    Tdv_sceneDetect m_sceneDetect{&m_textSettings};
    Tdv_Superposer m_superposer{&m_textSettings};

    TaviFichier *m_record = nullptr;
    QString m_path;
    double m_frameRate = 0;
    bool m_shown = false;
    bool m_video = false;
    bool m_audio = false;
    bool m_released = false;
    int m_buildStep = 0;
    qint64 m_rangeStart = 0;
    qint64 m_rangeEnd = 0;
    int m_volume = 10000;
    bool m_loopAtEnd = false;
    TDateTime m_displayShift = 0;
    TInlayTextSettings m_inlayText;
    // What the template codes of the open file give (the record may go
    // while the file stays the last one shown); none before the first open.
    std::optional<TTemplateValues> m_templateValues;
    int m_stillDepth = 0; // nested SeekAndShow waits
    mutable std::atomic<int> m_offThreadCalls{0};
};
