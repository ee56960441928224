#pragma once

// A private PulseAudio server for tests: a null sink ("a sound card that
// plays into nothing") whose monitor can be recorded. Everything of it lives
// in a temporary folder; the user's own sound session is never touched.
// Start() points this process's PulseAudio clients (Qt Multimedia among them)
// at the server through PULSE_SERVER and PULSE_COOKIE, so it must run before
// anything in the process opens a sound device.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TSoundServer
{
public:
    static constexpr int Rate = 48000;
    static constexpr int Channels = 2;

    TSoundServer();
    ~TSoundServer(); // stops the server

    // False when the pulseaudio program is not installed: nothing is started.
    static bool Installed();
    // Starts the server and waits (bounded) until it answers; false with
    // error() set when it does not.
    bool Start();
    bool running() const;
    QString error() const { return m_error; }
    QString sinkName() const { return QStringLiteral("tarvex_test"); }

    // Sets the sink, its monitor and every stream playing into it to 100 %.
    bool SetAllVolumesFull();
    // The number of streams now playing into the sink.
    int streamCount();

    // Records the sink's monitor for ms milliseconds: interleaved 16-bit
    // samples (Channels per frame, Rate frames a second). started (when
    // given) is called once the first sound has come in, with the number of
    // frames recorded by then.
    std::vector<qint16> Record(int ms, const std::function<void(qint64 frames)> &started = {});

    // Runs a pulseaudio client program (pactl, parec) against the server;
    // its standard output, empty with error() set when it failed.
    QByteArray Run(const QString &program, const QStringList &arguments, int timeoutMs = 5000);

private:
    QProcessEnvironment clientEnvironment() const;
    void Stop();

    std::unique_ptr<QTemporaryDir> m_dir; // made by Start()
    std::unique_ptr<QProcess> m_server;
    QString m_socket;
    QString m_error;
};

// The server a test program started for all of its tests (null when none),
// and how its main hands it over.
TSoundServer *TestSoundServer();
void SetTestSoundServer(TSoundServer *server);
