// The commands of the catalogue that run a conversion pipeline per file:
// type 1 / type 2, repair, recompression, change of standard and aspect,
// inlay, time difference, datecode overwrite, sound extraction, cutting by
// the scene file and the scene file by content; and the time difference
// given to a file's display.

#include "commands/udmaction.h"

#include "avi/records/avifichier.h"
#include "commands/commandengine.h"
#include "commands/commandparams.h"
#include "pipelines/builders/convertirdvunit.h"
#include "scenes/contentproducer.h"
#include "scenes/derivedpath.h"
#include "scenes/scenefile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <optional>
#include <utility>

namespace {

// Null for a record that is not a TaviFichier, and for a null record.
const TaviFichier *Video(TAbstractListFichier *fichier)
{
    return dynamic_cast<const TaviFichier *>(fichier);
}

// Sets the properties every conversion shares; by default the output is added to the list and the
// display is updated at the end. DoneText is always reset to "converted", so a command with its
// own text sets it after this call, as ExtraireAudio does.
void Declare(TGraphCmd &cmd, const char *start, const char *error, TUpdateDisplay display = udFinal,
             TUpdateFile update = ufAdd)
{
    cmd.Nombre = fnSelect;
    cmd.UpdateDisplay = display;
    cmd.UpdateFile = update;
    cmd.StartMessage = QString::fromLatin1(start);
    cmd.ErrorMessage = QString::fromLatin1(error);
    cmd.DoneText = QStringLiteral("converted");
}

// Type 2 only when the record says so; a null record or any other type gives Type1.
TDvLayout LayoutOf(const TaviFichier *v)
{
    return v && v->facts().dvType == TDvType::Type2 ? TDvLayout::Type2 : TDvLayout::Type1;
}

// The file's own sound rate, as its record gives it (0: unknown).
int OwnAudioRate(TAbstractListFichier *fichier)
{
    // A negative rate in the record also becomes 0.
    const TaviFichier *v = Video(fichier);
    return v ? qMax(0, v->facts().sampleRate) : 0;
}

// Sets a file's condition from a test of its record (false without one).
template <typename Test>
TFileConditionEvent Condition(Test test)
{
    // Every file stays visible; only enabled depends on the test, and it is false for a record
    // that is not video.
    return [test](TAbstractListFichier *f, bool &visible, bool &enabled) {
        const TaviFichier *v = Video(f);
        enabled = v && test(v->facts());
        visible = true;
    };
}

// The datecodes of a file's first and last frames, as its record gives them
// (the last one estimated from the duration); nothing without a datecode.
std::optional<std::pair<TDateTime, TDateTime>> DatecodeSpan(const TaviFichier *v)
{
    if (!v || !v->facts().hasDatecode())
        return std::nullopt;
    const TDateTime first = *v->facts().firstDatecode;
    // The duration is in 100 ns units and TDateTime counts days: 36,000,000,000 units is 3600 s,
    // which adds 1/24 of a day, about 0.0417. A negative duration adds nothing.
    return std::make_pair(first, first + double(qMax<qint64>(0, v->facts().duration)) / 1e7 / 86400.0);
}

// Why shifting a file's datecodes by days would leave the years DV frames
// can hold; no error when they stay within them.
TError DatecodesOutsideDvYears(const TaviFichier *v, double days)
{
    const auto span = DatecodeSpan(v);
    // No datecode, or a zero shift, is never refused.
    if (!span || days == 0)
        return {};
    // The first frame is checked before the last, so only the first problem is reported.
    if (!InDvYears(span->first + days))
        return TError(QStringLiteral("the first datecode would be %1").arg(OutsideDvYearsText(span->first + days)));
    if (!InDvYears(span->second + days))
        return TError(QStringLiteral("the last datecode would be %1").arg(OutsideDvYearsText(span->second + days)));
    return {};
}

// Why a running datecode from start over the whole file would leave the
// years DV frames can hold.
TError RunningDatecodeOutsideDvYears(const TaviFichier *v, TDateTime start)
{
    if (!InDvYears(start))
        return TError(QStringLiteral("the first datecode would be %1").arg(OutsideDvYearsText(start)));
    // Without a record, the last datecode is taken to be the start.
    const TDateTime last = start + double(v ? qMax<qint64>(0, v->facts().duration) : 0) / 1e7 / 86400.0;
    if (!InDvYears(last))
        return TError(QStringLiteral("the last datecode would be %1").arg(OutsideDvYearsText(last)));
    return {};
}

} // namespace

// The folder from the settings, otherwise the catalogue's default for DossierSave.
QString TdmAction::outputFolder() const
{
    if (!conversionSettings.dossierSave.isEmpty())
        return conversionSettings.dossierSave;
    return settings::DefaultString(u"DossierSave");
}

bool TdmAction::outputFolderCondition(TCommandEngine *ce) const
{
    const QString &folder = conversionSettings.dossierSave;
    // An empty folder is not checked here; outputFolder then falls back to the default.
    if (conversionSettings.sameFolder || folder.isEmpty() || QFileInfo(folder).isDir())
        return true;
    // Said once, before any file: every file of the run would fail on it.
    ce->ErrorCommand(QStringLiteral("The output folder %1 does not exist").arg(QDir::toNativeSeparators(folder)), etError);
    return false;
}

QString TdmAction::folderRule(TAbstractListFichier *fichier, const QString &suffix) const
{
    // fichier must be non-null.
    return FolderRuleDestination(fichier->fullPath(), suffix, conversionSettings.sameFolder, outputFolder());
}

TPipelineSpec TdmAction::specFor(TPipelineKind kind, TAbstractListFichier *fichier, const QString &dest) const
{
    // The spec's layout follows the file's own DV type.
    TPipelineSpec spec = TPipelineSpec::make(kind, fichier->fullPath(), dest);
    spec.layout = LayoutOf(Video(fichier));
    return spec;
}

void TdmAction::declareConversion(TGraphCmd &cmd)
{
    // This replaces any command condition set before; IntroduireDatecode sets its own afterwards
    // so that it is kept.
    cmd.OnCommandCondition = [this](TCommandEngine *ce) { return outputFolderCondition(ce); };
    // cmd is a member of TdmAction, so the reference stays valid for as long as the hooks do.
    cmd.OnCheckOutput = [this, &cmd](const TError &failure) -> TError {
        TCommandEngine *ce = cmd.engine();
        // After an abort with a graph, the partial output is named in a message. For Incruster,
        // the frames left without an inlay are counted: 1 gives "1 frame could not be inlaid and
        // is copied as it came", and 3 gives "3 frames … are copied as they came".
        if (!failure && cmd.Filtergraph && ce && ce->Aborted() && !cmd.destination().isEmpty())
            ce->MessageCommand(QStringLiteral("%1 holds only what was written before the abort")
                                   .arg(QDir::toNativeSeparators(cmd.destination())));
        // The frames the inlay could not be drawn into are in the output as they came.
        if (&cmd == &Incruster && !failure && cmd.Filtergraph && ce)
            if (const int left = m_cdm.framesLeftWithoutInlay(); left > 0)
                ce->MessageCommand(QStringLiteral("%1: %2 frame%3 could not be inlaid and %4 copied as %5 came")
                                       .arg(QDir::toNativeSeparators(cmd.destination()))
                                       .arg(left)
                                       .arg(left == 1 ? QString() : QStringLiteral("s"),
                                            left == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                            left == 1 ? QStringLiteral("it") : QStringLiteral("they")));
        // The hook adds messages only and never turns a success into a failure.
        return {};
    };
}

void TdmAction::declareConversionCommands()
{
    // Convert in type 1
    Declare(ConvertirDV1, "Converting %s into type 1", "An error occurred while converting %s in type 1");
    ConvertirDV1.SkipReason = QStringLiteral("not a DV type 2 file with frames");
    // Enabled only for valid DV of type 2 with a positive duration; every file stays visible
    // through Condition.
    ConvertirDV1.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.dvInfoValid && v.dvType == TDvType::Type2 && v.duration > 0; });
    // The file's folder or the output folder, chosen by SameFolder, with the suffix applied by
    // FolderRuleDestination.
    ConvertirDV1.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, QStringLiteral("_type1.avi")); };
    ConvertirDV1.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
        return m_cdm.build(specFor(TPipelineKind::ToType1, f, dest));
    };

    // Convert in type 2
    Declare(ConvertirDV2, "Converting %s in type 2", "An error occurred while converting %s in type 2");
    ConvertirDV2.SkipReason = QStringLiteral("not a DV type 1 file with frames");
    ConvertirDV2.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.dvInfoValid && v.dvType == TDvType::Type1 && v.duration > 0; });
    ConvertirDV2.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, QStringLiteral("_type2.avi")); };
    ConvertirDV2.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
        return m_cdm.build(specFor(TPipelineKind::ToType2, f, dest));
    };

    // Recompress into DV type 2
    Declare(RecompresserDV2, "Compressing %s in DV type 2", "An error occurred while compressing %s in DV type 2");
    RecompresserDV2.SkipReason = QStringLiteral("already DV, or no frames");
    // Unlike Condition, any file with video is shown, but only a non-DV one with frames is
    // enabled.
    RecompresserDV2.OnFileCondition = [](TAbstractListFichier *f, bool &visible, bool &enabled) {
        const TaviFichier *v = Video(f);
        enabled = v && !v->facts().dvInfoValid && v->facts().duration > 0;
        visible = v && v->facts().hasVideo;
    };
    RecompresserDV2.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, QStringLiteral("_dvtype2.avi")); };
    RecompresserDV2.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
        const TRecompressSettings &r = recompressSettings;
        TPipelineSpec spec = specFor(TPipelineKind::Recompress, f, dest);
        // Standard 1 is NTSC and any other value is PAL; ratio 1 marks the output 16x9.
        spec.standard = r.standard == 1 ? TDvStandard::Ntsc : TDvStandard::Pal;
        spec.audioRate = r.audioRate();
        spec.header.restoreHeads = false;
        spec.header.aspect16x9 = r.ratio == 1;
        return m_cdm.build(spec);
    };

    // Fix the DV type 2
    Declare(CorrigerType2, "Fixing %s as video of type 2", "An error occurred while fixing %s as video of type 2");
    CorrigerType2.SkipReason = QStringLiteral("not a type 2 file of interleaved DV");
    CorrigerType2.OnFileCondition = [](TAbstractListFichier *f, bool &visible, bool &enabled) {
        const TaviFichier *v = Video(f);
        enabled = v && v->facts().dvInfoValid && v->facts().isInterleavedType2();
        // A file the command cannot take is hidden, not just disabled.
        visible = enabled;
    };
    CorrigerType2.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, QStringLiteral("_fixed.avi")); };
    CorrigerType2.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
        return m_cdm.build(specFor(TPipelineKind::FixType2, f, dest));
    };

    // Convert in NTSC / in Pal. Both put back each frame's own datecode and
    // packs after the re-encoding, and shift them by the confirmed time difference.
    for (auto [cmd, toNtsc] : {std::pair{&ConvertirNTSC, true}, std::pair{&ConvertirPal, false}}) {
        // The source standard is the opposite of the target: the NTSC command takes PAL files.
        const TVideoStandard from = toNtsc ? TVideoStandard::Pal : TVideoStandard::Ntsc;
        cmd->SkipReason = toNtsc ? QStringLiteral("not a DV PAL file") : QStringLiteral("not a DV NTSC file");
        cmd->OnFileCondition = [from](TAbstractListFichier *f, bool &visible, bool &enabled) {
            const TaviFichier *v = Video(f);
            const TVideoFileFacts *facts = v ? &v->facts() : nullptr;
            enabled = facts && facts->dvInfoValid && facts->standard == from
                      && (facts->dvType == TDvType::Type2 || facts->isCodec(fcc::dvsd));
            visible = enabled;
        };
        // The suffix is copied into the lambda, so it outlives the loop.
        const QString suffix = toNtsc ? QStringLiteral("_ntsc.avi") : QStringLiteral("_pal.avi");
        cmd->OnDestination = [this, suffix](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, suffix); };
        cmd->OnBuildGraph = [this, toNtsc](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
            TPipelineSpec spec = specFor(TPipelineKind::Reencode, f, dest);
            spec.audioRate = OwnAudioRate(f);
            spec.standard = toNtsc ? TDvStandard::Ntsc : TDvStandard::Pal;
            spec.deinterlace = true;
            spec.header.restoreHeads = true;
            // The confirmed difference is read when each file's graph is built, not when the
            // command is declared.
            spec.header.timeShift = conversionSettings.confirmedTimeDifference;
            return m_cdm.build(spec);
        };
    }
    Declare(ConvertirNTSC, "Converting %s in NTSC", "An error occurred while converting %s in NTSC");
    Declare(ConvertirPal, "Converting %s in Pal", "An error occurred while converting %s in Pal");

    // Convert to 16x9 / to 4x3: the display flag of every frame, no re-encoding.
    for (auto [cmd, wide] : {std::pair{&Convertir16x9, true}, std::pair{&Convertir4x3, false}}) {
        cmd->SkipReason = wide ? QStringLiteral("not DV, or already 16x9") : QStringLiteral("not DV, or already 4x3");
        // Enabled when the file's aspect differs from the target: a 4x3 DV file for Convertir16x9.
        cmd->OnFileCondition = Condition([wide](const TVideoFileFacts &v) { return v.dvInfoValid && v.is16x9() != wide; });
        const QString suffix = wide ? QStringLiteral("_16x9.avi") : QStringLiteral("_4x3.avi");
        cmd->OnDestination = [this, suffix](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, suffix); };
        cmd->OnBuildGraph = [this, wide](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
            TPipelineSpec spec = specFor(TPipelineKind::HeaderPass, f, dest);
            spec.audioRate = OwnAudioRate(f);
            spec.header.restoreHeads = false;
            spec.header.aspect16x9 = wide;
            return m_cdm.build(spec);
        };
    }
    Declare(Convertir16x9, "Converting %s to 16x9", "An error occurred while converting %s to 16x9");
    Declare(Convertir4x3, "Converting %s to 4x3", "Error while converting %s to 4x3");

    // Inlay in the video
    Declare(Incruster, "Inlaying in %s", "An error occurred while inlaying in %s");
    Incruster.SkipReason = QStringLiteral("not DV");
    Incruster.OnFileCondition = Condition([](const TVideoFileFacts &v) {
        return v.dvInfoValid && (v.dvType == TDvType::Type2 || v.isCodec(fcc::dvsd));
    });
    Incruster.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) {
        return folderRule(f, QStringLiteral("_in.avi"));
    };
    Incruster.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
        const TConversionSettings &s = conversionSettings;
        TPipelineSpec spec = specFor(TPipelineKind::Reencode, f, dest);
        spec.audioRate = OwnAudioRate(f);
        spec.inlay = TInlaySpec{s.incrustX, s.incrustY, s.align, s.incrustFont, s.borderSize};
        spec.text = lineTextsFor(Video(f));
        return m_cdm.build(spec);
    };

    // Fix a time difference: the parameter is the difference in days.
    Declare(DecalerHoraire, "Setting a time difference in %s", "An error occurred while setting a time difference in %s");
    DecalerHoraire.SkipReason = QStringLiteral("not DV");
    DecalerHoraire.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.dvInfoValid; });
    DecalerHoraire.OnDestination = [this](TAbstractListFichier *f, const QStringList &params, int) -> QString {
        // An empty suffix gives an empty destination. The build then returns an empty result, and
        // Tcmd's update adds nothing for that file.
        const QString suffix = TimeShiftSuffix(params.value(0));
        return suffix.isEmpty() ? QString() : folderRule(f, suffix);
    };
    DecalerHoraire.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &params, int) {
        if (dest.isEmpty())
            return TBuildResult(); // no time difference: nothing to convert
        double days = 0;
        // A parameter that cannot be parsed counts as zero days, which DatecodesOutsideDvYears
        // never refuses.
        if (!ParseDaysParameter(params.value(0), days))
            days = 0;
        // The refusal comes before any pipeline is built, so nothing is written for the file.
        if (const TError refused = DatecodesOutsideDvYears(Video(f), days))
            return TBuildResult(refused);
        TPipelineSpec spec = specFor(TPipelineKind::HeaderPass, f, dest);
        spec.audioRate = OwnAudioRate(f);
        spec.header.restoreHeads = false;
        spec.header.timeShift = days;
        return m_cdm.build(spec);
    };

    // Overwrite a datecode: the parameter is the datecode of the first frame.
    Declare(IntroduireDatecode, "Overwriting a datecode in %s", "Error while overwriting a datecode in %s");
    IntroduireDatecode.SkipReason = QStringLiteral("not DV");
    IntroduireDatecode.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.dvInfoValid; });
    IntroduireDatecode.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, QStringLiteral("_datecode.avi")); };
    IntroduireDatecode.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &params, int) {
        TDateTime start = 0;
        // Text that cannot be parsed fails per file; the command condition below refuses only a
        // parsed datecode outside the DV years.
        if (!ParseDateTimeParameter(params.value(0), start))
            return TBuildResult(TError(QStringLiteral("the datecode to write, '%1', is not a date and time").arg(params.value(0))));
        if (const TError refused = RunningDatecodeOutsideDvYears(Video(f), start))
            return TBuildResult(refused);
        TPipelineSpec spec = specFor(TPipelineKind::HeaderPass, f, dest);
        spec.audioRate = OwnAudioRate(f);
        spec.header.restoreHeads = false;
        spec.header.overwriteDatecode = start;
        // The current date and time are noted in the file's INFO/IBRN text property.
        spec.textProperties.push_back({QStringLiteral("INFO/IBRN"), DatecodeOverwriteNote(QDateTime::currentDateTime())});
        return m_cdm.build(spec);
    };

    // Extract audio
    Declare(ExtraireAudio, "Extracting audio from %s", "An error occurred while extracting audio from %s", udNone, ufNone);
    ExtraireAudio.SkipReason = QStringLiteral("no sound");
    ExtraireAudio.DoneText = QStringLiteral("with the sound written");
    ExtraireAudio.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.hasAudio; });
    ExtraireAudio.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return folderRule(f, QStringLiteral(".wav")); };
    ExtraireAudio.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int) {
        TPipelineSpec spec = specFor(TPipelineKind::AudioExtract, f, dest);
        spec.audioRate = OwnAudioRate(f);
        return m_cdm.build(spec);
    };

    // Split in scenes: one pass, and one output, per scene of the scene file.
    Declare(CutScenes, "Extracting from %s the scene %d ", "Error while extracting scenes from %s", udNone, ufAdd);
    CutScenes.SkipReason = QStringLiteral("not DV, or no scene file");
    CutScenes.DoneText = QStringLiteral("split in scenes");
    CutScenes.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.dvInfoValid && v.hasSceneFile; });
    CutScenes.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int passe) {
        // Pass 0 counts as scene 1; pass 2 writes "_scene_2.avi".
        return folderRule(f, QStringLiteral("_scene_%1.avi").arg(qMax(1, passe)));
    };
    CutScenes.OnBuildGraph = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, int passe) {
        return buildCut(f, dest, passe);
    };

    // Create a scn file with content
    Declare(CreerScnByContenu, "Creating a scn file by content for %s", "An error occurred while creating a scn file for %s", udEach,
            ufReload);
    // This command is not in the declareConversion list, so it gets neither the output folder
    // check nor the abort message. It reloads the file's record afterwards.
    CreerScnByContenu.SkipReason = QStringLiteral("no video");
    CreerScnByContenu.DoneText = QStringLiteral("given a scene file");
    CreerScnByContenu.OnFileCondition = Condition([](const TVideoFileFacts &v) { return v.hasVideo; });
    // The .scn path is derived from the video's own path, whatever the output settings say.
    CreerScnByContenu.OnDestination = [](TAbstractListFichier *f, const QStringList &, int) {
        return DerivedFilePath(f->fullPath(), QStringLiteral(".scn"));
    };
    // The destination is ignored. A probe pipeline is built with no output file, and the scene
    // writer is created and attached only after that build succeeds.
    CreerScnByContenu.OnBuildGraph = [this](TAbstractListFichier *f, const QString &, const QStringList &, int) {
        const TBuildResult built = m_cdm.build(TPipelineSpec::make(TPipelineKind::ContentProbe, f->fullPath()));
        if (!built)
            return built;
        m_contentWriter = std::make_unique<TSceneByContent>(f->fullPath());
        if (!m_contentWriter->ok())
            return TBuildResult(TError(m_contentWriter->errorString()));
        m_cdm.attach(TContentSink{m_contentWriter->cutCallback(), m_contentWriter->endCallback()});
        return built;
    };
    // The scene file is kept only when the run was whole: no failure, a writer still working, a
    // graph and an engine, and no abort. Otherwise the writer is dropped without Commit.
    CreerScnByContenu.OnCheckOutput = [this](const TError &failure) {
        TError problem = m_contentWriter && !m_contentWriter->ok() ? TError(m_contentWriter->errorString()) : TError();
        TCommandEngine *ce = CreerScnByContenu.engine();
        const bool whole = !failure && !problem && CreerScnByContenu.Filtergraph && ce && !ce->Aborted();
        // The pipeline is reset before the scene file is committed.
        m_cdm.ResetPipeline();
        // The scene file gets its name only after a whole run.
        QString written;
        if (m_contentWriter && whole) {
            if (m_contentWriter->Commit())
                written = m_contentWriter->fileName();
            else
                problem = TError(m_contentWriter->errorString());
        }
        m_contentWriter.reset();
        // ce is non-null here, because a non-empty name needs whole, and whole needs ce.
        if (!written.isEmpty())
            ce->OutputWritten(written);
        return problem;
    };

    // The commands that write to the output folder get its condition and the output check;
    // CreerScnByContenu is not among them.
    for (TGraphCmd *cmd : {&ConvertirDV1, &ConvertirDV2, &RecompresserDV2, &CorrigerType2, &ConvertirNTSC, &ConvertirPal,
                           &Convertir16x9, &Convertir4x3, &Incruster, &DecalerHoraire, &IntroduireDatecode, &CutScenes,
                           &ExtraireAudio})
        declareConversion(*cmd);

    // A datecode to write that no DV frame can hold is refused once, before any file.
    IntroduireDatecode.OnCommandCondition = [this](TCommandEngine *ce) {
        TDateTime start = 0;
        // Text that cannot be parsed passes this check and is refused per file by OnBuildGraph.
        if (ParseDateTimeParameter(ce->params().value(0), start) && !InDvYears(start)) {
            ce->ErrorCommand(QStringLiteral("The datecode cannot be overwritten with %1").arg(OutsideDvYearsText(start)), etError);
            return false;
        }
        return outputFolderCondition(ce);
    };

    // Fix a time difference in the display: only the file's record changes.
    DecalageHoraire.Nombre = fnSelect;
    DecalageHoraire.UpdateDisplay = udFinal;
    DecalageHoraire.UpdateFile = ufNone;
    DecalageHoraire.OnExecution = [this](TAbstractListFichier *, const QString &, const QStringList &params, TCommandEngine *, int) {
        double days = 0;
        if (!ParseDaysParameter(params.value(0), days))
            days = 0;
        // Only workingTimeDifference changes; an unreadable parameter sets it to zero.
        workingTimeDifference = days;
        return TError();
    };
}

// Pass 1, or 0, reads the scene file and sets NbPasses to the number of scenes, so 3 scenes give
// passes 1 to 3, with pass n using entry n-1. The list is cleared on the last pass, so the next
// file reads its own scene file. With no scenes, NbPasses is 0, meaning one pass, and that pass
// builds nothing.
TBuildResult TdmAction::buildCut(TAbstractListFichier *fichier, const QString &dest, int passe)
{
    const TaviFichier *v = Video(fichier);
    // A record that is not video gives an empty result, so nothing is built.
    if (!v)
        return {};
    if (passe <= 1) {
        m_cutScenes.clear();
        ReadScnFile(SceneFilePath(fichier->fullPath()), m_cutScenes);
        CutScenes.NbPasses = int(m_cutScenes.size());
    }
    const size_t index = size_t(qMax(1, passe) - 1);
    const bool last = passe >= CutScenes.NbPasses;
    const double frameRate = v->facts().frameRate;
    if (index >= m_cutScenes.size() || !m_cutScenes[index].scene || frameRate <= 0) {
        if (last)
            m_cutScenes.clear();
        return {};
    }
    const TSceneClass &scene = *m_cutScenes[index].scene;
    // The frame time in 100 ns units: 25 fps gives 400000, and 29.97 fps gives 333667. At 25 fps,
    // StartFrame 250 starts at 100,000,000, which is 10 s.
    const qint64 frameTime = std::llround(1e7 / frameRate);
    const qint64 start = qint64(scene.StartFrame) * frameTime;
    const qint64 stop = qint64(scene.EndFrame) * frameTime;
    // start and stop are taken before the clear, because scene refers into m_cutScenes.
    if (last)
        m_cutScenes.clear();
    // An empty or reversed scene writes nothing.
    if (stop <= start)
        return {};
    TPipelineSpec spec = specFor(TPipelineKind::Cut, fichier, dest);
    spec.start = start;
    spec.stop = stop;
    const TBuildResult built = m_cdm.build(spec);
    // Duree and Debut are set only when the cut was built.
    if (built) {
        CutScenes.Duree = stop - start;
        CutScenes.Debut = start;
    }
    return built;
}
