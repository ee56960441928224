#pragma once

// The scene file (".scn") beside a video: a binary list of scenes with their
// start and end frames, thumbnail offsets and texts, little-endian.

#include "avi/outputfile.h"
#include "scenes/scenes.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class TByteSource;

// One entry of a scene list: its display text and the scene it owns.
struct TSceneItem
{
    QString text;
    std::unique_ptr<TSceneClass> scene;
};

// The video's path with its extension replaced by ".scn".
QString SceneFilePath(const QString &videoPath);

// Writes one scene file from start to end, into a hidden file beside it
// (StagingPath) that close() gives the scene file's name: an existing scene
// file is replaced only by a complete one. The file written is complete and
// readable after every AddScene: each record is appended and the count
// rewritten.
class TwriteScene
{
public:
    // Creates the scene file's hidden stand-in with its header. On failure
    // ok() is false and every AddScene does nothing.
    explicit TwriteScene(const QString &videoPath);
    // Removes the stand-in of a file that was not closed.
    ~TwriteScene() = default;
    TwriteScene(const TwriteScene &) = delete;
    TwriteScene &operator=(const TwriteScene &) = delete;

    // Appends the scene's record (the first record always starts at frame 0)
    // and rewrites the count. False when the file could not be written or
    // already holds the most scenes its 16-bit count can announce.
    bool AddScene(const TSceneClass &scene);

    // Stops the writing without naming the file yet; false when it or an
    // earlier write failed.
    bool finish() { return m_out.finish(); }
    // Finishes the file and gives it the scene file's name; false when that
    // or an earlier write failed (nothing is then left of it).
    bool close() { return m_out.close(); }
    // Drops what was written: the scene file keeps what it held.
    void discard() { m_out.discard(); }

    bool ok() const { return m_out.ok(); }
    QString errorString() const { return m_out.errorString(); }
    QString fileName() const { return m_out.fileName(); }
    quint16 sceneCount() const { return m_count; }

    // Longest text a string field of the file holds; longer paths and texts
    // are cut to it.
    static constexpr int MaxFieldLength = 254;

private:
    TStagedFile m_out;
    QString m_videoPath;
    qint64 m_countOffset = 0;
    quint16 m_count = 0;
};

// Reads the scenes of a scene file and appends one item per scene (text
// ListText(), Number 1, 2, ...). True when every scene the file announces was
// read; on a short, damaged or missing file false, with the items read before
// the fault left in the list. A video, when given, is passed to the scenes
// created. Never throws.
bool ReadScnFile(const QString &path, std::vector<TSceneItem> &items, const TSceneVideo *video = nullptr);
bool ReadScnFile(const TByteSource &source, std::vector<TSceneItem> &items, const TSceneVideo *video = nullptr);
