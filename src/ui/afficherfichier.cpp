/*
 * Builds the information panel and fills it from a file record. The basepanel helpers turn record
 * facts into the shown texts: frame rate, codec with DV type, grouped size, the name's font size
 * and the hint. TBaseFrame lays out, top to bottom, the name, a rule, a caption/value grid, three
 * flag labels, the command gauge, the run text and the volume gauge. ShowFile keeps the record
 * pointer and fills every label from it; Clear drops the pointer and blanks the labels, and the
 * constructor ends with Clear so the panel starts empty. The copy menu looks each item's caption
 * up in copyText when clicked, reading the labels or the kept record.
 */
#include "ui/afficherfichier.h"

#include "avi/records/avifichier.h"
#include "dv/datecode.h"
#include "framework/settingscatalogue.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace basepanel {

// Trims the two-decimal form so only needed digits stay: 25.0 gives "25.00", then "25.", then
// "25"; 12.5 gives "12.5"; 23.976 rounds to "23.98"; 29.97 stays "29.97".
QString FrameRateText(double fps)
{
    // Zero, negative, NaN and infinite rates give an empty string; the negated comparison also
    // catches NaN, for which fps > 0 is false.
    if (!(fps > 0) || !std::isfinite(fps))
        return {};
    QString text = QString::number(fps, 'f', 2);
    // The 'f' format always writes a point, so chopping zeros stops at it and never eats the
    // integer part: "100.00" becomes "100." and then "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Starts from the record's codec text and appends a DV type only when the record's DV information
// is valid; otherwise the codec text is returned as it is.
QString CodecText(const TaviFichier &record)
{
    const TVideoFileFacts &facts = record.facts();
    QString text = record.texts().codec;
    if (!facts.dvInfoValid)
        return text;
    switch (facts.dvType) {
    case TDvType::Type1: return text + QStringLiteral(" (type 1)");
    case TDvType::Type2:
        return text + (facts.isInterleavedType2() ? QStringLiteral(" (type 2 iavs)") : QStringLiteral(" (type 2)"));
    // None leaves the switch and gets the " (atypical)" suffix below, as does any enum value the
    // switch does not list.
    case TDvType::None: break;
    }
    return text + QStringLiteral(" (atypical)");
}

// Works on a copy of the locale so the caller's options stay untouched; a quint64 is formatted as
// an integer, so there are no decimals: 1234567 in an English locale gives "1,234,567".
QString SizeText(quint64 size, const QLocale &locale)
{
    QLocale grouped = locale;
    // Clears only the OmitGroupSeparator bit and keeps the locale's other number options, so
    // separators show even if the given locale turned them off.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(size);
}

// Integer scaling with a floor of 8: a text 260 px wide at 13 px with 200 px available gives
// 13*200/260 = 10; 300 px wide gives 2600/300 = 8; a negative available is taken as 0 and so gives
// 8.
int NamePixelSize(int textWidth, int available)
{
    constexpr int kStart = 13;
    constexpr int kSmallest = 8;
    // The textWidth <= 0 test also keeps the division below from dividing by zero.
    if (textWidth <= available || textWidth <= 0)
        return kStart;
    return std::max(kSmallest, kStart * std::max(available, 0) / textWidth);
}

// Three lines with aligned labels; the size goes through SizeText with the default locale, so it
// carries thousands separators.
QString PanelHint(const QString &fullPath, quint64 size, const QString &modified)
{
    return QStringLiteral("File     : %1\nSize     : %2\nModified : %3").arg(fullPath, SizeText(size), modified);
}

} // namespace basepanel

namespace {

// Caption labels fill the grid's left column in grey.
QLabel *Caption(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setStyleSheet(QStringLiteral("color: #404040"));
    return label;
}

// Value labels take no mouse or keyboard text interaction, so their text cannot be selected or
// edited.
QLabel *Value(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Captions of the copy menu, in menu order; each must equal a caption in copyText's table exactly,
// or its item puts an empty string on the clipboard.
const char *const kCopyItems[] = {
    "Copy the datecode", "Copy the timecode", "Copy the codec", "Copy the size of image", "Copy the duration",
    "Copy the framerate", "Copy audio", "Copy the full name", "Copy the short name", "Copy the file date",
    "Copy the size of file",
};

} // namespace

// The datecode format starts from the catalogue default of FormatAfficherDatecode until
// setDatecodeFormat replaces it.
TBaseFrame::TBaseFrame(QWidget *parent)
    : QFrame(parent), m_format(settings::DefaultString(u"FormatAfficherDatecode"))
{
    setObjectName(QStringLiteral("BaseFrame"));
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(2);

    m_name = new QLabel(QStringLiteral("---"), this);
    m_name->setObjectName(QStringLiteral("LabNom"));
    m_name->setToolTip(QStringLiteral("Name of the file. Click to go to it in its parent folder."));
    m_name->setCursor(Qt::PointingHandCursor);
    // The frame filters the name label's events so eventFilter can turn a click on the name into
    // nameClicked.
    m_name->installEventFilter(this);
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    // Thirteen pixels is the same start size that NamePixelSize and fitName measure with.
    nameFont.setPixelSize(13);
    m_name->setFont(nameFont);
    outer->addWidget(m_name);
    // Besides separating the name, the rule's width is the reference width fitName fits the name
    // into.
    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    outer->addWidget(m_line);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);
    outer->addLayout(grid);
    m_datecode = Value(this);
    m_timecode = Value(this);
    m_codec = Value(this);
    m_image = Value(this);
    m_duree = Value(this);
    m_fps = Value(this);
    m_audio1 = Value(this);
    m_audio2 = Value(this);
    m_datecode->setObjectName(QStringLiteral("labDatecode"));
    m_timecode->setObjectName(QStringLiteral("LabTimecode"));
    // The second audio label has an empty caption, so it sits as a second line under "Audio".
    const std::pair<const char *, QLabel *> rows[] = {
        {"Datecode", m_datecode}, {"Timecode", m_timecode}, {"codec", m_codec}, {"Image", m_image},
        {"Duration", m_duree},    {"Fps", m_fps},           {"Audio", m_audio1}, {"", m_audio2},
    };
    int row = 0;
    for (const auto &[caption, value] : rows) {
        grid->addWidget(Caption(caption, this), row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    // Only the value column stretches, so values take the width the captions leave.
    grid->setColumnStretch(1, 1);

    auto *flags = new QHBoxLayout;
    m_decalage = new QLabel(this);
    m_decalage->setObjectName(QStringLiteral("labDecalage"));
    m_scn = new QLabel(QStringLiteral("scn"), this);
    m_srt = new QLabel(QStringLiteral("srt"), this);
    // The shift, scene and subtitle flags start hidden; ShowFile shows them per record.
    for (QLabel *l : {m_decalage, m_scn, m_srt}) {
        l->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
        l->hide();
        flags->addWidget(l);
    }
    flags->addStretch(1);
    outer->addLayout(flags);

    // Hidden until startProgress; the window lays the panel out again when it shows or hides.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Gauge1"));
    m_progress->setToolTip(QStringLiteral("Gauge indicating the progress of a command.\r\nType Escape to abort."));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(10);
    m_progress->hide();
    outer->addWidget(m_progress);
    m_runText = new QLabel(this);
    m_runText->setObjectName(QStringLiteral("RunText"));
    m_runText->setWordWrap(true);
    m_runText->hide();
    outer->addWidget(m_runText);
    // The range 0 to 100 matches the clamp in setVolumeGauge.
    m_volume = new QProgressBar(this);
    m_volume->setObjectName(QStringLiteral("Gauge2"));
    m_volume->setToolTip(
        QStringLiteral("Volume of the sound channels.\r\nType + or - at the numeric keyboard to change it."));
    m_volume->setRange(0, 100);
    m_volume->setTextVisible(false);
    m_volume->setMaximumHeight(6);
    outer->addWidget(m_volume);

    // Each action captures its caption by value and asks copyText at click time, so the clipboard
    // gets what the panel shows at that moment.
    m_copyMenu = new QMenu(this);
    m_copyMenu->setObjectName(QStringLiteral("copiermenu"));
    for (const char *item : kCopyItems) {
        const QString caption = QString::fromLatin1(item);
        m_copyMenu->addAction(caption, this, [this, caption] {
            QGuiApplication::clipboard()->setText(copyText(caption));
        });
    }
    Clear();
}

// With a record shown, ShowFile runs again so the datecode label and the hint's file date take the
// new format; with none, the format is only kept.
void TBaseFrame::setDatecodeFormat(const QString &format)
{
    m_format = format;
    if (m_record)
        ShowFile(m_record);
}

// Only TSRFichier records carry a write time; any other record, no record or an invalid time gives
// an empty string.
QString TBaseFrame::fileDateText() const
{
    const auto *file = dynamic_cast<const TSRFichier *>(m_record);
    if (!file || !file->lastWriteTime().isValid())
        return {};
    return FormatDateTime(m_format, QDateTimeToDateTime(file->lastWriteTime()));
}

// The record is kept as a plain pointer and not owned; a null record clears the panel. A record
// that is not a video record gets its name and hint only.
void TBaseFrame::ShowFile(const TAbstractListFichier *record)
{
    if (!record) {
        Clear();
        return;
    }
    m_record = record;
    m_name->setText(record->fileName());
    // Refitted after each new name, because the font size depends on the text's width.
    fitName();
    const auto *video = dynamic_cast<const TaviFichier *>(record);
    if (video) {
        const TVideoFileFacts &facts = video->facts();
        const TVideoFileTexts &texts = video->texts();
        // A file that has no datecode or timecode text at all (no usable AVI
        // file) says so, rather than leaving the label blank.
        const QString na = QStringLiteral("N/A");
        // A present, nonzero first datecode is formatted with the panel's format; otherwise the
        // record's own datecode text shows, and "N/A" when that is empty too.
        m_datecode->setText(facts.firstDatecode && *facts.firstDatecode != 0
                                ? FormatDateTime(m_format, *facts.firstDatecode)
                                : texts.datecode.isEmpty() ? na : texts.datecode);
        // The shift flag shows only for a nonzero shift and is cleared when hidden.
        if (video->displayShift() != 0) {
            m_decalage->setText(video->displayShiftText());
            m_decalage->show();
        } else {
            m_decalage->clear();
            m_decalage->hide();
        }
        m_scn->setVisible(facts.hasSceneFile);
        m_srt->setVisible(facts.hasSubtitleFile);
        m_timecode->setText(texts.timecode.isEmpty() ? na : texts.timecode);
        m_codec->setText(basepanel::CodecText(*video));
        m_image->setText(texts.video + texts.aspect);
        // When the audio duration is known and differs, both show as "D (A)", the video duration
        // first; otherwise the video duration alone.
        m_duree->setText(!texts.audioDuration.isEmpty() && texts.audioDuration != texts.duration
                             ? QStringLiteral("%1 (%2)").arg(texts.duration, texts.audioDuration)
                             : texts.duration);
        m_fps->setText(basepanel::FrameRateText(facts.frameRate));
        m_audio1->setText(texts.audio);
        m_audio2->setText(texts.audioFormat);
    } else {
        // A record that is not a video record blanks every value label and hides all three flags.
        for (QLabel *l : {m_datecode, m_timecode, m_codec, m_image, m_duree, m_fps, m_audio1, m_audio2})
            l->clear();
        for (QLabel *l : {m_decalage, m_scn, m_srt})
            l->hide();
    }
    // Records that are not TSRFichier show size 0 in the hint.
    const auto *file = dynamic_cast<const TSRFichier *>(record);
    setToolTip(basepanel::PanelHint(record->fullPath(), file ? file->size() : 0, fileDateText()));
}

void TBaseFrame::Clear()
{
    m_record = nullptr;
    m_name->setText(QStringLiteral("---"));
    fitName();
    for (QLabel *l : {m_datecode, m_timecode, m_codec, m_image, m_duree, m_fps, m_audio1, m_audio2})
        l->clear();
    for (QLabel *l : {m_decalage, m_scn, m_srt})
        l->hide();
    setToolTip(QString());
}

void TBaseFrame::fitName()
{
    QFont font = m_name->font();
    font.setPixelSize(13);
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_name->text());
    const int lineWidth = m_line->width() > 20 ? m_line->width() : width() - 12;
    font.setPixelSize(basepanel::NamePixelSize(textWidth, lineWidth - 10));
    m_name->setFont(font);
}

// The name is refitted after the base class handles the resize, when the rule has its new width.
void TBaseFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitName();
}

// These setters overwrite labels during playback and leave the kept record as it is.
void TBaseFrame::setDatecodeText(const QString &text) { m_datecode->setText(text); }
void TBaseFrame::setTimecodeText(const QString &text) { m_timecode->setText(text); }
void TBaseFrame::setAudioTexts(const QString &audio1, const QString &audio2)
{
    m_audio1->setText(audio1);
    m_audio2->setText(audio2);
}
void TBaseFrame::setPictureText(const QString &text) { m_image->setText(text); }

// The maximum is at least 1, because a range of 0 to 0 makes a QProgressBar show a busy indicator
// instead of a position.
void TBaseFrame::startProgress(int maximum)
{
    m_progress->setRange(0, std::max(maximum, 1));
    m_progress->setValue(0);
    m_progress->show();
}
void TBaseFrame::setProgress(int position) { m_progress->setValue(position); }
void TBaseFrame::endProgress() { m_progress->hide(); }
// Reads the gauge's own hidden flag, so it stays true while the whole panel is hidden.
bool TBaseFrame::progressShown() const { return !m_progress->isHidden(); }
// An empty text hides the line; the hint becomes its tooltip.
void TBaseFrame::setRunText(const QString &text, const QString &hint)
{
    m_runText->setText(text);
    m_runText->setToolTip(hint);
    m_runText->setVisible(!text.isEmpty());
}
QString TBaseFrame::runText() const { return m_runText->text(); }
void TBaseFrame::setVolumeGauge(int percent) { m_volume->setValue(std::clamp(percent, 0, 100)); }
int TBaseFrame::volumeGauge() const { return m_volume->value(); }

QString TBaseFrame::nameText() const { return m_name->text(); }
QString TBaseFrame::datecodeText() const { return m_datecode->text(); }
QString TBaseFrame::timecodeText() const { return m_timecode->text(); }
QString TBaseFrame::codecText() const { return m_codec->text(); }
QString TBaseFrame::pictureText() const { return m_image->text(); }
QString TBaseFrame::durationText() const { return m_duree->text(); }
QString TBaseFrame::frameRateText() const { return m_fps->text(); }
QString TBaseFrame::audioText() const { return m_audio1->text() + QLatin1Char('\r') + m_audio2->text(); }
// Clear hides the shift flag without clearing its text, so the hidden state decides here.
QString TBaseFrame::timeDifferenceText() const { return m_decalage->isHidden() ? QString() : m_decalage->text(); }
bool TBaseFrame::sceneFileShown() const { return !m_scn->isHidden(); }
bool TBaseFrame::subtitleFileShown() const { return !m_srt->isHidden(); }
int TBaseFrame::namePixelSize() const { return m_name->font().pixelSize(); }

// The table is rebuilt on each call and its functions read labels and the record at call time.
// Full and short names are copied lower-cased; an unknown caption gives an empty string.
QString TBaseFrame::copyText(const QString &item) const
{
    const auto *file = dynamic_cast<const TSRFichier *>(m_record);
    const std::pair<const char *, std::function<QString()>> texts[] = {
        {"Copy the datecode", [this] { return datecodeText(); }},
        {"Copy the timecode", [this] { return timecodeText(); }},
        {"Copy the codec", [this] { return codecText(); }},
        {"Copy the size of image", [this] { return pictureText(); }},
        {"Copy the duration", [this] { return durationText(); }},
        {"Copy the framerate", [this] { return frameRateText(); }},
        {"Copy audio", [this] { return audioText(); }},
        {"Copy the full name", [this] { return m_record ? m_record->fullPath().toLower() : QString(); }},
        {"Copy the short name", [this] { return m_record ? m_record->fileName().toLower() : QString(); }},
        {"Copy the file date", [this] { return fileDateText(); }},
        {"Copy the size of file", [file] { return file ? basepanel::SizeText(file->size()) : QString(); }},
    };
    // Exact, case-sensitive match against the same strings as kCopyItems.
    for (const auto &[caption, text] : texts)
        if (item == QLatin1String(caption))
            return text();
    return {};
}

// A right-click anywhere in the frame pops the copy menu at the cursor.
void TBaseFrame::contextMenuEvent(QContextMenuEvent *event)
{
    m_copyMenu->popup(event->globalPos());
}

// Only a button release on the name with a record shown emits nameClicked; the event is still
// handed on, not consumed.
bool TBaseFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && event->type() == QEvent::MouseButtonRelease && m_record)
        emit nameClicked();
    return QFrame::eventFilter(watched, event);
}
