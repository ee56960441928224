/*
 * Runs a private pulseaudio with a null sink and a unix socket inside a temporary folder, and
 * drives it with pactl and parec. Start creates the folder and launches the server with its home,
 * config, state and runtime paths inside it. It polls pactl info until the server answers, then
 * sets PULSE_SERVER and PULSE_COOKIE in this process and raises the volumes. Run and Record give
 * each client program these two variables through clientEnvironment, so later volume, stream and
 * recording calls reach this server. Stop ends the process; the folder is removed with the object.
 * A global pointer hands one server to all the tests of a program.
 */
#include "support/soundserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstring>

#include <sys/prctl.h>

TSoundServer::TSoundServer() = default;

TSoundServer::~TSoundServer()
{
    // Members go in reverse order after this, so the server process is gone before QTemporaryDir
    // removes its folder.
    Stop();
}

bool TSoundServer::Installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

QProcessEnvironment TSoundServer::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Until Start has made the folder, clients get this process's environment unchanged.
    if (m_dir) {
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
        env.insert(QStringLiteral("PULSE_COOKIE"), m_dir->filePath(QStringLiteral("cookie")));
    }
    return env;
}

bool TSoundServer::Start()
{
    if (!Installed())
        return m_error = QStringLiteral("pulseaudio is not installed (package pulseaudio)"), false;
    // QTemporaryDir replaces XXXXXX with a unique part and removes the folder, with its contents,
    // when it is destroyed.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarvex-sound-XXXXXX"));
    if (!m_dir->isValid())
        return m_error = QStringLiteral("no temporary folder for the sound server"), false;
    for (const char *sub : {"home", "config", "state", "runtime"})
        QDir(m_dir->path()).mkpath(QString::fromLatin1(sub));
    // The runtime folder is limited to its owner alone.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_socket = m_dir->filePath(QStringLiteral("runtime/native"));

    // The server's own files (cookie, state, runtime) stay in the folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir->filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir->filePath(QStringLiteral("state")));
    // Any PULSE_SERVER or session bus address inherited from the caller is dropped, so the
    // server's environment names neither.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(env);
    // The server goes with this process, however it ends.
    m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server->setStandardOutputFile(m_dir->filePath(QStringLiteral("server.log")));
    // Both output streams end up in server.log: standard output truncates it first, and standard
    // error appends to it.
    m_server->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")), QIODevice::Append);
    // -n skips the default configuration script. The null sink takes Rate, Channels and 16-bit
    // samples, and the native protocol accepts anonymous clients on m_socket.
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                     QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"),
                     QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2 channels=%3 format=s16le")
                         .arg(sinkName())
                         .arg(Rate)
                         .arg(Channels),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
    if (!m_server->waitForStarted(5000))
        return m_error = QStringLiteral("pulseaudio could not be started: ") + m_server->errorString(), Stop(), false;

    // Ready once a client gets its answer; a server that dies or stays mute fails the start.
    QElapsedTimer timer;
    timer.start();
    bool answered = false;
    QString clientError;
    // The loop polls for at most 8 seconds while the server runs. It tries pactl info only once
    // the socket file exists, each try bounded by 2 seconds to start and 2 to finish.
    while (!answered && running() && timer.elapsed() < 8000) {
        if (QFile::exists(m_socket)) {
            answered = !Run(QStringLiteral("pactl"), {QStringLiteral("info")}, 2000).isEmpty();
            // Run sets m_error when it fails; the last such message is kept to tell why the server
            // stayed mute.
            clientError = m_error;
        }
        if (!answered)
            m_server->waitForFinished(50); // also notices a server that ended
    }
    if (!answered) {
        QFile log(m_dir->filePath(QStringLiteral("server.log")));
        // Only the last 2000 bytes of the log go into the message.
        const QString said = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString();
        m_error = QStringLiteral("pulseaudio did not answer on %1 (%2): %3").arg(m_socket, clientError, said);
        Stop();
        return false;
    }
    m_error.clear();
    // These are set only after the server answered, for clients in this process that read the
    // environment themselves rather than through Run.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toLocal8Bit());
    qputenv("PULSE_COOKIE", m_dir->filePath(QStringLiteral("cookie")).toLocal8Bit());
    // A start whose volumes cannot be set counts as failed, with error() set by Run.
    return SetAllVolumesFull();
}

bool TSoundServer::running() const
{
    return m_server && m_server->state() == QProcess::Running;
}

void TSoundServer::Stop()
{
    if (!m_server)
        return;
    // terminate asks the server to end first; after 3 seconds kill forces it, with a further 3
    // seconds to reap it.
    if (m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        if (!m_server->waitForFinished(3000)) {
            m_server->kill();
            m_server->waitForFinished(3000);
        }
    }
    // m_dir and m_socket stay, so the folder and server.log outlive the process until the object
    // goes or Start replaces them.
    m_server.reset();
}

QByteArray TSoundServer::Run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(clientEnvironment());
    p.start(program, arguments);
    // Starting and finishing are each bounded by timeoutMs, so one call may take up to twice that.
    if (!p.waitForStarted(timeoutMs)) {
        m_error = program + QStringLiteral(" could not be started: ") + p.errorString();
        return {};
    }
    if (!p.waitForFinished(timeoutMs)) {
        // A program past its time is killed and reaped before the error is stored.
        p.kill();
        p.waitForFinished(1000);
        m_error = program + QStringLiteral(" did not finish");
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QByteArray out = p.readAllStandardOutput();
    // Success with no output still returns a newline, so an empty result always means failure.
    return out.isEmpty() ? QByteArray("\n") : out;
}

bool TSoundServer::SetAllVolumesFull()
{
    const QString full = QStringLiteral("100%");
    // The three calls run in order, and the first failure skips the rest.
    if (Run(QStringLiteral("pactl"), {QStringLiteral("set-sink-volume"), sinkName(), full}).isEmpty()
        || Run(QStringLiteral("pactl"), {QStringLiteral("set-sink-mute"), sinkName(), QStringLiteral("0")}).isEmpty()
        || Run(QStringLiteral("pactl"), {QStringLiteral("set-source-volume"), sinkName() + QStringLiteral(".monitor"), full}).isEmpty())
        return false;
    // Lists the sink input indexes: the first tab-separated field of each non-empty line of
    // pactl's short listing.
    const auto inputs = [this] {
        QList<QByteArray> indexes;
        const QByteArray listed = Run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        for (const QByteArray &line : listed.split('\n'))
            if (const QByteArray index = line.split('\t').value(0).trimmed(); !index.isEmpty())
                indexes << index;
        return indexes;
    };
    for (const QByteArray &index : inputs())
        // A stream that ended meanwhile needs no volume.
        if (Run(QStringLiteral("pactl"), {QStringLiteral("set-sink-input-volume"), QString::fromLatin1(index), full}).isEmpty()
            && inputs().contains(index))
            return false;
    return true;
}

int TSoundServer::streamCount()
{
    int n = 0;
    const QByteArray inputs = Run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    for (const QByteArray &line : inputs.split('\n'))
        n += line.trimmed().isEmpty() ? 0 : 1;
    return n;
}

std::vector<qint16> TSoundServer::Record(int ms, const std::function<void(qint64 frames)> &started)
{
    QProcess parec;
    parec.setProcessEnvironment(clientEnvironment());
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), sinkName() + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate),
                                          QStringLiteral("--channels=%1").arg(Channels), QStringLiteral("--latency-msec=20")});
    if (!parec.waitForStarted(5000)) {
        m_error = QStringLiteral("parec could not be started: ") + parec.errorString();
        return {};
    }
    // The program under test keeps running its event loop meanwhile.
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    // The frame count is rounded down before the bytes are counted: 1000 ms gives 48000 frames * 2
    // channels * 2 bytes = 192000 bytes.
    const qint64 wanted = qint64(ms) * Rate / 1000 * Channels * 2;
    // The loop stops once enough bytes have come in, at ms plus 5 seconds, or when parec ends.
    while (bytes.size() < wanted && timer.elapsed() < ms + 5000 && parec.state() == QProcess::Running) {
        // Each pass waits 10 ms in a nested event loop before reading whatever parec has written.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        const bool first = bytes.isEmpty();
        bytes += parec.readAllStandardOutput();
        // started fires once, on the first non-empty read, with the frames received so far: 1920
        // bytes give 480.
        if (first && !bytes.isEmpty() && started)
            started(bytes.size() / (Channels * 2));
    }
    parec.terminate();
    // This is the same terminate-then-kill sequence Stop uses for the server.
    if (!parec.waitForFinished(3000)) {
        parec.kill();
        parec.waitForFinished(1000);
    }
    // A short recording fails as a whole, with parec's error output in the message.
    if (bytes.size() < wanted) {
        m_error = QStringLiteral("parec recorded %1 of %2 bytes: %3")
                      .arg(bytes.size())
                      .arg(wanted)
                      .arg(QString::fromLocal8Bit(parec.readAllStandardError()));
        return {};
    }
    // Only the wanted bytes are kept; anything read beyond them is dropped.
    std::vector<qint16> samples(size_t(wanted / 2));
    std::memcpy(samples.data(), bytes.constData(), size_t(wanted));
    return samples;
}

namespace {
// The server is not owned here; it is null until SetTestSoundServer is called.
TSoundServer *g_testServer = nullptr;
}

TSoundServer *TestSoundServer()
{
    return g_testServer;
}

void SetTestSoundServer(TSoundServer *server)
{
    g_testServer = server;
}
