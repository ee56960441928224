#pragma once

// The pipeline command, which runs a media pipeline per file and follows its
// progress, and the rename command.

#include "commands/commands.h"
#include "pipelines/builders/pipelinespec.h"

// The output of one file's run: written under a hidden name beside it and
// given its name only when the run is complete; dropped otherwise (a failure
// of any kind, the run let go of).
class TStagedOutput
{
public:
    // No hidden name for an empty path.
    explicit TStagedOutput(const QString &path);
    ~TStagedOutput();
    TStagedOutput(const TStagedOutput &) = delete;
    TStagedOutput &operator=(const TStagedOutput &) = delete;

    // The hidden name to write to (empty for an empty path).
    const QString &path() const { return m_staged; }
    // Whether something was written under it.
    bool written() const;
    // The error with the hidden name put back to the output's.
    TError named(const TError &error) const;
    // Gives what was written the output's name, in place of any file there
    // (nothing when nothing was written); why it could not.
    TError commit();
    bool committed() const { return m_committed; }
    // Gives what was written another name (an output cut short); false when
    // nothing was written or it cannot be renamed.
    bool commitAs(const QString &path);

private:
    QString m_path;
    QString m_staged;
    bool m_committed = false;
};

class TGraphCmd : public Tcmd
{
public:
    using Tcmd::Tcmd;

    TBuildGraphEvent OnBuildGraph;
    // After each file's build and run (before the file list is updated when
    // the pipeline ran): releases what the build set up and says why the
    // output is incomplete (a writer that failed).
    TCheckOutputEvent OnCheckOutput;
    // The pipeline of the current file, as the build hook returned it.
    TPipeline *Filtergraph = nullptr;
    // Expected length of the run in 100 ns units; 0: ask the pipeline.
    // Both are cleared before each build; the build hook may set them.
    qint64 Duree = 0;
    // Media time at which the run starts (progress is measured from it).
    qint64 Debut = 0;

    void DoExecution(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe) override;

private:
    // Builds and runs the pipeline of one file and updates the list; why it failed.
    TError buildAndRun(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe);
    // Runs the pipeline from Debut for length to its end, an abort or the
    // first error an element reports, which it gives. m_cut tells an abort.
    TError runPipeline(TPipeline &pipeline, qint64 length, TCommandEngine *ce);
    // An output an abort cut short is named "NAME_partial.avi" (numbered
    // where that exists), so that its final name never holds a short file,
    // and reported to the engine; it becomes the destination the list shows.
    void setAsidePartialOutput(TStagedOutput &staged, TCommandEngine *ce);
    // Calls OnCheckOutput, once per file: after a whole or cut run before the
    // list update, else at the end of the file.
    TError checkOutput(const TError &failure);

    bool m_cut = false;
    bool m_checked = false;
};

class TRenameCmd : public Tcmd
{
public:
    explicit TRenameCmd(const QString &name = {}, const QString &caption = {}, const QString &category = {});

    TDestFileVerificationEvent OnFileVerification;

    void DoExecution(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe) override;
    bool DoFileVerification(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe) override;
    TModalResult DoFileConfirmation(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe) override;

private:
    void computeDestination(TAbstractListFichier *fichier, const QStringList &params, int passe);
};
