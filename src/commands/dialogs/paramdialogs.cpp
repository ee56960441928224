/*
 * Builds the modal dialogs that collect the parameters of the time-difference, overwrite-datecode,
 * codec, frame-rate and split-in-scenes commands, and returns each parameter as text, or nothing
 * when the user cancels. TDateTimeFields groups a date editor and hour, minute and second spin
 * boxes, and converts between them and a TDateTime counted in days. TDecalageForm works out a
 * difference in days, either from whole hours or from a new date measured against a reference
 * date. It can report each provisional difference to a hook while the dialog is open. TChoiceForm
 * is the base of the codec and frame-rate dialogs: radio buttons whose last one takes a typed
 * value, with subclasses supplying the suggestion, the check and the refusal text. Callers call
 * start before run, and the overloads without a TDialogChoice remember the last accepted choice in
 * a static.
 */
#include "commands/dialogs/paramdialogs.h"

#include "avi/records/avifichier.h"
#include "commands/commandparams.h"
#include "commands/renamecommands.h"
#include "dv/datecode.h"
#include "framework/preferencesman.h"
#include "scenes/sceneproducers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Gives null for any list entry that is not a TaviFichier, and callers then fall back to defaults.
const TaviFichier *AsVideo(const TAbstractListFichier *fichier)
{
    return dynamic_cast<const TaviFichier *>(fichier);
}

// Now, to the second (datecodes have no finer resolution).
TDateTime NowToTheSecond()
{
    const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
    // TDateTime counts days, so the value is scaled to seconds, rounded half up, and scaled back;
    // for example 12:00:00.6 becomes 12:00:01.
    return std::floor(now * 86400.0 + 0.5) / 86400.0;
}

// A difference of whole seconds, free of the float noise of a subtraction.
double WholeSeconds(double days)
{
    // Rounds to the nearest whole second, so a subtraction that gives 3599.9999 seconds becomes
    // exactly 3600 seconds, one twenty-fourth of a day.
    return double(std::llround(days * 86400.0)) / 86400.0;
}

QSpinBox *Spin(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    return spin;
}

// A date field with hour, minute and second fields, in a group.
class TDateTimeFields
{
public:
    // Every widget is a child of group, so the group owns them and this struct only keeps
    // pointers. The date is held within years 100 to 9999.
    TDateTimeFields(QWidget *parent, const QString &title)
    {
        group = new QGroupBox(title, parent);
        date = new QDateEdit(group);
        date->setObjectName(QStringLiteral("date"));
        date->setCalendarPopup(true);
        date->setMinimumDate(QDate(100, 1, 1));
        date->setMaximumDate(QDate(9999, 12, 31));
        hour = Spin(group, "hour", 0, 23);
        minute = Spin(group, "minute", 0, 59);
        second = Spin(group, "second", 0, 59);
        auto *row = new QHBoxLayout(group);
        row->addWidget(date);
        row->addWidget(hour);
        row->addWidget(new QLabel(QStringLiteral("h"), group));
        row->addWidget(minute);
        row->addWidget(new QLabel(QStringLiteral("m"), group));
        row->addWidget(second);
        row->addWidget(new QLabel(QStringLiteral("s"), group));
    }

    // A value DecodeDateTime rejects leaves every field as it was. Setting the fields emits their
    // change signals unless setBlocked(true) is in force.
    void set(TDateTime value)
    {
        TDateTimeParts parts;
        if (!DecodeDateTime(value, parts))
            return;
        date->setDate(QDate(parts.year, parts.month, parts.day));
        hour->setValue(parts.hour);
        minute->setValue(parts.minute);
        second->setValue(parts.second);
    }
    TDateTime value() const
    {
        const QDate d = date->date();
        // Only whole seconds come back, because the fields hold nothing finer.
        return EncodeDateTime(d.year(), d.month(), d.day(), hour->value(), minute->value(), second->value());
    }
    // Calls changed on every edit of a field.
    void onChange(QObject *context, const std::function<void()> &changed)
    {
        // Passing context ties each connection to that object, so Qt drops it when the object is
        // destroyed.
        QObject::connect(date, &QDateEdit::dateChanged, context, changed);
        for (QSpinBox *spin : {hour, minute, second})
            QObject::connect(spin, &QSpinBox::valueChanged, context, changed);
    }
    // Wrapped around programmatic set calls, so that onChange callbacks do not fire once for each
    // field.
    void setBlocked(bool blocked)
    {
        date->blockSignals(blocked);
        for (QSpinBox *spin : {hour, minute, second})
            spin->blockSignals(blocked);
    }

    QGroupBox *group = nullptr;
    QDateEdit *date = nullptr;
    QSpinBox *hour = nullptr;
    QSpinBox *minute = nullptr;
    QSpinBox *second = nullptr;
};

QDialogButtonBox *OkCancel(QDialog *dialog)
{
    // Only Cancel is wired here; each dialog connects accepted itself, because each one decides
    // differently whether OK may close it.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// "Fix a time difference"
class TDecalageForm : public QDialog
{
public:
    TDecalageForm(QWidget *parent, const TAbstractListFichier *active, bool advanced, const TTimeDifferenceHooks &hooks)
        : QDialog(parent), m_hooks(hooks), m_newDate(this, QStringLiteral("New date"))
    {
        setWindowTitle(QStringLiteral("Fix a time difference"));
        const TaviFichier *video = AsVideo(active);
        // The first datecode is the reference when the file has one above 0; otherwise the current
        // time to the second is used.
        const TDateTime first = video ? video->facts().firstDatecode.value_or(0) : 0;
        m_reference = first > 0 ? first : NowToTheSecond();
        // The shift is in days and is added to the reference to give the date shown at opening.
        const double shift = video ? video->displayShift() : 0;

        m_advanced = new QCheckBox(QStringLiteral("Advanced"), this);
        m_advanced->setObjectName(QStringLiteral("advanced"));
        m_hours = Spin(this, "hours", -23, 23);
        m_simple = new QWidget(this);
        auto *simpleRow = new QHBoxLayout(m_simple);
        simpleRow->setContentsMargins(0, 0, 0, 0);
        simpleRow->addWidget(m_hours);
        simpleRow->addWidget(new QLabel(QStringLiteral("hours"), m_simple));
        simpleRow->addStretch();
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("difference"));
        auto *reset = new QPushButton(QStringLiteral("Reset to 0"), this);
        reset->setObjectName(QStringLiteral("reset"));
        QDialogButtonBox *buttons = OkCancel(this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_advanced);
        layout->addWidget(m_simple);
        layout->addWidget(m_newDate.group);
        layout->addWidget(m_text);
        layout->addWidget(reset);
        layout->addWidget(buttons);

        // The shift is rounded to whole hours and clamped to plus or minus 23; for example a shift
        // of 0.1 day is 2.4 hours and starts as 2.
        m_hours->setValue(qBound(-23, int(std::lround(shift * 24)), 23));
        m_newDate.set(m_reference + shift);
        // Set before any signal is connected, so this setup does not call changed or the hook.
        m_advanced->setChecked(advanced);
        showMode();
        // Read back from the fields, so in simple mode a shift of 0.1 day starts as 2/24 rather
        // than 0.1.
        m_difference = fromFields();
        showDifference();

        // Connections come after the initial fill, so the hook is called only for edits the user
        // makes.
        connect(m_hours, &QSpinBox::valueChanged, this, [this] { changed(); });
        m_newDate.onChange(this, [this] { changed(); });
        connect(m_advanced, &QCheckBox::toggled, this, [this] {
            showMode();
            changed();
        });
        connect(reset, &QPushButton::clicked, this, [this] {
            // Both the hours and the new date are reset with signals blocked, so either mode reads
            // 0 and changed runs once.
            m_hours->blockSignals(true);
            m_hours->setValue(0);
            m_hours->blockSignals(false);
            m_newDate.setBlocked(true);
            m_newDate.set(m_reference);
            m_newDate.setBlocked(false);
            changed();
        });
    }

    // In days; AskTimeDifference copies it out when OK is pressed.
    double difference() const { return m_difference; }
    bool advanced() const { return m_advanced->isChecked(); }

private:
    double fromFields() const
    {
        // Advanced mode gives the new date minus the reference in whole seconds; simple mode gives
        // hours over 24, so 3 hours is 0.125 day.
        if (m_advanced->isChecked())
            return WholeSeconds(m_newDate.value() - m_reference);
        return m_hours->value() / 24.0;
    }
    void showMode()
    {
        m_simple->setVisible(!m_advanced->isChecked());
        m_newDate.group->setVisible(m_advanced->isChecked());
    }
    void showDifference() { m_text->setText(TimeDifferenceText(m_difference)); }
    // Keeps m_difference and its label current and passes each provisional value to shiftChanged,
    // when that hook is set.
    void changed()
    {
        m_difference = fromFields();
        showDifference();
        if (m_hooks.shiftChanged)
            m_hooks.shiftChanged(m_difference);
    }

    // Held by reference, so the hooks object must outlive the dialog; AskTimeDifference passes its
    // own parameter, which does.
    const TTimeDifferenceHooks &m_hooks;
    TDateTime m_reference = 0;
    double m_difference = 0;
    QCheckBox *m_advanced = nullptr;
    QWidget *m_simple = nullptr;
    QSpinBox *m_hours = nullptr;
    // Built with the group before the constructor body runs, because the body lays it out and
    // fills it.
    TDateTimeFields m_newDate;
    QLabel *m_text = nullptr;
};

// The choices of a codec or frame-rate dialog: radio buttons, the last one
// "personalized" with its edit, and a line for what OK refuses.
class TChoiceForm : public QDialog
{
public:
    // Each button's id is its index, so checkedId is the choice index and is -1 while nothing is
    // checked. The last entry of choices is the one that uses the edit.
    TChoiceForm(QWidget *parent, const QString &caption, const QStringList &choices, const QString &editLabel)
        : QDialog(parent)
    {
        setWindowTitle(caption);
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < choices.size(); ++i) {
            auto *button = new QRadioButton(choices[i], this);
            button->setObjectName(QStringLiteral("choice%1").arg(i));
            m_group.addButton(button, i);
            layout->addWidget(button);
        }
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("personalized"));
        auto *form = new QFormLayout;
        form->addRow(editLabel, m_edit);
        layout->addLayout(form);
        m_refused = new QLabel(this);
        m_refused->setStyleSheet(QStringLiteral("color: red"));
        m_refused->hide();
        layout->addWidget(m_refused);
        QDialogButtonBox *buttons = OkCancel(this);
        // OK closes the dialog only when valueOf accepts the choice and text; otherwise the red
        // line shows the refusal and the dialog stays open.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (const std::optional<QString> value = valueOf(m_group.checkedId(), m_edit->text())) {
                m_value = *value;
                accept();
            } else {
                m_refused->setText(refusal());
                m_refused->show();
            }
        });
        layout->addWidget(buttons);
        // The edit can be typed into only while the last, personalized button is checked.
        connect(&m_group, &QButtonGroup::idToggled, this, [this] { m_edit->setEnabled(m_group.checkedId() == personalized()); });
    }

    // Opens on the previous choice, or on the one the file suggests.
    void start(const TDialogChoice &previous, const TAbstractListFichier *active)
    {
        // A negative choice means nothing has been accepted yet, so the file's values are
        // suggested instead.
        if (previous.choice >= 0) {
            m_edit->setText(previous.personalized);
            select(previous.choice);
        } else {
            suggest(AsVideo(active));
        }
        // Also covers the case where no button ended up checked, where idToggled never fires.
        m_edit->setEnabled(m_group.checkedId() == personalized());
    }
    // Records the choice and the edit text only when the dialog is accepted, so cancelling keeps
    // the earlier memory. It returns the value stored by the OK handler.
    std::optional<QString> run(TDialogChoice &previous)
    {
        if (exec() != QDialog::Accepted)
            return std::nullopt;
        previous.choice = m_group.checkedId();
        previous.personalized = m_edit->text();
        return m_value;
    }

protected:
    virtual void suggest(const TaviFichier *video) = 0;
    virtual std::optional<QString> valueOf(int choice, const QString &edit) const = 0;
    virtual QString refusal() const = 0;

    // The index of the last button; for example 3 when there are four choices.
    int personalized() const { return int(m_group.buttons().size()) - 1; }
    void select(int choice)
    {
        // An out-of-range stored choice is clamped; for example 7 with four buttons selects button
        // 3.
        if (QAbstractButton *button = m_group.button(qBound(0, choice, personalized())))
            button->setChecked(true);
    }
    QLineEdit *edit() const { return m_edit; }

private:
    // A plain member rather than a child widget, while the buttons it groups are children of the
    // dialog.
    QButtonGroup m_group;
    QLineEdit *m_edit = nullptr;
    QLabel *m_refused = nullptr;
    QString m_value;
};

// "Fix the video codec"
class TCodecForm final : public TChoiceForm
{
public:
    explicit TCodecForm(QWidget *parent)
        : TChoiceForm(parent, QStringLiteral("Fix the video codec"),
                      {QStringLiteral("dvsd (Microsoft)"), QStringLiteral("dsvd"), QStringLiteral("CDVC (Canopus)"),
                       QStringLiteral("personalized")},
                      QStringLiteral("Personalized codec"))
    {
        // At most four characters can be typed, matching the left(4) in valueOf.
        edit()->setMaxLength(4);
    }

protected:
    void suggest(const TaviFichier *video) override
    {
        const QString code = video ? video->texts().codec : QString();
        // The file's codec is trimmed and lowercased before matching, so "DVSD " selects choice 0.
        const int known = kCodes.indexOf(code.trimmed().toLower());
        if (known >= 0) {
            select(known);
        } else {
            // A codec that is not on the list is put in the edit, and the personalized button is
            // selected.
            edit()->setText(code);
            select(personalized());
        }
    }
    std::optional<QString> valueOf(int choice, const QString &text) const override
    {
        // Fixed choices map by index to kResults, which can differ in case from kCodes; "cdvc"
        // gives "CDVC".
        if (choice >= 0 && choice < int(kCodes.size()))
            return kResults[choice];
        if (choice != personalized())
            return std::nullopt;
        // Only the first four characters are checked by CodecParameter, and nothing comes back
        // when it refuses them, which shows the refusal.
        return CodecParameter(text.left(4));
    }
    QString refusal() const override { return QStringLiteral("A codec is one to four letters or digits"); }

private:
    // Kept in step with the first three buttons and with kResults, index by index.
    const QStringList kCodes = {QStringLiteral("dvsd"), QStringLiteral("dsvd"), QStringLiteral("cdvc")};
    const QStringList kResults = {QStringLiteral("dvsd"), QStringLiteral("dsvd"), QStringLiteral("CDVC")};
};

// "Fix the video framerate"
class TFrequenceForm final : public TChoiceForm
{
public:
    explicit TFrequenceForm(QWidget *parent)
        : TChoiceForm(parent, QStringLiteral("Fix the video framerate"),
                      {QStringLiteral("25 frames/sec (Pal)"), QStringLiteral("29,97 frames/sec (NTSC)"),
                       QStringLiteral("personalized")},
                      QStringLiteral("Personalized frequency"))
    {
    }

protected:
    void suggest(const TaviFichier *video) override
    {
        // With no video the rate is 0, which matches neither preset.
        const double rate = video ? video->facts().frameRate : 0;
        if (rate == 25) {
            select(0);
        } else if (std::fabs(rate * 1001 - 30000) < 1) {
            select(1);
        } else {
            // Writes the file's rate into the edit only when the edit is empty.
            if (edit()->text().isEmpty())
                edit()->setText(LocaleFloatText(rate));
            select(personalized());
        }
    }
    std::optional<QString> valueOf(int choice, const QString &text) const override
    {
        // The two presets return the text of 25 and 29.97 through LocaleFloatText.
        if (choice == 0)
            return LocaleFloatText(25.0);
        if (choice == 1)
            return LocaleFloatText(29.97);
        if (choice != personalized())
            return std::nullopt;
        // A typed rate has to pass FrameRateParameter; a refusal yields nothing, and the dialog
        // stays open.
        const std::optional<double> rate = FrameRateParameter(text);
        if (!rate)
            return std::nullopt;
        return LocaleFloatText(*rate);
    }
    QString refusal() const override { return QStringLiteral("The frequency is a number of frames per second above 0"); }
};

} // namespace

std::optional<QString> AskTimeDifference(QWidget *parent, const TAbstractListFichier *active, double confirmed,
                                         bool &advanced, const TTimeDifferenceHooks &hooks, double &confirmedOut)
{
    // The form's hooks reference hooks, which outlives it here.
    TDecalageForm form(parent, active, advanced, hooks);
    const bool accepted = form.exec() == QDialog::Accepted;
    // The mode is handed back whether or not the dialog was accepted.
    advanced = form.advanced();
    if (!accepted) {
        // On Cancel the hook is given the confirmed value, so any preview returns to it.
        if (hooks.shiftChanged)
            hooks.shiftChanged(confirmed);
        return std::nullopt;
    }
    // Written only when accepted; the returned text carries the same difference in days.
    confirmedOut = form.difference();
    return LocaleFloatText(form.difference());
}

std::optional<QString> AskOverwriteDatecode(QWidget *parent)
{
    QDialog form(parent);
    form.setWindowTitle(QStringLiteral("Overwrite a datecode"));
    TDateTimeFields start(&form, QStringLiteral("Date of Start"));
    // Only the years a DV frame can hold.
    start.date->setDateRange(QDate(dvyear::First, 1, 1), QDate(dvyear::Last, 12, 31));
    start.set(NowToTheSecond());
    QDialogButtonBox *buttons = OkCancel(&form);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(start.group);
    layout->addWidget(buttons);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    // The chosen date and time is returned as locale text of the day count.
    return LocaleFloatText(start.value());
}

std::optional<QString> AskCodec(QWidget *parent, const TAbstractListFichier *active, TDialogChoice &previous)
{
    TCodecForm form(parent);
    form.start(previous, active);
    return form.run(previous);
}

std::optional<QString> AskCodec(QWidget *parent, const TAbstractListFichier *active)
{
    // One remembered choice per process for the codec dialog, kept apart from the frame-rate one.
    static TDialogChoice previous;
    return AskCodec(parent, active, previous);
}

std::optional<QString> AskFrameRate(QWidget *parent, const TAbstractListFichier *active, TDialogChoice &previous)
{
    TFrequenceForm form(parent);
    form.start(previous, active);
    return form.run(previous);
}

std::optional<QString> AskFrameRate(QWidget *parent, const TAbstractListFichier *active)
{
    // Kept separate from the codec static, so each dialog reopens on its own last choice.
    static TDialogChoice previous;
    return AskFrameRate(parent, active, previous);
}

std::optional<QString> AskInterval(QWidget *parent, int &intervalle)
{
    QDialog form(parent);
    form.setWindowTitle(QStringLiteral("Split in scenes"));
    auto *text = new QLabel(QStringLiteral("To create a scn file by cutting the video \r\nat regular intervals, indicate the duration in seconds:"), &form);
    // Opens with the current interval, and the edit is named so it can be found by name.
    auto *edit = new QLineEdit(QString::number(intervalle), &form);
    edit->setObjectName(QStringLiteral("interval"));
    auto *buttons = new QDialogButtonBox(&form);
    QPushButton *apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("apply"));
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    // Captured by reference in the handler; exec blocks, so it is still alive each time Apply
    // runs.
    std::optional<int> chosen;
    // Anything but a whole number above 0 leaves the dialog as it is.
    QObject::connect(apply, &QPushButton::clicked, &form, [&] {
        chosen = IntervalParameter(edit->text());
        if (chosen)
            form.accept();
    });
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(text);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (form.exec() != QDialog::Accepted || !chosen)
        return std::nullopt;
    // The caller's interval changes only when the dialog is accepted with a valid number.
    intervalle = *chosen;
    return QString::number(*chosen);
}
