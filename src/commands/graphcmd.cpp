#include "commands/graphcmd.h"

#include "avi/outputfile.h"
#include "commands/commandengine.h"
#include "commands/renamecommands.h"
#include "framework/listfichier.h"
#include "pipelines/pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <mutex>

namespace {

constexpr int kPollMs = 200;

// Keeps the pipeline's end and its elements' errors signalled to the engine
// for the length of a run; the first error is kept.
class TPipelineRun
{
public:
    TPipelineRun(TPipeline &pipeline, TCommandEngine *ce) : m_pipeline(pipeline)
    {
        ce->ResetGraphEnd();
        m_complete = QObject::connect(&pipeline, &TPipeline::complete, &pipeline, [ce] { ce->SignalGraphEnd(); },
                                      Qt::DirectConnection);
        m_error = QObject::connect(
            &pipeline, &TPipeline::error, &pipeline,
            [this, ce](const TError &error) {
                {
                    std::lock_guard guard(m_lock);
                    if (!m_first)
                        m_first = error;
                }
                ce->SignalGraphEnd();
            },
            Qt::DirectConnection);
    }
    // Stops the pipeline however the run is left.
    ~TPipelineRun()
    {
        m_pipeline.stop();
        QObject::disconnect(m_complete);
        QObject::disconnect(m_error);
    }
    TPipelineRun(const TPipelineRun &) = delete;
    TPipelineRun &operator=(const TPipelineRun &) = delete;

    TError firstError() const
    {
        std::lock_guard guard(m_lock);
        return m_first;
    }

private:
    TPipeline &m_pipeline;
    QMetaObject::Connection m_complete;
    QMetaObject::Connection m_error;
    mutable std::mutex m_lock;
    TError m_first;
};

bool SamePath(const QString &a, const QString &b)
{
    const QFileInfo x(a), y(b);
    return x.absoluteFilePath() == y.absoluteFilePath() || (x.exists() && x.canonicalFilePath() == y.canonicalFilePath());
}

} // namespace

TStagedOutput::TStagedOutput(const QString &path) : m_path(path)
{
    if (!path.isEmpty())
        m_staged = StagingPath(path);
}

TStagedOutput::~TStagedOutput()
{
    DiscardStaged(m_staged);
}

bool TStagedOutput::written() const
{
    return !m_staged.isEmpty() && QFileInfo::exists(m_staged);
}

TError TStagedOutput::named(const TError &error) const
{
    if (!error || m_staged.isEmpty())
        return error;
    // The elements name the file they write; the user knows it by its final name.
    QString text = error.text();
    text.replace(m_staged, QDir::toNativeSeparators(m_path));
    text.replace(QDir::toNativeSeparators(m_staged), QDir::toNativeSeparators(m_path));
    return TError(text);
}

TError TStagedOutput::commit()
{
    if (!written())
        return {};
    QString error;
    if (!CommitStaged(m_staged, m_path, error))
        return TError(QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_path), error));
    m_staged.clear();
    m_committed = true;
    return {};
}

bool TStagedOutput::commitAs(const QString &path)
{
    QString error;
    if (!written() || !CommitStaged(m_staged, path, error))
        return false;
    m_staged.clear();
    return true;
}

TError TGraphCmd::runPipeline(TPipeline &pipeline, qint64 length, TCommandEngine *ce)
{
    pipeline.setUseClock(false);
    TPipelineRun run(pipeline, ce);
    ce->StartProgress(int(length / 1024));
    pipeline.run();
    bool ended = false;
    while (!ce->Aborted() && !run.firstError()) {
        ce->SetProgress(int((pipeline.currentPosition() - Debut) / 1024));
        if (ce->WaitGraphEnd(kPollMs)) {
            ended = true;
            break;
        }
    }
    m_cut = !ended && ce->Aborted();
    if (m_cut)
        ce->FileStopped();
    ce->EndProgress();
    // The elements finish their files as the pipeline stops: their errors count.
    pipeline.stop();
    return run.firstError();
}

TError TGraphCmd::buildAndRun(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    Duree = 0;
    Debut = 0;
    Filtergraph = nullptr;
    const QString output = destination();
    if (fichier && !output.isEmpty() && SamePath(output, fichier->fullPath()))
        return TError(QStringLiteral("the destination %1 is the source file").arg(QDir::toNativeSeparators(output)));
    if (!output.isEmpty())
        if (const QString problem = OutputNameProblem(output); !problem.isEmpty())
            return TError(QStringLiteral("cannot create %1: %2").arg(QDir::toNativeSeparators(output), problem));
    // The pipeline writes under a hidden name, which becomes the output's
    // once the run is complete (a hook that writes elsewhere leaves it unused).
    TStagedOutput staged(output);
    const TBuildResult built = OnBuildGraph(fichier, staged.path().isEmpty() ? output : staged.path(), params, passe);
    Filtergraph = built.pipeline();
    if (!Filtergraph) {
        if (built.error())
            return built.error(); // nothing was written
        if (UpdateFile == ufAdd)
            return {}; // nothing was built, so nothing was written
        return applyUpdate(ce, true);
    }
    Filtergraph->setTimeFormat(TPipeline::TTimeFormat::MediaTime);
    const qint64 length = Duree != 0 ? Duree : Filtergraph->duration();
    if (length <= 0)
        return {}; // no length: nothing ran, the list stays as it is
    m_cut = false;
    const TError failed = staged.named(runPipeline(*Filtergraph, length, ce));
    if (failed)
        return failed; // what was written goes with the hidden name
    if (m_cut) {
        setAsidePartialOutput(staged, ce);
    } else if (TError notNamed = staged.commit()) {
        return notNamed;
    } else if (staged.committed()) {
        ce->OutputWritten(output);
    }
    // What the build set up is let go of (a writer of its own names its file
    // there) before the list shows the file again.
    const TError incomplete = checkOutput({});
    // A partly written output is listed all the same, under its partial name;
    // it never replaces its source.
    TError updated;
    if (m_cut && UpdateFile == ufReplace)
        ce->AddFichier(destination());
    else
        updated = applyUpdate(ce, true);
    return built.error() ? built.error() : incomplete ? incomplete : updated;
}

TError TGraphCmd::checkOutput(const TError &failure)
{
    m_checked = true;
    return OnCheckOutput ? OnCheckOutput(failure) : TError();
}

void TGraphCmd::setAsidePartialOutput(TStagedOutput &staged, TCommandEngine *ce)
{
    const QString output = destination();
    if (output.isEmpty() || !staged.written())
        return;
    const QFileInfo info(output);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString partial =
        FreeNumberedPath(info.dir().filePath(info.completeBaseName() + QStringLiteral("_partial") + suffix));
    if (staged.commitAs(partial)) {
        setDestination(partial);
        ce->PartialOutput(partial);
    }
}

void TGraphCmd::DoExecution(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    if (!OnBuildGraph)
        return;
    const QString fullPath = fichier ? fichier->fullPath() : QString();
    runGuarded(fullPath, ce, passe, [&] {
        showStartMessage(fichier, ce, passe);
        TError failure;
        m_checked = false;
        try {
            failure = buildAndRun(fichier, params, ce, passe);
        } catch (const std::exception &e) {
            // Kept, so that what the build set up is let go of all the same.
            failure = TError(QString::fromUtf8(e.what()));
        }
        const TError incomplete = m_checked ? TError() : checkOutput(failure);
        return failure ? failure : incomplete;
    });
}

// --- TRenameCmd ---

TRenameCmd::TRenameCmd(const QString &name, const QString &caption, const QString &category)
    : Tcmd(name, caption, category)
{
    UpdateDisplay = udNone;
    UpdateFile = ufRename;
}

void TRenameCmd::computeDestination(TAbstractListFichier *fichier, const QStringList &params, int passe)
{
    if (OnDestination)
        setDestination(OnDestination(fichier, params, passe));
}

bool TRenameCmd::DoFileVerification(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    // The verification judges this file's destination, not the previous file's.
    setDestination({});
    computeDestination(fichier, params, passe);
    return !OnFileVerification || OnFileVerification(destination(), fichier, params, ce, passe);
}

TModalResult TRenameCmd::DoFileConfirmation(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    computeDestination(fichier, params, passe);
    QString question = QStringLiteral("Do you want to rename ") + (fichier ? fichier->fileName() : QString())
                       + QStringLiteral(" to ") + destination() + QStringLiteral(" ?");
    if (ce->queueCount() >= 2)
        question += QStringLiteral("\r\nIf you type \"All\", no more confirmation will be asked for.");
    return ce->Confirm(question);
}

void TRenameCmd::DoExecution(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    const QString fullPath = fichier ? fichier->fullPath() : QString();
    runGuarded(fullPath, ce, passe, [&] {
        showStartMessage(fichier, ce, passe);
        computeDestination(fichier, params, passe);
        if (Tcmd::OnExecution)
            if (TError error = Tcmd::OnExecution(fichier, destination(), params, ce, passe))
                return error;
        return destination().isEmpty() ? TError() : ce->RenameFichier(destination());
    });
}
