// The window's "All": a Yes/No question before it searches beyond the home
// folder, then the opener's status text, and Esc stops it with what it found
// kept listed.

#include "main_fixture.h"

#include "avi/records/avifichier.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

class TOpenAllTest : public TMainWindowTest
{
protected:
    // A disk of n folders, each with one recording (hard links of one sample).
    QString makeDisk(int n)
    {
        const QString sample = MakeSampleRecording(dir, QStringLiteral("sample.avi"), {QStringLiteral("--frames"), QStringLiteral("2")});
        EXPECT_FALSE(sample.isEmpty());
        const QString disk = dir.filePath(QStringLiteral("disk"));
        for (int i = 0; i < n; ++i) {
            const QString folder = QStringLiteral("%1/f%2").arg(disk).arg(i, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            EXPECT_EQ(::link(QFile::encodeName(sample).constData(), QFile::encodeName(folder + QStringLiteral("/v.avi")).constData()), 0);
        }
        return disk;
    }
    // "All" searches the disk only, from a home folder elsewhere; each record
    // takes a while to make, so that the search lasts.
    void searchOnly(const QString &disk, int msPerFile)
    {
        form->fileList().setDiskRoots([disk] { return QStringList{disk}; });
        form->ficman().setHomeFolder(dir.filePath(QStringLiteral("home")));
        const QString format = actions.formatAfficherDatecode;
        form->fileList().setRecordFactory([format, msPerFile](const QString &path) {
            QThread::msleep(msPerFile);
            return std::make_unique<TaviFichier>(path, format);
        });
    }
    // Answers the question of "All" with the button, and returns its text.
    QString answer(QMessageBox::StandardButton button)
    {
        QString text;
        WhenModalShown([&text, button](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            ASSERT_NE(box, nullptr);
            text = box->text();
            box->button(button)->click();
        });
        act("naOpenAll")->trigger();
        return text;
    }
};

TEST_F(TOpenAllTest, AsksFirstAndANoSearchesNothing)
{
    showForm();
    const QString disk = makeDisk(3);
    searchOnly(disk, 0);
    const QString question = answer(QMessageBox::No);
    EXPECT_TRUE(question.contains(disk)) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("more than your home folder"))) << question.toStdString();
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(form->fileList().isOpening());
    EXPECT_EQ(form->fileList().count(), 0);

    answer(QMessageBox::Yes);
    ASSERT_TRUE(PumpUntil([this] { return !form->fileList().isOpening() && form->fileList().count() == 3; }));
    EXPECT_EQ(form->statusText(), QStringLiteral("Ready"));
}

TEST_F(TOpenAllTest, EscStopsTheSearchAndWhatWasFoundStaysListed)
{
    showForm();
    const int total = 60;
    const QString disk = makeDisk(total);
    searchOnly(disk, 40);
    answer(QMessageBox::Yes);
    // The window is active again once the question is answered.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(PumpUntil([this] { return form->fileList().count() >= 3; }));
    EXPECT_TRUE(form->fileList().isOpening());
    EXPECT_TRUE(form->statusText().startsWith(QStringLiteral("Analysing ") + disk)) << form->statusText().toStdString();
    EXPECT_EQ(form->statusColor(), uiform::OpenerColor());

    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->fileList().isOpening());
    const int found = form->fileList().count();
    EXPECT_GE(found, 3);
    EXPECT_LT(found, total);
    PumpUntil([] { return false; }, 400);
    EXPECT_EQ(form->fileList().count(), found) << "the search went on";
    EXPECT_EQ(form->statusText(), QStringLiteral("Ready"));
}

} // namespace
