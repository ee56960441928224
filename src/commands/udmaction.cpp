/*
 * Builds the command catalogue: the constructor sets each command's flags, messages and hook
 * lambdas, then calls declareFileCommands, declareWindowCommands and declareConversionCommands.
 * The scene and subtitle commands build a probe pipeline through the shared TCdm and attach a
 * datecode sink whose callbacks feed a writer held in m_sceneWriter or m_srtWriter. After the run,
 * releaseProbe resets the pipeline, commits or closes that writer if the run was whole, and then
 * drops both writers. The fixed-duration scene command writes its file directly, reporting
 * progress through the engine. The delete commands ask for confirmation and then send the file, or
 * its .scn or .srt companion, to the trash.
 */
#include "commands/udmaction.h"

#include "avi/records/avifichier.h"
#include "commands/commandengine.h"
#include "dv/templates.h"
#include "pipelines/builders/convertirdvunit.h"
#include "scenes/contentproducer.h"
#include "scenes/derivedpath.h"
#include "scenes/sceneproducers.h"
#include "scenes/subtitlewriter.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Gives null both for a null pointer and for a list entry that is not a TaviFichier, so the
// callers' "video &&" tests cover both cases.
const TaviFichier *AsVideo(TAbstractListFichier *fichier)
{
    return dynamic_cast<const TaviFichier *>(fichier);
}

// "Do you really want to delete the file NAME ?" for a companion file.
QString DeleteQuestion(const QString &fileName)
{
    // The sentence and the trash note are separated by a CRLF pair.
    const QString question = QStringLiteral("Do you really want to delete the file ") + fileName + QStringLiteral(" ?")
                             + QStringLiteral("\r\n") + QStringLiteral("If yes, it will be sent to the trash.");
    // A file name long enough to push the text past 254 characters falls back to the generic
    // question without the name.
    if (question.size() > 254)
        return QStringLiteral("Do you really want to delete this file?\r\nIf yes, it will be sent to the trash.");
    return question;
}

// Sends to the trash the companion file that DerivedFilePath forms from the entry's path and the
// suffix. On failure the error names that companion path and the reason DeleteToRecycleBin gave; a
// default TError means it went.
TError DeleteCompanion(TAbstractListFichier *fichier, const QString &suffix)
{
    const QString path = DerivedFilePath(fichier->fullPath(), suffix);
    QString reason;
    if (!DeleteToRecycleBin(path, &reason))
        return TError(QStringLiteral("%1 could not be sent to the trash: %2").arg(path, reason));
    return {};
}

} // namespace

// A command with this condition is shown and enabled only for a video whose facts report valid DV
// info; any other entry hides it rather than greying it out.
void TdmAction::dvInfoFileCondition(TAbstractListFichier *fichier, bool &visible, bool &enabled)
{
    const TaviFichier *video = AsVideo(fichier);
    enabled = video && video->facts().dvInfoValid;
    visible = enabled;
}

// Same visibility rule as dvInfoFileCondition, keyed on the video having a datecode.
void TdmAction::hasDatecodeFileCondition(TAbstractListFichier *fichier, bool &visible, bool &enabled)
{
    const TaviFichier *video = AsVideo(fichier);
    enabled = video && video->facts().hasDatecode();
    visible = enabled;
}

// Each command gets its internal name, which find matches, and its menu caption; the four rename
// commands also get a third string, "Rename" for all of them.
TdmAction::TdmAction(TCdm &cdm)
    : ConvertirDV1(QStringLiteral("ConvertirDV1"), QStringLiteral("Convert in type 1")),
      ConvertirDV2(QStringLiteral("ConvertirDV2"), QStringLiteral("Convert in type 2")),
      RecompresserDV2(QStringLiteral("RecompresserDV2"), QStringLiteral("Recompress into DV type 2")),
      CorrigerType2(QStringLiteral("CorrigerType2"), QStringLiteral("Fix the DV type 2")),
      ConvertirNTSC(QStringLiteral("ConvertirNTSC"), QStringLiteral("Convert in NTSC")),
      ConvertirPal(QStringLiteral("ConvertirPal"), QStringLiteral("Convert in Pal")),
      Convertir16x9(QStringLiteral("Convertir16x9"), QStringLiteral("Convert to 16x9")),
      Convertir4x3(QStringLiteral("Convertir4x3"), QStringLiteral("Convert to 4x3")),
      Incruster(QStringLiteral("Incruster"), QStringLiteral("Inlay in the video")),
      DecalerHoraire(QStringLiteral("DecalerHoraire"), QStringLiteral("Fix a time difference")),
      IntroduireDatecode(QStringLiteral("IntroduireDatecode"), QStringLiteral("Overwrite a datecode")),
      ExtraireAudio(QStringLiteral("ExtraireAudio"), QStringLiteral("Extract audio")),
      CutScenes(QStringLiteral("CutScenes"), QStringLiteral("Split in scenes")),
      CreerScnByDate(QStringLiteral("CreerScnByDate"), QStringLiteral("Create a scn file by datecode")),
      CreerScnByContenu(QStringLiteral("CreerScnByContenu"), QStringLiteral("Create a scn file with content")),
      CreerSrt(QStringLiteral("CreerSrt"), QStringLiteral("Create a srt file with subtitles")),
      CreerScnByIntervalle(QStringLiteral("CreerScnByIntervalle"), QStringLiteral("Create a scn file with fixed durations")),
      SupprimerScn(QStringLiteral("SupprimerScn"), QStringLiteral("Delete the scn file")),
      SupprimerSrt(QStringLiteral("SupprimerSrt"), QStringLiteral("Delete the srt file")),
      DecalageHoraire(QStringLiteral("DecalageHoraire"), QStringLiteral("Fix a time difference in the display")),
      SupprimerFichier(QStringLiteral("SupprimerFichier"), QStringLiteral("Delete the files")),
      PurgerNom(QStringLiteral("PurgerNom"), QStringLiteral("Shorten the name"), QStringLiteral("Rename")),
      AjouterDatecode(QStringLiteral("AjouterDatecode"), QStringLiteral("Add datecode"), QStringLiteral("Rename")),
      AjouterTimecode(QStringLiteral("AjouterTimecode"), QStringLiteral("Add timecode"), QStringLiteral("Rename")),
      Renommer(QStringLiteral("Renommer"), QStringLiteral("Rename"), QStringLiteral("Rename")),
      DateFichier(QStringLiteral("DateFichier"), QStringLiteral("Modify the date of file")),
      ModifierCodec(QStringLiteral("ModifierCodec"), QStringLiteral("Fix the video codec")),
      FrequenceVideo(QStringLiteral("FrequenceVideo"), QStringLiteral("Fix the video framerate")),
      DossierParent(QStringLiteral("DossierParent"), QStringLiteral("Parent folder")),
      OpenFichierF3(QStringLiteral("OpenFichierF3"), QStringLiteral("Open with the F3 program...")),
      OpenFichierF4(QStringLiteral("OpenFichierF4"), QStringLiteral("Open with the F4 program...")),
      Snapvue(QStringLiteral("Snapvue"), QStringLiteral("Open with Snapvue")),
      DefaultPlayer(QStringLiteral("DefaultPlayer"), QStringLiteral("Play with the default media player")),
      RiffHeader(QStringLiteral("RiffHeader"), QStringLiteral("RIFF structure...")),
      m_cdm(cdm)
{
    // Create a scn file by datecode
    CreerScnByDate.Nombre = fnSelect;
    CreerScnByDate.UpdateDisplay = udFinal;
    CreerScnByDate.UpdateFile = ufReload;
    CreerScnByDate.StartMessage = QStringLiteral("Creating a scn file for %s by datecode");
    CreerScnByDate.ErrorMessage = QStringLiteral("Error while creating a scn file for %s");
    CreerScnByDate.SkipReason = QStringLiteral("not DV");
    CreerScnByDate.DoneText = QStringLiteral("given a scene file");
    CreerScnByDate.OnFileCondition = dvInfoFileCondition;
    // The scene file sits beside the source, named by DerivedFilePath with ".scn"; the parameter
    // list and the index are ignored.
    CreerScnByDate.OnDestination = [](TAbstractListFichier *f, const QStringList &, int) {
        return DerivedFilePath(f->fullPath(), QStringLiteral(".scn"));
    };
    // Building the graph also creates the scene writer and attaches the sink that feeds it.
    CreerScnByDate.OnBuildGraph = [this](TAbstractListFichier *f, const QString &, const QStringList &, int) {
        return buildSceneProbe(f);
    };
    // The command itself is passed so that releaseProbe can read its engine and Filtergraph when
    // judging whether the run was whole.
    CreerScnByDate.OnCheckOutput = [this](const TError &failure) { return releaseProbe(CreerScnByDate, failure); };

    // Create a srt file with subtitles
    CreerSrt.Nombre = fnSelect;
    CreerSrt.UpdateDisplay = udEach;
    CreerSrt.UpdateFile = ufReload;
    CreerSrt.StartMessage = QStringLiteral("Creating a srt file for %s");
    CreerSrt.ErrorMessage = QStringLiteral("An error occurred while creating a srt file for %s");
    CreerSrt.SkipReason = QStringLiteral("not DV");
    CreerSrt.DoneText = QStringLiteral("given subtitles");
    CreerSrt.OnFileCondition = dvInfoFileCondition;
    CreerSrt.OnDestination = [](TAbstractListFichier *f, const QStringList &, int) {
        return DerivedFilePath(f->fullPath(), QStringLiteral(".srt"));
    };
    // Builds the subtitle probe, which creates the srt writer and attaches a text sink to it.
    CreerSrt.OnBuildGraph = [this](TAbstractListFichier *f, const QString &, const QStringList &, int) {
        return buildSubtitleProbe(f);
    };
    // Shares releaseProbe with CreerScnByDate; only the writer that is present gets committed or
    // closed.
    CreerSrt.OnCheckOutput = [this](const TError &failure) { return releaseProbe(CreerSrt, failure); };

    // Create a scn file with fixed durations: the parameter is the interval in
    // seconds; without one, the setting Intervalle.
    CreerScnByIntervalle.Nombre = fnSelect;
    CreerScnByIntervalle.UpdateDisplay = udEach;
    CreerScnByIntervalle.UpdateFile = ufReload;
    CreerScnByIntervalle.StartMessage = QStringLiteral("Creating a scn file for %s with fixed durations");
    CreerScnByIntervalle.ErrorMessage = QStringLiteral("Error while creating a scn file for %s");
    CreerScnByIntervalle.DoneText = QStringLiteral("given a scene file");
    CreerScnByIntervalle.OnDestination = [](TAbstractListFichier *f, const QStringList &, int) {
        return DerivedFilePath(f->fullPath(), QStringLiteral(".scn"));
    };
    // The command may run only when its first parameter is blank or parses with IntervalParameter.
    // A blank parameter passes and later falls back to the intervalle setting; text that does not
    // parse blocks the whole command.
    CreerScnByIntervalle.OnCommandCondition = [](TCommandEngine *ce) {
        const QString given = ce->params().value(0);
        return given.trimmed().isEmpty() || IntervalParameter(given).has_value();
    };
    CreerScnByIntervalle.OnExecution = [this](TAbstractListFichier *f, const QString &, const QStringList &params, TCommandEngine *ce, int) {
        const QString given = params.value(0);
        // A blank parameter uses intervalle; otherwise IntervalSeconds converts the text that the
        // command condition already accepted.
        const int seconds = given.trimmed().isEmpty() ? intervalle : IntervalSeconds(given);
        const TaviFichier *video = AsVideo(f);
        // A non-video entry gives a frame rate and frame count of 0. A negative frameCount is
        // clamped to 0 before the unsigned cast, so -1 becomes 0 instead of wrapping to
        // 4294967295.
        const double fps = video ? video->facts().frameRate : 0;
        const quint32 frames = video ? quint32(qMax(0, video->facts().frameCount)) : 0;
        TIntervalProgress progress;
        // The writer's unsigned totals and positions are narrowed to int for the engine's progress
        // calls, and its abort polling reads the engine's flag.
        progress.begin = [ce](quint32 total) { ce->StartProgress(int(total)); };
        progress.position = [ce](quint32 position) { ce->SetProgress(int(position)); };
        progress.aborted = [ce] { return ce->Aborted(); };
        progress.end = [ce] { ce->EndProgress(); };
        const TIntervalResult result = WriteScenesByInterval(f->fullPath(), seconds, fps, frames, progress);
        // When WriteScenesByInterval wrote nothing, the error given is the missing frame rate.
        if (!result.written)
            return TError(QStringLiteral("the video has no frame rate to cut it by"));
        // An abort stops this file, and a successful result reports its file name to the engine.
        // In both cases the result's error text is what gets returned.
        if (result.aborted)
            ce->FileStopped();
        else if (result.ok())
            ce->OutputWritten(result.fileName);
        return TError(result.error);
    };

    // Delete the scn / srt file
    for (auto [cmd, suffix, has] : {std::tuple{&SupprimerScn, ".scn", &TVideoFileFacts::hasSceneFile},
                                    std::tuple{&SupprimerSrt, ".srt", &TVideoFileFacts::hasSubtitleFile}}) {
        // One loop sets up both delete commands. Each tuple holds the command, its suffix and a
        // pointer to the bool member of TVideoFileFacts that tells whether that companion exists.
        const QString ext = QString::fromLatin1(suffix);
        cmd->Nombre = fnSelect;
        cmd->UpdateDisplay = udEach;
        cmd->UpdateFile = ufReload;
        cmd->SkipReason = ext == QLatin1String(".scn") ? QStringLiteral("no scene file") : QStringLiteral("no subtitle file");
        cmd->DoneText = ext == QLatin1String(".scn") ? QStringLiteral("with the scene file sent to the trash")
                                                     : QStringLiteral("with the subtitle file sent to the trash");
        // The member pointer is captured by value, and ".*has" reads that flag on the video's
        // facts, so each command shows only where its own companion exists.
        cmd->OnFileCondition = [has](TAbstractListFichier *f, bool &visible, bool &enabled) {
            const TaviFichier *video = AsVideo(f);
            enabled = video && video->facts().*has;
            visible = enabled;
        };
        // standardFileVerification returns false for every file.
        cmd->OnFileVerification = standardFileVerification;
        // The question names only the companion's file name, without its folder, because
        // QFileInfo::fileName strips the directory.
        cmd->OnFileConFirmation = [ext](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) {
            return DeleteQuestion(QFileInfo(DerivedFilePath(f->fullPath(), ext)).fileName());
        };
        // ext is captured by value because the loop's local string is gone by the time the engine
        // calls the hook.
        cmd->OnExecution = [ext](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) { return DeleteCompanion(f, ext); };
    }
    // The start and error messages differ per command, so they are set after the shared loop.
    SupprimerScn.StartMessage = QStringLiteral("Deleting the scn file of %s");
    SupprimerScn.ErrorMessage = QStringLiteral("An error occurred while deleting the scn file of %s");
    SupprimerSrt.StartMessage = QStringLiteral("Deleting the srt file of %s");
    SupprimerSrt.ErrorMessage = QStringLiteral("An error occurred while deleting the srt file of %s");

    // Delete the files: to the trash, and out of the list.
    SupprimerFichier.Nombre = fnSelect;
    SupprimerFichier.UpdateDisplay = udFinal;
    SupprimerFichier.SkipReason = QStringLiteral("missing or read-only");
    SupprimerFichier.DoneText = QStringLiteral("sent to the trash");
    // A file the trash does not take is said, and the run goes on with the next one.
    SupprimerFichier.ErrorMessage = QStringLiteral("Could not delete %s");
    // The command is always visible but enabled only for an existing path whose owner-write
    // permission bit is set; a null entry is disabled.
    SupprimerFichier.OnFileCondition = [](TAbstractListFichier *f, bool &visible, bool &enabled) {
        visible = true;
        enabled = f && QFileInfo::exists(f->fullPath()) && (QFile::permissions(f->fullPath()) & QFileDevice::WriteOwner);
    };
    SupprimerFichier.OnFileVerification = standardFileVerification;
    SupprimerFichier.OnFileConFirmation = [](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) {
        return DeleteQuestion(f->fileName());
    };
    // RemoveFichier runs only after the trash took the file, so a failed deletion leaves the entry
    // in the list and returns the reason.
    SupprimerFichier.OnExecution = [](TAbstractListFichier *f, const QStringList &, TCommandEngine *ce, int) {
        QString reason;
        if (!DeleteToRecycleBin(f->fullPath(), &reason))
            return TError(QStringLiteral("could not send it to the trash: %1").arg(reason));
        ce->RemoveFichier();
        return TError();
    };

    declareFileCommands();
    declareWindowCommands();
    declareConversionCommands();
}

// Members are destroyed after this body runs. Resetting the pipeline here therefore drops any
// attached sink, whose callbacks belong to m_sceneWriter or m_srtWriter, before those writers are
// destroyed.
TdmAction::~TdmAction()
{
    // The sinks of a probe go with their writers.
    m_cdm.ResetPipeline();
}

std::vector<tAbstractCmd *> TdmAction::commands()
{
    // find walks this order and returns the first case-insensitive match.
    return {&ConvertirDV1,   &ConvertirDV2,    &RecompresserDV2,      &CorrigerType2,   &ConvertirNTSC,
            &ConvertirPal,   &Convertir16x9,   &Convertir4x3,         &Incruster,       &DecalerHoraire,
            &IntroduireDatecode, &ExtraireAudio, &CutScenes,          &CreerScnByDate,  &CreerScnByContenu,
            &CreerSrt,       &CreerScnByIntervalle, &DecalageHoraire, &SupprimerScn,    &SupprimerSrt,
            &SupprimerFichier, &PurgerNom,     &AjouterDatecode,      &AjouterTimecode, &Renommer,
            &DateFichier,    &ModifierCodec,   &FrequenceVideo,       &DossierParent,   &OpenFichierF3,
            &OpenFichierF4,  &Snapvue,         &DefaultPlayer,        &RiffHeader};
}

tAbstractCmd *TdmAction::find(const QString &name)
{
    for (tAbstractCmd *cmd : commands())
        if (cmd->name.compare(name, Qt::CaseInsensitive) == 0)
            return cmd;
    return nullptr;
}

TDatecodeTextSettings TdmAction::lineTextsFor(const TaviFichier *video) const
{
    // A null video passes through to DatecodeTextSettings unchanged.
    return DatecodeTextSettings(inlayText, video, decalageDisplay);
}

TBuildResult TdmAction::buildSceneProbe(TAbstractListFichier *fichier)
{
    // The probe's spec carries the file's line texts; the build result is handed back as it
    // stands.
    TPipelineSpec spec = TPipelineSpec::make(TPipelineKind::SceneProbe, fichier->fullPath());
    spec.text = lineTextsFor(AsVideo(fichier));
    const TBuildResult built = m_cdm.build(spec);
    // When the build fails, no writer is created and nothing is attached.
    if (!built)
        return built;
    // A new writer replaces any previous one. If it cannot start, its error string is returned in
    // place of the build result.
    m_sceneWriter = std::make_unique<TSceneByDatecode>(fichier->fullPath());
    if (!m_sceneWriter->ok())
        return TError(m_sceneWriter->errorString());
    // The sink fills only the scene and end slots; the subtitle probe fills the text and end slots
    // instead.
    m_cdm.attach(TDatecodeSink{m_sceneWriter->sceneCallback(), {}, m_sceneWriter->endCallback()});
    return built;
}

TBuildResult TdmAction::buildSubtitleProbe(TAbstractListFichier *fichier)
{
    const TaviFichier *video = AsVideo(fichier);
    TPipelineSpec spec = TPipelineSpec::make(TPipelineKind::SubtitleProbe, fichier->fullPath());
    spec.text = lineTextsFor(video);
    // The subtitle probe also carries the WhenIncrust mode and the DureeIncrustation seconds.
    spec.textMode = whenIncrust;
    spec.displaySeconds = dureeIncrustation;
    const TBuildResult built = m_cdm.build(spec);
    if (!built)
        return built;
    // The srt writer is given the video's frame rate, or 0.0 for a non-video entry.
    m_srtWriter = std::make_unique<TWriteSrt>(fichier->fullPath(), video ? video->facts().frameRate : 0.0);
    if (!m_srtWriter->ok())
        return TError(m_srtWriter->errorString());
    m_cdm.attach(TDatecodeSink{{}, m_srtWriter->textCallback(), m_srtWriter->endCallback()});
    return built;
}

TError TdmAction::releaseProbe(TGraphCmd &cmd, const TError &failure)
{
    TError problem;
    // A writer's own error is checked first, the scene writer before the srt writer.
    if (m_sceneWriter && !m_sceneWriter->ok())
        problem = TError(m_sceneWriter->errorString());
    else if (m_srtWriter && !m_srtWriter->ok())
        problem = TError(m_srtWriter->errorString());
    // The file gets its name only after a whole run; otherwise the one there stays.
    TCommandEngine *ce = cmd.engine();
    // A run counts as whole only with no failure, no writer error, a filtergraph on the command,
    // an engine, and no abort.
    const bool whole = !failure && !problem && cmd.Filtergraph && ce && !ce->Aborted();
    // The pipeline is reset before Commit or close, so no more callbacks reach a writer while it
    // finishes its file.
    m_cdm.ResetPipeline();
    QString written;
    // Only the scene writer is tried if both are present. A failed Commit or close turns into the
    // returned error.
    if (m_sceneWriter && whole) {
        if (m_sceneWriter->Commit())
            written = m_sceneWriter->fileName();
        else
            problem = TError(m_sceneWriter->errorString());
    } else if (m_srtWriter && whole) {
        if (m_srtWriter->close())
            written = m_srtWriter->fileName();
        else
            problem = TError(m_srtWriter->errorString());
    }
    // Both writers are dropped whatever the outcome, so the next probe starts with neither.
    m_sceneWriter.reset();
    m_srtWriter.reset();
    // A non-empty name means whole was true, and whole required ce to be non-null.
    if (!written.isEmpty())
        ce->OutputWritten(written);
    return problem;
}
