/*
 * Builds the video view: it fits the rendered picture inside fixed margins, with the position
 * slider above it and a time stamp below it, or shows a centred rich-text message when the file
 * cannot be shown. A corner square and two inlay sliders sit over the picture. ShowFile opens a
 * record through the playback object and picks one of three show states. Each state hides or shows
 * widgets and calls Layout. A 40 ms timer calls Tick, which turns the playback's frame snapshot
 * into texts through MakeVueTexts and emits them. Navigation and slider releases seek the playback
 * and then tick at once. The handlers share m_sliderHeld, m_opening and m_inlayEditing so that
 * ticks, slider updates and mouse drags do not act on each other.
 */
#include "ui/uvueframe.h"

#include "avi/records/avifichier.h"
#include "framework/widgets/linkedit.h"
#include "pipelines/playback/viewgraph.h"
#include "pipelines/renderers/videorenderer.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <QProxyStyle>

#include <algorithm>
#include <cmath>

namespace {

// The platform's slider, whose groove takes a left click as a jump there.
class TAbsoluteSliderStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override
    {
        // Answering Qt::LeftButton for this hint makes a left press in the groove set the value to
        // the point clicked. Every other hint goes to the wrapped platform style.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

namespace {

// Pixels kept free on each side of the picture area. It is also the least height of the top and
// bottom bands.
constexpr int kMargin = 25;
// How far above the picture the position slider begins.
constexpr int kSliderAbove = 30;
// Interval of the refresh timer: 25 ticks per second.
constexpr int kTickMs = 40;
// Scale of the position and inlay sliders, so their values are thousandths of the play range or of
// the picture.
constexpr int kSliderMax = 1000;

// The hatched square at the picture's bottom-right corner.
class TCornerSquare final : public QWidget
{
public:
    // The fixed 12x12 size lets Layout place the square by its own width and height, 4 pixels
    // inside the picture's corner.
    explicit TCornerSquare(QWidget *parent) : QWidget(parent) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(Qt::white, Qt::DiagCrossPattern));
        painter.setPen(Qt::gray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QString Hms(qint64 seconds)
{
    // Hours are not padded; minutes and seconds take two digits, so 3725 seconds gives "1:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TwoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QRect FitPicture(const QRect &area, int width, int height)
{
    const int W = area.width(), H = area.height();
    // A zero or negative size on either side returns the area unchanged, which also keeps the
    // divisions below from dividing by zero.
    if (width <= 0 || height <= 0 || W <= 0 || H <= 0)
        return area;
    int w = W, h = H;
    // Compares the two aspects by cross-multiplying in 64 bits, so no rounding enters the test and
    // large sizes cannot overflow. For an 800x600 area and a 720x576 picture, lhs is 460800 and
    // rhs is 432000. The picture is taller, so w = 600*720/576 = 750, placed 25 pixels in from the
    // left.
    const qint64 lhs = qint64(height) * W, rhs = qint64(H) * width;
    if (lhs < rhs) // the picture is wider than the area
        h = int(qint64(height) * W / width);
    else if (lhs > rhs)
        w = int(qint64(H) * width / height);
    return QRect(area.left() + (W - w) / 2, area.top() + (H - h) / 2, w, h);
}

int TimeStampFontSize(int viewWidth)
{
    // Up to 500 pixels wide the size stays at 10 points; wider views scale it, so a 960-pixel view
    // gives 20.
    return viewWidth <= 500 ? 10 : viewWidth / 48;
}

QString TimeStampText(qint64 position, double frameRate)
{
    // Negative positions are shown as zero.
    const qint64 p = std::max<qint64>(0, position);
    if (frameRate > 0) {
        // Whole seconds are the frame count divided by the rate, truncated; the frames left over
        // make the last field. At 25 fps, position 93 gives 3 s and 18 frames: "0:00:03:18".
        const qint64 s = qint64(std::trunc(double(p) / frameRate));
        const int f = int(double(p) - double(s) * frameRate);
        return Hms(s) + QLatin1Char(':') + TwoDigits(std::max(0, f));
    }
    // Without a rate the position counts 100 ns units: 10,000,000 per second and 10,000 per
    // millisecond. Position 12,345,678 gives "0:00:01:234".
    const qint64 s = p / 10000000;
    const qint64 ms = (p % 10000000) / 10000;
    return Hms(s) + QStringLiteral(":%1").arg(ms, 3, 10, QLatin1Char('0'));
}

TVueTexts MakeVueTexts(const TSceneDetectSnapshot &snapshot, const TaviFichier *record, const TVuePosition &position,
                       const QString &datecodeFormat)
{
    TVueTexts t;
    const TFrameInfo &frame = snapshot.current;
    const QString na = QStringLiteral("N/A");
    // Before any frame has passed, both codes show "-" and the audio texts stay empty.
    if (!snapshot.framePassed) {
        t.datecode = t.timecode = QStringLiteral("-");
    } else {
        if (record && record->facts().dvType == TDvType::Type1) {
            // The channel count selects the suffix. Zero gives N/A, and values above 4 give the
            // rate text with no suffix.
            const int mode = frame.channels;
            QString channel;
            switch (mode) {
            case 1: channel = QStringLiteral(" mono"); break;
            case 2: channel = QStringLiteral(" stereo"); break;
            case 3: channel = QStringLiteral(" 3  channels"); break;
            case 4: channel = QStringLiteral(" stereo(2x)"); break;
            default: break;
            }
            t.audio1 = mode == 0 ? na
                                 : QStringLiteral("%1Hz %2Bits").arg(frame.sampleRate).arg(frame.sampleBits) + channel;
            // Bytes per second are rate × channels × bits / 8, in 64 bits: 48000 Hz, 2 channels
            // and 16 bits give 192000. Results below 8 leave audio2 empty.
            const qint64 bytes = qint64(frame.sampleRate) * mode * frame.sampleBits / 8;
            if (bytes >= 8)
                t.audio2 = QStringLiteral("PCM %1 bytes/s").arg(bytes);
        }
        // A datecode of zero counts as absent. The display shift in days is added before
        // formatting, and an empty formatted result becomes N/A.
        if (frame.datecodePresent && frame.datecode != 0) {
            const QString text = FormatDateTime(datecodeFormat, frame.datecode + position.displayShift);
            t.datecode = text.isEmpty() ? na : text;
        } else {
            t.datecode = na;
        }
        t.timecode = frame.timecodePresent ? QStringLiteral("%1.%2.%3.%4")
                                                 .arg(TwoDigits(frame.timecode.hours), TwoDigits(frame.timecode.minutes),
                                                      TwoDigits(frame.timecode.seconds), TwoDigits(frame.timecode.frames))
                                           : na;
    }
    if (record) {
        // Once a frame has passed, the latest frame's aspect decides; before that, the record's
        // own facts decide.
        const bool wide = snapshot.framePassed ? frame.is16x9 : record->facts().is16x9();
        // "720 x 576 (Pal" takes its frame's aspect; a file without DV keeps its own text.
        t.picture = record->facts().dvInfoValid ? record->texts().video + (wide ? QStringLiteral(" 16x9)") : QStringLiteral(" 4x3)"))
                                                : record->texts().video;
    }
    // Maps the position in [start, stop] onto 0..1000: with start 0, stop 2000 and position 500
    // the slider gets 250. Otherwise the value stays -1, so Tick leaves the slider where it is.
    if (position.running && position.position >= 0 && position.stop > position.start)
        t.sliderPosition = int((position.position - position.start) * kSliderMax / (position.stop - position.start));
    t.timeStamp = TimeStampText(position.position, position.frameRate);
    return t;
}

QString VueMessage(int kind, const QString &path, const QString &codec)
{
    const QString head = QStringLiteral("<br><br><br><b><i><SIZE 14>Video not available</size></i></b><br><br>");
    const QString file = QStringLiteral("The file<br><br><b><color blue>") + path + QStringLiteral("</color></b>");
    const QString noFilter =
        QStringLiteral("There is no directshow filter on your system that can decompress the<br><B><COLOR BLUE>codec ")
        + codec;
    // Kinds 1 to 5 name the file, 6 to 8 name the codec with an audio note, and 9 names the
    // command path. Any other kind gives an empty text, which the caller detects.
    switch (kind) {
    case 1: return head + file + QStringLiteral("<br>is not found.");
    case 2:
        return head + file + QStringLiteral("<br><br>seems to have a non standard DV codec.<br>")
               + QStringLiteral("To show the video, try to change the codec \"%1\" to \"dvsd\".").arg(codec);
    case 3: return head + file + QStringLiteral("<br><br>has only audio streams");
    case 4: return head + file + QStringLiteral("<br><br>seems not to be a correct AVI file.");
    case 5: return head + file + QStringLiteral("<br><br>seems not to be a correct DV file.");
    case 6: return head + noFilter + QStringLiteral("</COLOR></B><br><br><i>You can play the Audio</i>");
    case 7: return head + noFilter + QStringLiteral("</COLOR></B><br><br><i>Unknown audio</i>");
    case 8: return head + noFilter + QStringLiteral("</COLOR></B><br><br><i>No Audio</i>");
    case 9:
        return head + QStringLiteral("Temporary break of the video<br>to execute a command<br><br><b><color blue>") + path
               + QStringLiteral("</color></b>");
    default: return {};
    }
}

// --- the view ---

TVueFrame::TVueFrame(Tviewdm &playback, QWidget *parent)
    : QWidget(parent), m_playback(playback),
      m_datecodeFormat(settings::DefaultString(u"FormatAfficherDatecode"))
{
    // The view takes keyboard focus by click and by tab.
    setFocusPolicy(Qt::StrongFocus);
    // A black panel fills the picture rectangle behind the video window, so the area stays black
    // when no picture is shown.
    m_panel = new QWidget(this);
    m_panel->setAutoFillBackground(true);
    QPalette black = m_panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_panel->setPalette(black);

    m_vw = new TVideoWindow(this);
    // Routes the video window's mouse and context-menu events through eventFilter.
    m_vw->installEventFilter(this);
    m_vw->setMouseTracking(false);

    m_tb = new QSlider(Qt::Horizontal, this);
    m_tb->setRange(0, kSliderMax);
    // A click in the groove goes to the point clicked, as media players do.
    auto *absolute = new TAbsoluteSliderStyle;
    // The slider does not take ownership of a style set on it, so parenting the style to the
    // slider ties its lifetime to the slider.
    absolute->setParent(m_tb);
    m_tb->setStyle(absolute);
    m_tb->setToolTip(QStringLiteral("Trackbar to navigate through the video.\nOne may also use the arrow keys from the "
                                    "keyboard\nas well as F8 and F9 to change the scene."));
    m_tb->installEventFilter(this);
    // While the handle is held, ticks stop, so they neither move the slider under the mouse nor
    // change the texts. sliderReleased starts the timer again.
    connect(m_tb, &QSlider::sliderPressed, this, [this] {
        m_sliderHeld = true;
        stopTimer40();
    });
    connect(m_tb, &QSlider::sliderReleased, this, &TVueFrame::sliderReleased);
    // actionTriggered is emitted before the new value is set. Deferring sliderReleased to the
    // event loop lets it read the value after the action has been applied.
    connect(m_tb, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the groove and keys move the slider without a press.
        if (action != QAbstractSlider::SliderMove && !m_sliderHeld)
            QTimer::singleShot(0, this, &TVueFrame::sliderReleased);
    });

    m_labTimeStamp = new QLabel(this);
    m_labTimeStamp->setAlignment(Qt::AlignCenter);
    QPalette navy = m_labTimeStamp->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_labTimeStamp->setPalette(navy);

    m_rxVue = new TLinkEdit(this);
    m_rxVue->setTextAlignment(Qt::AlignHCenter);
    m_rxVue->setFrameShape(QFrame::NoFrame);
    m_rxVue->hide();

    m_shape = new TCornerSquare(this);
    m_shape->setToolTip(
        QStringLiteral("Click on this corner to display or hide\nthe sliders for setting the position of inlay."));
    m_shape->installEventFilter(this);
    m_shape->hide();

    m_incrustHorz = new QSlider(Qt::Horizontal, this);
    m_incrustVert = new QSlider(Qt::Vertical, this);
    for (QSlider *s : {m_incrustHorz, m_incrustVert}) {
        s->setRange(0, kSliderMax);
        s->setPageStep(100);
        s->setSingleStep(100);
        s->hide();
        connect(s, &QSlider::sliderPressed, this, &TVueFrame::inlaySliderPressed);
        connect(s, &QSlider::sliderReleased, this, &TVueFrame::inlaySliderReleased);
    }
    // Emits only on a real change, so repeated values do not report the position again.
    connect(m_incrustHorz, &QSlider::valueChanged, this, [this](int v) {
        if (m_inlayX == v)
            return;
        m_inlayX = v;
        emit inlayPositionChosen(m_inlayX, m_inlayY);
    });
    // The vertical slider grows upward, so y is stored as 1000 - value: the top of the slider
    // (value 1000) is y 0.
    connect(m_incrustVert, &QSlider::valueChanged, this, [this](int v) {
        if (m_inlayY == kSliderMax - v)
            return;
        m_inlayY = kSliderMax - v;
        emit inlayPositionChosen(m_inlayX, m_inlayY);
    });

    m_timer1 = new QTimer(this);
    m_timer1->setInterval(kTickMs);
    connect(m_timer1, &QTimer::timeout, this, &TVueFrame::Tick);
    // Positions pushed by the playback move the slider with its signals blocked and are ignored
    // while the user holds the handle.
    connect(&m_playback, &Tviewdm::sliderMoved, this, [this](int value) {
        if (!m_sliderHeld) {
            const QSignalBlocker block(m_tb);
            m_tb->setValue(value);
        }
    });

    // The playback renders into this view's window from now on; the destructor hands it back.
    m_playback.setVideoWindow(m_vw);
    ShowNoFile();
}

TVueFrame::~TVueFrame()
{
    // Detaches only when the playback still uses this view's window, leaving in place a window set
    // by anyone else.
    if (m_playback.videoWindow() == m_vw)
        m_playback.setVideoWindow(nullptr);
}

TVideoWindow *TVueFrame::videoWindow() const
{
    return m_vw;
}

bool TVueFrame::timerActive() const
{
    return m_timer1->isActive();
}

void TVueFrame::startTimer40()
{
    m_timer1->start();
}

void TVueFrame::stopTimer40()
{
    m_timer1->stop();
}

int TVueFrame::timeStampFontSize() const
{
    return m_labTimeStamp->font().pointSize();
}

QString TVueFrame::messageMarkup() const
{
    return m_rxVue->richText();
}

bool TVueFrame::messageVisible() const
{
    return !m_rxVue->isHidden();
}

bool TVueFrame::sliderVisible() const
{
    return !m_tb->isHidden();
}

void TVueFrame::setDatecodeFormat(const QString &format)
{
    m_datecodeFormat = format;
}

QSize TVueFrame::pictureSize() const
{
    // Gives an empty size without a record or stored dimensions; a file without DV info keeps its
    // stored size.
    if (!m_record)
        return {};
    const TVideoFileFacts &f = m_record->facts();
    if (f.width <= 0 || f.height <= 0)
        return {};
    if (!f.dvInfoValid)
        return {f.width, f.height};
    // DV pictures are shown at their display aspect, from the latest frame once one passed.
    const TSceneDetectSnapshot s = m_playback.frameSnapshot();
    const bool wide = s.framePassed ? s.current.is16x9 : f.is16x9();
    // The DV width is derived from the height: 576 lines give 1024 for 16x9 and 768 for 4x3.
    return {wide ? f.height * 16 / 9 : f.height * 4 / 3, f.height};
}

QImage TVueFrame::currentPicture() const
{
    const QImage picture = m_playback.currentPicture();
    const QSize shown = pictureSize();
    // Returns the picture as it is when it is null, when no size is known or when the sizes match.
    // Otherwise it is stretched to the display size, for example 720x576 to 1024x576.
    if (picture.isNull() || !shown.isValid() || shown == picture.size())
        return picture;
    return picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// --- states ---

void TVueFrame::ShowFile(TaviFichier *record)
{
    m_record = record;
    // A null record goes to the no-file state.
    if (!record) {
        ShowNoFile();
        return;
    }
    m_playback.setVideoWindow(m_vw);
    // The open waits for its first picture, handling events: a tick in that
    // wait would hand texts of a file that may yet fail to show.
    m_opening = true;
    const Tviewdm::TOpenOutcome outcome = m_playback.OpenForViewing(record);
    m_opening = false;
    switch (outcome.show) {
    case Tviewdm::TShow::Video: ShowVideo(); break;
    case Tviewdm::TShow::PausedNoVideo: ShowPausedNoVideo(outcome.kind); break;
    case Tviewdm::TShow::NoVideo: ShowNoVideo(outcome.kind); break;
    }
    // An immediate tick sets the labels for the new state without waiting for the timer; Tick
    // itself returns when the file is not shown.
    Tick();
}

void TVueFrame::ShowNoFile()
{
    // Clears the record, hides every child except the black panel and stops ticking.
    m_record = nullptr;
    m_videoShown = false;
    m_rxVue->setRichText({});
    for (QWidget *w : std::initializer_list<QWidget *>{m_vw, m_tb, m_labTimeStamp, m_shape, m_rxVue, m_incrustHorz,
                                                       m_incrustVert})
        w->hide();
    m_panel->show();
    stopTimer40();
    Layout();
}

void TVueFrame::showMessage(int kind)
{
    const QString path = m_record ? m_record->fullPath() : QString();
    const QString codec = m_record ? m_record->texts().codec : QString();
    // For kind 9 only the file name is shown, so "/tmp/run.sh" becomes "run.sh".
    const QString shownPath = kind == 9 ? QFileInfo(path).fileName() : path;
    QString markup = VueMessage(kind, shownPath, codec);
    // An unknown kind still shows a fixed error text instead of an empty message.
    if (markup.isEmpty())
        markup = QStringLiteral("Please tell Orin Brontel that occurred the failure: Error in AfficherCode");
    m_rxVue->setRichText(markup);
    m_rxVue->show();
    // Raised so the message lies above the panel and the other children.
    m_rxVue->raise();
}

void TVueFrame::ShowNoVideo(int kind)
{
    m_videoShown = false;
    showMessage(kind);
    for (QWidget *w : std::initializer_list<QWidget *>{m_vw, m_tb, m_labTimeStamp, m_shape, m_incrustHorz,
                                                       m_incrustVert})
        w->hide();
    m_panel->show();
    Layout();
}

void TVueFrame::ShowPausedNoVideo(int kind)
{
    // Unlike ShowNoVideo, this keeps the position slider and the time stamp, so the position can
    // still be moved while the message replaces the picture.
    m_videoShown = false;
    showMessage(kind);
    m_vw->hide();
    m_shape->hide();
    m_incrustHorz->hide();
    m_incrustVert->hide();
    m_tb->show();
    m_labTimeStamp->show();
    Layout();
}

void TVueFrame::ShowVideo()
{
    m_videoShown = true;
    m_rxVue->hide();
    m_vw->show();
    m_shape->show();
    m_shape->raise();
    m_tb->show();
    m_labTimeStamp->show();
    // The inlay sliders follow the editing flag, so an edit mode turned on earlier comes back with
    // the video.
    m_incrustHorz->setVisible(m_inlayEditing);
    m_incrustVert->setVisible(m_inlayEditing);
    Layout();
    // The timer starts only in the video state.
    startTimer40();
}

void TVueFrame::setInlayEditing(bool on)
{
    m_inlayEditing = on;
    // The sliders appear only while editing and while video is shown. The flag is kept, so
    // ShowVideo can restore them.
    m_incrustHorz->setVisible(on && m_videoShown);
    m_incrustVert->setVisible(on && m_videoShown);
    if (on) {
        m_incrustHorz->raise();
        m_incrustVert->raise();
    }
}

void TVueFrame::setInlayPosition(int x, int y)
{
    // Both values are clamped to 0..1000. Blocking the sliders keeps their valueChanged handlers
    // from emitting inlayPositionChosen for a position set from outside.
    m_inlayX = std::clamp(x, 0, kSliderMax);
    m_inlayY = std::clamp(y, 0, kSliderMax);
    const QSignalBlocker h(m_incrustHorz), v(m_incrustVert);
    m_incrustHorz->setValue(m_inlayX);
    m_incrustVert->setValue(kSliderMax - m_inlayY);
}

void TVueFrame::setFullScreen(bool on)
{
    // A repeated request does nothing.
    if (m_fullScreen == on)
        return;
    m_fullScreen = on;
    if (on) {
        // The video window leaves the view and covers the screen.
        m_vw->setParent(nullptr);
        m_vw->setWindowFlag(Qt::FramelessWindowHint, true);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_vw->setGeometry(screen->geometry());
        m_vw->setFullScreen(true);
    } else {
        m_vw->setFullScreen(false);
        m_vw->setParent(this);
        m_vw->setWindowFlag(Qt::FramelessWindowHint, false);
        // A widget given a new parent is hidden until it is shown again, so its visibility is
        // restored from m_videoShown.
        m_vw->setVisible(m_videoShown);
    }
    // Layout recomputes the rectangles for the new mode.
    Layout();
}

// --- layout ---

void TVueFrame::resizeEvent(QResizeEvent *)
{
    Layout();
}

void TVueFrame::Layout()
{
    QFont stampFont(QStringLiteral("Times New Roman"));
    // The stamp font size follows the view width.
    stampFont.setPointSize(TimeStampFontSize(width()));
    m_labTimeStamp->setFont(stampFont);
    const int stampHeight = QFontMetrics(stampFont).height() + 4;

    // The bottom band is at least kMargin and fits the stamp plus 4 pixels.
    const int bottom = std::max(kMargin, stampHeight + 4);
    // The position slider sits above the picture: room for it, whatever the height.
    const int top = std::max(kMargin, kSliderAbove + 4);
    // Sizes are clamped to zero, so a very small view gives an empty area rather than a negative
    // one.
    const QRect available(kMargin, top, std::max(0, width() - 2 * kMargin), std::max(0, height() - top - bottom));

    QSize picture = pictureSize();
    // Without a known picture size, the fit uses the message box size or the whole area, so the
    // panel still gets a rectangle.
    if (!picture.isValid() || picture.isEmpty())
        picture = m_rxVue->size().isEmpty() ? available.size() : m_rxVue->size();

    // In full screen the video rectangle is fitted to the whole screen in the window's own
    // coordinates. m_pictureRect is still fitted in the view, so the slider, stamp and panel keep
    // their places.
    if (m_fullScreen) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect whole = screen ? QRect(QPoint(0, 0), screen->geometry().size()) : m_vw->rect();
        m_vw->setVideoRect(FitPicture(whole, picture.width(), picture.height()));
        m_pictureRect = FitPicture(available, picture.width(), picture.height());
    } else {
        // In a window the video window's geometry itself is the fitted picture.
        m_pictureRect = FitPicture(available, picture.width(), picture.height());
        m_vw->setGeometry(m_pictureRect);
        m_vw->setVideoRect({});
    }
    const QRect &r = m_pictureRect;
    m_panel->setGeometry(r);

    // The message box is capped at 460x300 and centred in the available area.
    const QSize message(std::min(available.width(), 460), std::min(available.height(), 300));
    m_rxVue->setGeometry(QRect(available.left() + (available.width() - message.width()) / 2,
                               available.top() + (available.height() - message.height()) / 2, message.width(),
                               message.height()));

    // The stamp spans the whole view width, 4 pixels below the picture.
    m_labTimeStamp->setGeometry(0, r.bottom() + 1 + 4, width(), stampHeight);
    const int sliderHeight = m_tb->sizeHint().height();
    // The position slider extends 8 pixels past each side of the picture and starts kSliderAbove
    // pixels above it, clamped to the top edge, with its height capped at 26.
    m_tb->setGeometry(r.left() - 8, std::max(0, r.top() - kSliderAbove), r.width() + 16, std::min(sliderHeight, 26));
    const int hHeight = m_incrustHorz->sizeHint().height();
    // The inlay sliders lie inside the picture along its bottom and right edges, 4 pixels in.
    m_incrustHorz->setGeometry(r.left() - 8, r.bottom() + 1 - 4 - hHeight, r.width() + 16, hHeight);
    const int vWidth = m_incrustVert->sizeHint().width();
    m_incrustVert->setGeometry(r.right() + 1 - 4 - vWidth, r.top() - 8, vWidth, r.height() + 16);
    m_shape->move(r.right() + 1 - 4 - m_shape->width(), r.bottom() + 1 - 4 - m_shape->height());
    // Raised last so that the square, and the inlay sliders while editing, stay above the video
    // window after geometry changes.
    m_shape->raise();
    if (m_inlayEditing) {
        m_incrustHorz->raise();
        m_incrustVert->raise();
    }
}

// --- tick and navigation ---

void TVueFrame::Tick()
{
    // A file that is not shown has no frame texts: the panel keeps what its
    // record says.
    if (!m_record || m_opening || !m_playback.shown() || m_playback.record() != m_record)
        return;
    TVuePosition position;
    // The playback is known to be shown here, so the slider position depends only on whether the
    // handle is held.
    position.running = m_playback.shown() && !m_sliderHeld;
    position.position = m_playback.currentPosition();
    position.start = m_playback.rangeStart();
    position.stop = m_playback.rangeEnd();
    // A rate of 0 makes the time stamp count 100 ns units instead of frames.
    position.frameRate = m_playback.framesFormat() ? m_playback.frameRate() : 0;
    position.displayShift = m_playback.displayShift();
    const TVueTexts texts = MakeVueTexts(m_playback.frameSnapshot(), m_record, position, m_datecodeFormat);
    // A value of -1 leaves the slider alone. The blocker keeps this programmatic move from
    // reaching the slider's listeners as a change.
    if (texts.sliderPosition >= 0 && !m_sliderHeld) {
        const QSignalBlocker block(m_tb);
        m_tb->setValue(texts.sliderPosition);
    }
    m_labTimeStamp->setText(texts.timeStamp);
    emit textsReady(texts);
}

void TVueFrame::step(qint64 frames, qint64 units)
{
    // Steps by frames when the playback counts frames at a known rate; otherwise it steps by 100
    // ns units.
    if (m_playback.framesFormat() && m_playback.frameRate() > 0)
        m_playback.StepFrames(int(frames));
    else
        m_playback.StepTime(units);
    Tick();
}

void TVueFrame::StepFrame(int direction)
{
    // One frame, or 400,000 units (40 ms, one frame at 25 fps).
    step(direction, qint64(direction) * 400000);
}

void TVueFrame::StepSecond(int direction)
{
    // One second is the rate rounded to whole frames, for example 29.97 gives 30, or 10,000,000
    // units.
    step(qint64(direction) * std::llround(m_playback.frameRate()), qint64(direction) * 10000000);
}

void TVueFrame::StepMinute(int direction)
{
    // One minute is 60 × rate frames rounded, 1500 at 25 fps, or 600,000,000 units.
    step(qint64(direction) * std::llround(m_playback.frameRate() * 60), qint64(direction) * 600000000);
}

void TVueFrame::GoToStart()
{
    m_playback.SeekAndShow(m_playback.rangeStart());
    Tick();
}

void TVueFrame::GoToEnd()
{
    m_playback.SeekAndShow(m_playback.rangeEnd());
    Tick();
}

void TVueFrame::sliderReleased()
{
    m_sliderHeld = false;
    const qint64 start = m_playback.rangeStart(), stop = m_playback.rangeEnd();
    // Maps thousandths back onto the range in 64 bits: with start 0, stop 2000 and value 250 the
    // seek goes to 500.
    m_playback.SeekAndShow(start + qint64(m_tb->value()) * (stop - start) / kSliderMax);
    // Restarts the timer that the handle press stopped.
    startTimer40();
    Tick();
}

// --- mouse ---

void TVueFrame::pictureMouse(const QPoint &pos, bool press)
{
    const QSize size = m_vw->size();
    // A window of zero size is ignored, which also keeps the divisions below from dividing by
    // zero.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    if (press) {
        // On a press, the pipeline's state is saved and playback starts. The release pauses it
        // again only if it was not running before the press.
        m_heldState = int(m_playback.state());
        m_pictureHeld = true;
        m_playback.Play();
    }
    // Converts pixels to thousandths, so x 360 in a 720-wide window gives 500. Values are clamped
    // for drags outside the window.
    const int x = std::clamp(int(qint64(pos.x()) * kSliderMax / size.width()), 0, kSliderMax);
    const int y = std::clamp(int(qint64(pos.y()) * kSliderMax / size.height()), 0, kSliderMax);
    setInlayPosition(x, y);
    // Emitted here because setInlayPosition blocks the sliders' own signals.
    emit inlayPositionChosen(x, y);
}

void TVueFrame::inlaySliderPressed()
{
    // True only when this press had to start playback. The volume is saved and set to 0, so
    // dragging plays silently; the release restores the volume and pauses.
    m_inlayRunning = m_playback.state() != TPipeline::TState::Running;
    if (m_inlayRunning) {
        m_restoreVolume = m_playback.volume();
        m_playback.SetVolume(0);
        m_playback.Play();
    }
}

void TVueFrame::inlaySliderReleased()
{
    if (m_inlayRunning) {
        m_inlayRunning = false;
        m_playback.SetVolume(m_restoreVolume);
        m_playback.Pause();
    }
}

bool TVueFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the corner square is consumed and reported as a click.
    if (watched == m_shape && event->type() == QEvent::MouseButtonPress) {
        emit cornerClicked();
        return true;
    }
    // Hovering the position slider gives the view keyboard focus.
    if (watched == m_tb && event->type() == QEvent::Enter)
        setFocus();
    // While editing the inlay, every press, move and release on the video window is consumed.
    // Moves count only after a press.
    if (watched == m_vw && m_inlayEditing) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pictureMouse(static_cast<QMouseEvent *>(event)->position().toPoint(), true);
            return true;
        case QEvent::MouseMove:
            if (m_pictureHeld)
                pictureMouse(static_cast<QMouseEvent *>(event)->position().toPoint(), false);
            return true;
        case QEvent::MouseButtonRelease:
            if (m_pictureHeld) {
                m_pictureHeld = false;
                if (TPipeline::TState(m_heldState) != TPipeline::TState::Running)
                    m_playback.Pause();
            }
            return true;
        default: break;
        }
    }
    // Context-menu requests from the video window are forwarded with their global position, as
    // contextMenuEvent does for the rest of the view.
    if (watched == m_vw && event->type() == QEvent::ContextMenu) {
        emit contextMenuWanted(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TVueFrame::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuWanted(event->globalPos());
}

#include "moc_uvueframe.cpp"
