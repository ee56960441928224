// The commands of the catalogue that act on a video file's name, dates and
// headers in place: rename, shorten, add datecode / timecode, set the file's
// dates, fix the codec, fix the frame rate.

#include "commands/udmaction.h"

#include "avi/records/avifichier.h"
#include "avi/fpsunit.h"
#include "commands/commandengine.h"
#include "commands/renamecommands.h"
#include "dv/templates.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Gives null for entries that are not videos; callers treat that as nothing to do or disabled.
const TaviFichier *Video(TAbstractListFichier *fichier)
{
    return dynamic_cast<const TaviFichier *>(fichier);
}

// Runs write on a file whose read-only state is lifted for the write and
// put back afterwards. The reason when the file could not be written: the
// system's when it cannot be opened for writing, else what write says.
template <typename Write>
TError WriteInPlace(const QString &path, Write write)
{
    // The *User flags tell what this process may do, not the file's mode: left out.
    const QFileDevice::Permissions before = QFile::permissions(path)
                                            & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // The owner's write bit is added only when it is missing, and lifted records whether that
    // succeeded, so only a change made here is undone.
    const bool lifted = !(before & QFileDevice::WriteOwner) && QFile::setPermissions(path, before | QFileDevice::WriteOwner);
    TError error;
    QFile file(path);
    // Opening for read and write is only a check of access; the file is closed again, and write
    // works from the path.
    if (!file.open(QIODevice::ReadWrite))
        error = TError(file.errorString());
    file.close();
    // write runs only when the check passed, and its TError is returned as it is.
    if (!error)
        error = write();
    // Restored whether or not write succeeded.
    if (lifted)
        QFile::setPermissions(path, before);
    return error;
}

} // namespace

void TdmAction::ajouterTimecodeFileCondition(TAbstractListFichier *fichier, bool &visible, bool &enabled)
{
    const TaviFichier *video = Video(fichier);
    // A list entry that is not a video, or has no timecode, hides the command as well as disabling
    // it.
    enabled = video && video->facts().hasTimecode();
    visible = enabled;
}

void TdmAction::purgerNomFileCondition(TAbstractListFichier *fichier, bool &visible, bool &enabled)
{
    // Shorten always shows, and is enabled only when ShortenNameEnabled accepts the path.
    visible = true;
    enabled = fichier && ShortenNameEnabled(fichier->fullPath());
}

void TdmAction::releaseFile(const QString &path, TCommandEngine *ce) const
{
    // Without an OnReleaseFile handler, there is nothing to release.
    if (!OnReleaseFile)
        return;
    // Whoever plays the file lives on the owner's thread, like the list.
    if (ce)
        ce->RunOnOwner([&] { OnReleaseFile(path); });
    else
        OnReleaseFile(path);
}

void TdmAction::declareFileCommands()
{
    // Turns a function from the rename settings to a template and format pair into a destination
    // callback. A list entry that is not a video gets an empty destination.
    const auto templateDestination = [this](auto pattern) {
        return [this, pattern](TAbstractListFichier *f, const QStringList &, int) -> QString {
            const TaviFichier *video = Video(f);
            if (!video)
                return {};
            // Read again at each call, so a later change of renameSettings applies to destinations
            // made after it.
            const auto [nameTemplate, format] = pattern(renameSettings);
            const QString expanded = ExpandNameTemplate(nameTemplate, format, *video);
            // A name that is no file name is given back as it is: the execution refuses it.
            return IsUsableFileName(expanded) ? FreeNumberedPath(expanded) : expanded;
        };
    };
    const auto rename = [](TAbstractListFichier *f, const QString &destination, const QStringList &, TCommandEngine *, int) {
        // A refused or failed rename leaves the file, its companions and its list entry as they are.
        return RenameWithCompanions(f->fullPath(), destination);
    };
    // Returns false for every file; it is the verification of all four rename commands.
    const auto never = [](const QString &, TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return false; };

    // The settings shared by the four rename commands; each one's reason, condition and
    // destination follow.
    for (TRenameCmd *cmd : {&PurgerNom, &AjouterDatecode, &AjouterTimecode, &Renommer}) {
        cmd->Nombre = fnSelect;
        cmd->ErrorMessage = QStringLiteral("Could not rename %s");
        cmd->OnExecution = rename;
        cmd->OnFileVerification = never;
    }
    PurgerNom.SkipReason = QStringLiteral("nothing to shorten in its name");
    PurgerNom.DoneText = QStringLiteral("renamed");
    PurgerNom.OnFileCondition = purgerNomFileCondition;
    PurgerNom.OnDestination = [](TAbstractListFichier *f, const QStringList &, int) {
        // The destination is the shortened base name made free by FreeShortenedPath.
        return FreeShortenedPath(ShortenedBase(f->fullPath()));
    };
    AjouterDatecode.SkipReason = QStringLiteral("no datecode");
    AjouterDatecode.DoneText = QStringLiteral("renamed");
    AjouterDatecode.OnFileCondition = hasDatecodeFileCondition;
    AjouterDatecode.OnDestination = templateDestination([](const TRenameSettings &s) {
        // datecodeAvant puts %D before or after %F; the datecode format comes from the settings.
        return std::pair{s.datecodeAvant ? QStringLiteral("%D_%F%E") : QStringLiteral("%F_%D%E"), s.formatAjouterDatecode};
    });
    AjouterTimecode.SkipReason = QStringLiteral("no timecode");
    AjouterTimecode.DoneText = QStringLiteral("renamed");
    AjouterTimecode.OnFileCondition = ajouterTimecodeFileCondition;
    AjouterTimecode.OnDestination = templateDestination([](const TRenameSettings &s) {
        // The timecode templates pass an empty format.
        return std::pair{s.timecodeAvant ? QStringLiteral("%T_%F%E") : QStringLiteral("%F_%T%E"), QString()};
    });
    Renommer.SkipReason = QStringLiteral("no datecode");
    Renommer.DoneText = QStringLiteral("renamed");
    Renommer.OnFileCondition = hasDatecodeFileCondition;
    Renommer.OnDestination = templateDestination([](const TRenameSettings &s) {
        // The template and format both come from the settings as stored.
        return std::pair{s.templateRenommer, s.formatRenommer};
    });

    // Modify the date of file
    DateFichier.Nombre = fnSelect;
    DateFichier.UpdateDisplay = udFinal;
    DateFichier.UpdateFile = ufReload;
    DateFichier.SkipReason = QStringLiteral("no datecode");
    DateFichier.DoneText = QStringLiteral("re-dated");
    DateFichier.ErrorMessage = QStringLiteral("Could not change the date of %s");
    DateFichier.OnFileCondition = hasDatecodeFileCondition;
    DateFichier.OnFileVerification = standardFileVerification;
    // Shows the old creation and modification dates and the new one, which is the first datecode
    // plus the display shift, the same value OnExecution writes.
    DateFichier.OnFileConFirmation = [](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) {
        const TaviFichier *video = Video(f);
        const QString format = QStringLiteral("ddddd tt");
        const QString dc = video ? FormatDateTime(format, QDateTimeToDateTime(video->creationTime())) : QString();
        const QString dm = video ? FormatDateTime(format, QDateTimeToDateTime(video->lastWriteTime())) : QString();
        const QString dn = video ? FormatDateTime(format, video->facts().firstDatecode.value_or(0) + video->displayShift()) : QString();
        const QString dates = QStringLiteral("Old creation date: ") + dc + QStringLiteral("\r\n") + QStringLiteral("Old modified date:  ")
                              + dm + QStringLiteral("\r\n") + QStringLiteral("New date : ") + dn;
        const QString question = QStringLiteral("Do you really want to modify the dates of the file '") + f->fileName()
                                 + QStringLiteral("'") + QStringLiteral("\r\n\r\n") + dates;
        // When the question would pass 254 characters, the file name is left out and the dates are
        // kept.
        if (question.size() > 254)
            return QStringLiteral("Do you really want to modify the dates of this file?\r\n\r\n") + dates;
        return question;
    };
    DateFichier.OnExecution = [this](TAbstractListFichier *f, const QStringList &, TCommandEngine *ce, int) {
        const TaviFichier *video = Video(f);
        // A file without a datecode yields an empty TError and is left as it is.
        if (!video || !video->facts().hasDatecode())
            return TError();
        // Released before the dates are set.
        releaseFile(f->fullPath(), ce);
        // A failure leaves the dates as they were.
        return SetFileDates(f->fullPath(), DateTimeToQDateTime(*video->facts().firstDatecode + video->displayShift(), Qt::LocalTime));
    };

    // Fix the video codec: the parameter is the code the codec dialog gives.
    ModifierCodec.Nombre = fnSelect;
    ModifierCodec.UpdateDisplay = udFinal;
    ModifierCodec.UpdateFile = ufReload;
    ModifierCodec.ErrorMessage = QStringLiteral("Could not change the codec of %s");
    // The command is offered only when its first parameter passes CodecParameter.
    ModifierCodec.OnCommandCondition = [](TCommandEngine *ce) { return CodecParameter(ce->params().value(0)).has_value(); };
    ModifierCodec.OnFileVerification = standardFileVerification;
    ModifierCodec.OnFileConFirmation = [](TAbstractListFichier *f, const QStringList &params, TCommandEngine *, int) {
        const TaviFichier *video = Video(f);
        return QStringLiteral("Do you want to change the codec \"") + (video ? video->texts().codec : QString()) + QStringLiteral("\" from ")
               + f->fileName() + QStringLiteral(" to \"") + CodecParameter(params.value(0)).value_or(QString())
               + QStringLiteral("\" ?");
    };
    ModifierCodec.OnExecution = [this](TAbstractListFichier *f, const QStringList &params, TCommandEngine *ce, int) {
        // The parameter is checked again here; an invalid one writes nothing and yields an empty
        // TError.
        const std::optional<QString> code = CodecParameter(params.value(0));
        if (!code)
            return TError();
        releaseFile(f->fullPath(), ce);
        return WriteInPlace(f->fullPath(), [&] {
            // WriteCodec returning false becomes the message about the stream header; WriteInPlace
            // reports open failures first.
            return WriteCodec(f->fullPath(), CodeFromText(*code)) ? TError() : TError(QStringLiteral("no video stream header to change"));
        });
    };

    // Fix the video framerate: the parameter is the frame rate the dialog gives.
    FrequenceVideo.Nombre = fnSelect;
    FrequenceVideo.UpdateDisplay = udFinal;
    FrequenceVideo.UpdateFile = ufReload;
    FrequenceVideo.ErrorMessage = QStringLiteral("Could not change the frame rate of %s");
    // Offered only when the first parameter parses as a frame rate.
    FrequenceVideo.OnCommandCondition = [](TCommandEngine *ce) { return FrameRateParameter(ce->params().value(0)).has_value(); };
    FrequenceVideo.SkipReason = QStringLiteral("a DV type 1 file, or not a video file");
    FrequenceVideo.OnFileCondition = [](TAbstractListFichier *f, bool &visible, bool &enabled) {
        const TaviFichier *video = Video(f);
        // Only a file whose DV information is valid and says type 1 is excluded; a video with
        // invalid DV information stays enabled.
        enabled = video && !(video->facts().dvInfoValid && video->facts().dvType == TDvType::Type1);
        visible = enabled;
    };
    FrequenceVideo.OnFileVerification = standardFileVerification;
    FrequenceVideo.OnFileConFirmation = [](TAbstractListFichier *f, const QStringList &params, TCommandEngine *, int) {
        const TaviFichier *video = Video(f);
        // Shows the current rate, or 0 when the entry is not a video.
        return QStringLiteral("Do you want to change the frequency ") + QString::number(video ? video->facts().frameRate : 0.0)
               + QStringLiteral(" from  ") + f->fileName() + QStringLiteral(" to ") + params.value(0) + QStringLiteral(" ?");
    };
    FrequenceVideo.OnExecution = [this](TAbstractListFichier *f, const QStringList &params, TCommandEngine *ce, int) {
        // Parsed again from the parameter; a failure writes nothing and yields an empty TError.
        const std::optional<double> fps = FrameRateParameter(params.value(0));
        if (!fps)
            return TError();
        releaseFile(f->fullPath(), ce);
        return WriteInPlace(f->fullPath(), [&] {
            // WriteFrameRate returning false becomes the message about the stream header.
            return WriteFrameRate(f->fullPath(), *fps) ? TError() : TError(QStringLiteral("no video stream header to change"));
        });
    };
}
