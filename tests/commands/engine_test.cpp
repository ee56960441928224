// The command engine with fake commands: which files run, what is asked,
// what the owner receives, and how the file list changes.

#include "commands/commands.h"
#include "commands/graphcmd.h"
#include "enginefixture.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>

namespace {

// A command producing name + ".out" beside each file, recording what ran.
struct TOutCmd : Tcmd
{
    // File names in the order the execution hook was called, compared against each case's expected
    // list.
    QStringList ran;
    TOutCmd()
    {
        // The destination sits beside the source as name plus ".out", so a test that touches that
        // file makes the destination exist and triggers the overwrite question.
        OnDestination = [](TAbstractListFichier *f, const QStringList &, int) { return f->fullPath() + QStringLiteral(".out"); };
        // This hook also receives the destination path as its second argument; an empty TError
        // means success, so the file is logged as done without an error line.
        Tcmd::OnExecution = [this](TAbstractListFichier *f, const QString &, const QStringList &, TCommandEngine *, int) {
            ran << f->fileName();
            return TError();
        };
    }
};

// One row of the question table: which destinations already exist, the replies queued in order,
// the files expected to run in order, and how many questions are expected.
struct TAnswerCase
{
    const char *label;
    // Must hold exactly three entries, since the test reads indexes 0 to 2.
    std::vector<bool> destinationExists; // per file a, b, c
    std::vector<TModalResult> answers;
    QStringList ran;
    int questions;
};

class EngineAnswers : public EngineTest, public testing::WithParamInterface<TAnswerCase> {};

TEST_P(EngineAnswers, DecideWhichFilesRun)
{
    const TAnswerCase &c = GetParam();
    const QStringList names{"a.avi", "b.avi", "c.avi"};
    listFiles(names);
    // A destination is created only where the case asks for one, so a file without its ".out"
    // should run with no question.
    for (int i = 0; i < 3; ++i)
        if (c.destinationExists[size_t(i)])
            touch(names[i] + QStringLiteral(".out"));
    // Replies are consumed in order, and a question asked after they run out gets mrYes.
    answerer.answers.assign(c.answers.begin(), c.answers.end());

    TOutCmd cmd;
    // ASSERT_TRUE fails here only if the run refused to start.
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(cmd.ran, c.ran);
    EXPECT_EQ(answerer.questions.size(), c.questions);
    // With three files listed, every question is expected to carry the several-files flag, which
    // selects the form with "All" buttons.
    for (bool several : answerer.several)
        EXPECT_TRUE(several);
    // Every case, Cancel included, must still end with the end event.
    EXPECT_EQ(log.last(), QStringLiteral("end"));
}

// Traces: in CancelEndsTheRun, a gets Yes and runs, b gets Cancel, and c is never asked, giving 2
// questions. In NoDoesNotCarryOver, only a's ".out" exists, so a's No skips a alone and b and c
// run unasked. In NoToAllSkipsTheRestOfTheRun, b and c are skipped even though they have no
// destination.
INSTANTIATE_TEST_SUITE_P(
    Questions, EngineAnswers,
    testing::Values(
        TAnswerCase{"YesNoYes", {true, true, true}, {mrYes, mrNo, mrYes}, {"a.avi", "c.avi"}, 3},
        TAnswerCase{"YesToAllAsksOnce", {true, true, true}, {mrYesToAll}, {"a.avi", "b.avi", "c.avi"}, 1},
        TAnswerCase{"NoToAllAsksOnce", {true, true, true}, {mrNoToAll}, {}, 1},
        TAnswerCase{"CancelEndsTheRun", {true, true, true}, {mrYes, mrCancel}, {"a.avi"}, 2},
        TAnswerCase{"NoDoesNotCarryOver", {true, false, false}, {mrNo}, {"b.avi", "c.avi"}, 1},
        TAnswerCase{"NoToAllSkipsTheRestOfTheRun", {true, false, false}, {mrNoToAll}, {}, 1},
        TAnswerCase{"NoQuestionWithoutDestination", {false, false, false}, {}, {"a.avi", "b.avi", "c.avi"}, 0}),
    [](const auto &info) { return std::string(info.param.label); });

// With one file the flag is false, and a declined file produces neither a start nor an end event
// of its own.
TEST_F(EngineTest, OneFileGetsTheThreeButtonQuestion)
{
    listFiles({"a.avi"});
    touch(QStringLiteral("a.avi.out"));
    answerer.answers = {mrNo};
    TOutCmd cmd;
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_TRUE(cmd.ran.isEmpty());
    EXPECT_EQ(answerer.questions, QStringList{QStringLiteral("Do you want to overwrite the existing file %1 ?").arg(path("a.avi.out"))});
    EXPECT_EQ(answerer.several, std::vector<bool>{false});
    EXPECT_EQ(log, (QStringList{"start", "end"}));
}

// Each of the three runs is answered NoToAll on its first question, so every run asks exactly once
// and executes nothing.
TEST_F(EngineTest, QuestionTextsOfEachKind)
{
    listFiles({"a.avi", "b.avi"});
    touch(QStringLiteral("a.avi.out"));
    answerer.answers = {mrNoToAll};
    TOutCmd overwrite;
    ASSERT_TRUE(runToEnd(overwrite));

    // For a custom command, a false verification plus a confirmation hook makes the engine ask the
    // hook's text, with its own "All" suffix appended.
    tCustomCmd custom;
    custom.OnFileVerification = [](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return false; };
    custom.OnFileConFirmation = [](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) {
        return QStringLiteral("Delete ") + f->fileName() + QStringLiteral(" ?");
    };
    answerer.answers = {mrNoToAll};
    // The previous run leaves files it did not execute unselected, so they are selected again
    // before the next run.
    for (auto &item : list.items)
        item.selected = true;
    ASSERT_TRUE(runToEnd(custom));

    TRenameCmd rename;
    // For a.avi this destination is path("a.dv"), which is the name the rename question must show.
    rename.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) { return path(f->shortName() + QStringLiteral(".dv")); };
    rename.OnFileVerification = [](const QString &, TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return false; };
    answerer.answers = {mrNoToAll};
    for (auto &item : list.items)
        item.selected = true;
    ASSERT_TRUE(runToEnd(rename));

    EXPECT_EQ(answerer.questions,
              (QStringList{QStringLiteral("Do you want to overwrite the existing file %1 ?\r\nIf you answer \"All\" then no further confirmation will be requested").arg(path("a.avi.out")),
                           QStringLiteral("Delete a.avi ?\r\n") + QString::fromUtf8("Si vous répondez \"Oui à Tous\" ou \"Non à Tous\", alors plus aucune confirmation ne sera demandée."),
                           QStringLiteral("Do you want to rename a.avi to %1 ?\r\nIf you type \"All\", no more confirmation will be asked for.").arg(path("a.dv"))}));
}

// A false verification with no confirmation hook does not ask: both files run and no question is
// recorded.
TEST_F(EngineTest, CustomCommandWithoutConfirmationHookNeverAsks)
{
    listFiles({"a.avi", "b.avi"});
    tCustomCmd cmd;
    int runs = 0;
    cmd.OnFileVerification = [](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return false; };
    cmd.OnExecution = [&](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { ++runs; return TError(); };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(answerer.questions.isEmpty());
}

// b starts unselected, so it is never taken; c is rejected by its condition.
TEST_F(EngineTest, SelectionIsTakenAndMarkedFileByFile)
{
    listFiles({"a.avi", "b.avi", "c.avi", "d.avi"});
    list.items[1].selected = false;
    TFastcmd cmd;
    std::vector<std::vector<bool>> seen;
    // The condition hook reports through its enabled out-parameter; the other bool is left
    // untouched.
    cmd.OnFileCondition = [](TAbstractListFichier *f, bool &, bool &enabled) { enabled = f->fileName() != QStringLiteral("c.avi"); };
    cmd.OnExecution = [&](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) {
        std::vector<bool> s;
        for (const auto &item : list.items) // read while the owner waits for the worker
            s.push_back(item.selected);
        seen.push_back(s);
        return TError();
    };
    // With udFinal the counts are expected to be refreshed exactly once, at the end of the run.
    cmd.UpdateDisplay = udFinal;
    ASSERT_TRUE(runToEnd(cmd));
    // a and d run; c is skipped by its condition without a question; b was never selected.
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{true, false, false, false}, {true, false, false, true}}));
    EXPECT_EQ(list.enabledLog, (std::vector<bool>{false, true}));
    EXPECT_EQ(list.countRefreshes, 1);
    EXPECT_TRUE(answerer.questions.isEmpty());
    // The number after each name is the pass, which starts at 1.
    EXPECT_EQ(log, (QStringList{"start", "file a.avi 1", "done a.avi 1", "file d.avi 1", "done d.avi 1", "end"}));
}

// A skipped file is named with the command's reason, unless the file itself
// is none the list can use: a file that is not found says so.
TEST_F(EngineTest, SkippedFilesSayWhy)
{
    listFiles({"a.avi", "b.avi"});
    // gone.avi is listed but never touched, so it does not exist on disk.
    list.add(path("gone.avi"), true);
    TFastcmd cmd;
    cmd.SkipReason = QStringLiteral("not DV");
    cmd.OnFileCondition = [](TAbstractListFichier *f, bool &, bool &enabled) { enabled = f->fileName() == QStringLiteral("a.avi"); };
    cmd.OnExecution = [](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return TError(); };
    ASSERT_TRUE(runToEnd(cmd));
    const TRunReport &report = engine.report();
    EXPECT_EQ(report.done, 1);
    ASSERT_EQ(report.skipped.size(), 2);
    EXPECT_EQ(report.skipped[0].reason, QStringLiteral("not DV"));
    // gone.avi would also fail the condition, yet a missing file is reported as not found rather
    // than with SkipReason.
    EXPECT_EQ(report.skipped[1].reason, QStringLiteral("not found"));
    EXPECT_TRUE(report.failed.isEmpty());
}

// A file's failure comes with its reason, returned by the hook or carried
// by what it throws; the error message is followed by it.
TEST_F(EngineTest, FailingFileIsReportedWithItsReasonAndTheRunGoesOn)
{
    // The name b%d.avi checks that a % inside a file name is not treated as a directive once it is
    // placed in the message.
    listFiles({"a.avi", "b%d.avi", "c.avi", "d.avi"});
    TFastcmd cmd;
    // Per the expected log, the start message gets the bare file name while the error message gets
    // the full path.
    cmd.StartMessage = QStringLiteral("Converting %s in type 2");
    cmd.ErrorMessage = QStringLiteral("An error occurred while converting %s in type 2");
    cmd.OnExecution = [](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) {
        if (f->fileName().startsWith(QLatin1Char('b')))
            return TError(QStringLiteral("broken"));
        // The thrown exception is reported like a returned error, using its what() text, and d
        // still runs afterwards.
        if (f->fileName().startsWith(QLatin1Char('c')))
            throw std::runtime_error("thrown");
        return TError();
    };
    ASSERT_TRUE(runToEnd(cmd));
    // A per-file error is the command's message plus ": " and the reason, and the file's end event
    // still follows it.
    EXPECT_EQ(log, (QStringList{"start",
                                "file a.avi 1", "msg Converting a.avi in type 2", "done a.avi 1",
                                "file b%d.avi 1", "msg Converting b%d.avi in type 2",
                                QStringLiteral("error1 An error occurred while converting %1 in type 2: broken").arg(path("b%d.avi")),
                                "done b%d.avi 1",
                                "file c.avi 1", "msg Converting c.avi in type 2",
                                QStringLiteral("error1 An error occurred while converting %1 in type 2: thrown").arg(path("c.avi")),
                                "done c.avi 1",
                                "file d.avi 1", "msg Converting d.avi in type 2", "done d.avi 1",
                                "end"}));
}

TEST_F(EngineTest, SilentFailureAndWholeRunError)
{
    listFiles({"a.avi", "b.avi", "c.avi"});
    TFastcmd cmd;
    QStringList ran;
    cmd.OnExecution = [&](TAbstractListFichier *f, const QStringList &, TCommandEngine *ce, int) {
        ran << f->fileName();
        if (f->fileName() == QStringLiteral("a.avi"))
            return TError(QStringLiteral("silent: no error message"));
        if (f->fileName() == QStringLiteral("b.avi"))
            ce->ErrorCommand(QStringLiteral("disk full"), etAllError);
        return TError();
    };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(ran, (QStringList{"a.avi", "b.avi"}));
    EXPECT_EQ(log, (QStringList{"start", "file a.avi 1", "done a.avi 1", "file b.avi 1", "error2 disk full", "end"}));
}

// A custom command has no error message of its own: its failure ends the
// run and is said as it is.
TEST_F(EngineTest, CustomCommandFailureEndsTheRunWithItsReasonAndItsEndEvent)
{
    listFiles({"a.avi", "b.avi"});
    tCustomCmd cmd;
    // With a custom command, the first failure ends the run as a whole-run error carrying the bare
    // reason; the list is enabled again and the engine is idle afterwards.
    cmd.OnExecution = [](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return TError(QStringLiteral("x")); };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(log, (QStringList{"start", "file a.avi 1", "error2 x", "end"}));
    EXPECT_TRUE(list.enabled);
    EXPECT_FALSE(engine.isRunning());
}

// One formatting case: text fills %s, passe fills %d, and expected is the full result.
struct TFormatCase
{
    const char *format;
    const char *text;
    int passe;
    const char *expected;
};

class CommandText : public testing::TestWithParam<TFormatCase> {};

TEST_P(CommandText, FillsTheFileAndThePass)
{
    const TFormatCase &c = GetParam();
    EXPECT_EQ(FormatCmdText(QString::fromUtf8(c.format), QString::fromUtf8(c.text), c.passe), QString::fromUtf8(c.expected));
}

// Traces: %% becomes %; a %s or %d inside the inserted text stays literal because the result is
// not scanned again; in "%s %d %s" only the first %s is filled, giving "a 4 %s"; a trailing lone %
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Formats, CommandText,
    testing::Values(TFormatCase{"Converting %s in type 2", "a.avi", 1, "Converting a.avi in type 2"},
                    TFormatCase{"Extracting from %s the scene %d ", "a.avi", 2, "Extracting from a.avi the scene 2 "},
                    TFormatCase{"%s: 100%% done", "x%s%d", 3, "x%s%d: 100% done"},
                    TFormatCase{"%s %d %s", "a", 4, "a 4 %s"},
                    TFormatCase{"ends with %", "a", 1, "ends with %"}));

// With fnNone and NbPasses 0, the hook is still expected to run once, on the worker thread, with a
// null file, pass 1 and the parameters passed through, and no file events are emitted.
TEST_F(EngineTest, CommandWithoutFilesRunsItsPasses)
{
    tCustomCmd cmd;
    cmd.Nombre = fnNone;
    cmd.NbPasses = 0;
    std::vector<std::pair<TAbstractListFichier *, int>> calls;
    cmd.OnExecution = [&](TAbstractListFichier *f, const QStringList &params, TCommandEngine *, int passe) {
        EXPECT_EQ(params, QStringList{"p"});
        EXPECT_FALSE(OnMainThread());
        calls.emplace_back(f, passe);
        return TError();
    };
    ASSERT_TRUE(runToEnd(cmd, {"p"}));
    EXPECT_EQ(calls, (std::vector<std::pair<TAbstractListFichier *, int>>{{nullptr, 1}}));
    EXPECT_EQ(log, (QStringList{"start", "end"}));
}

TEST_F(EngineTest, HookRaisesThePassCountDuringTheFirstPass)
{
    listFiles({"a.avi", "b.avi"});
    TFastcmd cmd;
    cmd.StartMessage = QStringLiteral("Extracting from %s the scene %d ");
    // Raising NbPasses during pass 1 gives each file a second pass, and both passes finish before
    // the next file starts.
    cmd.OnExecution = [&](TAbstractListFichier *, const QStringList &, TCommandEngine *, int passe) {
        if (passe == 1)
            cmd.NbPasses = 2;
        return TError();
    };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(log.filter(QStringLiteral("msg")),
              (QStringList{"msg Extracting from a.avi the scene 1 ", "msg Extracting from a.avi the scene 2 ",
                           "msg Extracting from b.avi the scene 1 ", "msg Extracting from b.avi the scene 2 "}));
}

// On pass 2 the verification returns false, so each file is asked. a gets No, which drops its pass
// 3 as well; b gets Yes and runs passes 2 and 3.
TEST_F(EngineTest, DeclinedPassMovesOnToTheNextFile)
{
    listFiles({"a.avi", "b.avi"});
    tCustomCmd cmd;
    cmd.NbPasses = 3;
    QStringList ran;
    cmd.OnFileVerification = [](TAbstractListFichier *, const QStringList &, TCommandEngine *, int passe) { return passe != 2; };
    cmd.OnFileConFirmation = [](TAbstractListFichier *, const QStringList &, TCommandEngine *, int) { return QStringLiteral("?"); };
    cmd.OnExecution = [&](TAbstractListFichier *f, const QStringList &, TCommandEngine *, int passe) {
        ran << QStringLiteral("%1/%2").arg(f->fileName()).arg(passe);
        return TError();
    };
    answerer.answers = {mrNo, mrYes};
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(ran, (QStringList{"a.avi/1", "b.avi/1", "b.avi/2", "b.avi/3"}));
    EXPECT_EQ(answerer.questions.size(), 2);
}

// Each refused start returns false and emits nothing. The first attempt uses a fresh engine with
// no list or answerer set.
TEST_F(EngineTest, RunsThatDoNotStartRaiseNothing)
{
    tCustomCmd cmd;
    TCommandEngine unset;
    EXPECT_FALSE(unset.ExecuteCommand(&cmd));

    cmd.Nombre = fnAll;
    EXPECT_FALSE(engine.ExecuteCommand(&cmd)) << "empty list";
    listFiles({"a.avi"});
    list.items[0].selected = false;
    cmd.Nombre = fnSelect;
    EXPECT_FALSE(engine.ExecuteCommand(&cmd)) << "nothing selected";
    cmd.Nombre = fnSingle;
    EXPECT_FALSE(engine.ExecuteCommand(&cmd)) << "no current item";
    // Once a current item exists, only the command condition is left to refuse the run.
    list.current = 0;
    cmd.OnCommandCondition = [](TCommandEngine *) { return false; };
    EXPECT_FALSE(engine.ExecuteCommand(&cmd)) << "command condition false";
    EXPECT_TRUE(log.isEmpty());

    cmd.OnCommandCondition = nullptr;
    ASSERT_TRUE(runToEnd(cmd));
    // The single file is taken from the current index, and the engine marks it as selected when it
    // runs.
    EXPECT_TRUE(list.items[0].selected) << "the single file is marked when it runs";
    EXPECT_EQ(log, (QStringList{"start", "file a.avi 1", "done a.avi 1", "end"}));
}

TEST_F(EngineTest, SecondStartDuringARunIsRefused)
{
    listFiles({"a.avi"});
    tCustomCmd first, second;
    bool refused = false;
    first.OnExecution = [&](TAbstractListFichier *, const QStringList &, TCommandEngine *ce, int) {
        // The blocking queued call runs the lambda on the engine's owner thread and holds the
        // worker until it returns, so the owner must be serving its event loop.
        QMetaObject::invokeMethod(ce, [&] { refused = !engine.ExecuteCommand(&second); }, Qt::BlockingQueuedConnection);
        return TError();
    };
    ASSERT_TRUE(engine.ExecuteCommand(&first));
    // The owner serves the run through its event loop here, as a window does.
    QSignalSpy end(&engine, &TCommandEngine::OnEndCommand);
    // QSignalSpy::wait runs the event loop, which is what lets the blocking call above be served.
    ASSERT_TRUE(end.wait(20000));
    EXPECT_TRUE(refused);
    EXPECT_EQ(log.count(QStringLiteral("start")), 1);
}

TEST_F(EngineTest, QuestionsThroughTheSignalInTheEventLoop)
{
    // With no answerer set, questions go out through the OnQuestion signal and are answered later
    // through Answer.
    engine.setAnswerer(nullptr);
    listFiles({"a.avi", "b.avi"});
    touch(QStringLiteral("a.avi.out"));
    touch(QStringLiteral("b.avi.out"));
    QStringList asked;
    QObject::connect(&engine, &TCommandEngine::OnQuestion, [&](const QString &q, bool several) {
        EXPECT_TRUE(several);
        asked << q;
        // Answered later, from the event loop, as a non-modal dialog would.
        QTimer::singleShot(0, &engine, [&, n = asked.size()] { engine.Answer(n == 1 ? mrNo : mrYes); });
    });
    TOutCmd cmd;
    QSignalSpy end(&engine, &TCommandEngine::OnEndCommand);
    ASSERT_TRUE(engine.ExecuteCommand(&cmd));
    ASSERT_TRUE(end.wait(20000));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(cmd.ran, QStringList{"b.avi"});
}

TEST_F(EngineTest, NobodyToAskMeansNothingIsOverwritten)
{
    // With no answerer and nothing connected to OnQuestion, an existing destination is never
    // confirmed: b is skipped and only a runs.
    engine.setAnswerer(nullptr);
    listFiles({"a.avi", "b.avi"});
    touch(QStringLiteral("b.avi.out"));
    TOutCmd cmd;
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(cmd.ran, QStringList{"a.avi"});
}

TEST_F(EngineTest, FailingConditionEndsTheRunWithItsReason)
{
    listFiles({"a.avi", "b.avi"});
    TFastcmd cmd;
    // An exception from the condition hook ends the run as a whole-run error with its what() text,
    // before any file event; the list is still enabled again.
    cmd.OnFileCondition = [](TAbstractListFichier *, bool &, bool &) { throw std::runtime_error("x"); };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(log, (QStringList{"start", "error2 x", "end"}));
    EXPECT_EQ(list.enabledLog, (std::vector<bool>{false, true}));
}

TEST_F(EngineTest, EntryDroppedFromTheListDuringTheRunIsSkipped)
{
    listFiles({"a.avi", "b.avi", "c.avi"});
    // This handler runs on the owner thread when a starts: it drops b, which destroys b's record,
    // and lists c again, which replaces c's record in place.
    QObject::connect(&engine, &TCommandEngine::OnStartFichier, [&](TAbstractListFichier *f, const QStringList &, int) {
        if (f->fileName() == QStringLiteral("a.avi")) {
            list.removeFichier(list.record(list.indexOf(path("b.avi"))));
            // c is listed again under a new record.
            list.addFichier(std::make_unique<TSRFichier>(path("c.avi")), false);
        }
    });
    TOutCmd cmd;
    ASSERT_TRUE(runToEnd(cmd));
    // b is expected to be skipped, while c still runs under its new record.
    EXPECT_EQ(cmd.ran, (QStringList{"a.avi", "c.avi"}));
}

// --- list updates ---

TEST_F(EngineTest, ReloadPutsANewRecordInPlace)
{
    listFiles({"a.avi", "b.avi"});
    TAbstractListFichier *old = list.record(0);
    TFastcmd cmd;
    cmd.UpdateFile = ufReload;
    std::vector<TAbstractListFichier *> ended;
    QObject::connect(&engine, &TCommandEngine::OnEndFichier, [&](TAbstractListFichier *f, const QStringList &, int) { ended.push_back(f); });
    int made = 0;
    // Each reloaded file gets a new record from this factory, so it is expected to be called once
    // per file, here twice.
    engine.setFichierClass([&](const QString &p) {
        ++made;
        return std::make_unique<TSRFichier>(p);
    });
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(list.paths(), (QStringList{path("a.avi"), path("b.avi")}));
    EXPECT_NE(list.record(0), old);
    // The end events are expected to carry the new records, not the old ones.
    EXPECT_EQ(ended, (std::vector<TAbstractListFichier *>{list.record(0), list.record(1)}));
}

TEST_F(EngineTest, RemovedFileEndsWithoutARecord)
{
    listFiles({"a.avi", "b.avi"});
    TFastcmd cmd;
    cmd.NbPasses = 2;
    // NbPasses is 2, yet the expected log has only pass 1 for each file: once its entry is
    // removed, the end event carries a null record and no second pass follows.
    cmd.UpdateFile = ufRemove;
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(log, (QStringList{"start", "file a.avi 1", "done - 1", "file b.avi 1", "done - 1", "end"}));
}

TEST_F(EngineTest, AddListsAnExistingDestinationUnselected)
{
    listFiles({"a.avi", "b.avi"});
    TOutCmd cmd;
    cmd.UpdateFile = ufAdd;
    // Only a's output is created, so only an output that exists after execution should be listed;
    // it is appended at the end, unselected.
    cmd.Tcmd::OnExecution = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, TCommandEngine *, int) {
        if (f->fileName() == QStringLiteral("a.avi"))
            touch(QFileInfo(dest).fileName()); // b's conversion "fails": no output
        return TError();
    };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(list.paths(), (QStringList{path("a.avi"), path("b.avi"), path("a.avi.out")}));
    EXPECT_FALSE(list.items[2].selected);
}

// Only b's destination, which is b itself, exists beforehand, so a single Yes answers the one
// overwrite question.
TEST_F(EngineTest, ReplaceDeletesTheSourceAndListsTheResult)
{
    listFiles({"a.avi", "b.avi"});
    TOutCmd cmd;
    cmd.UpdateFile = ufReplace;
    cmd.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) {
        // b's result is written over b itself.
        return f->fileName() == QStringLiteral("b.avi") ? f->fullPath() : path("a2.avi");
    };
    answerer.answers = {mrYes};
    cmd.Tcmd::OnExecution = [this](TAbstractListFichier *f, const QString &dest, const QStringList &, TCommandEngine *, int) {
        if (f->fileName() == QStringLiteral("a.avi"))
            touch(QFileInfo(dest).fileName());
        return TError();
    };
    ASSERT_TRUE(runToEnd(cmd));
    // a's source is deleted and its entry dropped, and the result a2.avi is appended and selected;
    // b's result overwrites b itself, so b is kept in place.
    EXPECT_FALSE(QFileInfo::exists(path("a.avi")));
    EXPECT_TRUE(QFileInfo::exists(path("b.avi"))) << "a result written over its own source is kept";
    EXPECT_EQ(list.paths(), (QStringList{path("b.avi"), path("a2.avi")}));
    EXPECT_TRUE(list.items[1].selected);
}

TEST_F(EngineTest, RenameMovesTheFileAndItsEntry)
{
    listFiles({"a.avi", "b.avi", "taken.avi"});
    // taken.avi is unselected, so only a and b are renamed; b's target is the existing taken.avi.
    list.items[2].selected = false;
    TRenameCmd cmd;
    cmd.ErrorMessage = QStringLiteral("Cannot rename %s");
    cmd.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) {
        return path(f->fileName() == QStringLiteral("a.avi") ? QStringLiteral("renamed.avi") : QStringLiteral("taken.avi"));
    };
    QStringList verified;
    // Returning true means no confirmation is needed, so the rename over taken.avi is attempted
    // without a question and fails.
    cmd.OnFileVerification = [&](const QString &dest, TAbstractListFichier *f, const QStringList &, TCommandEngine *, int) {
        verified << f->fileName() + QStringLiteral(">") + QFileInfo(dest).fileName();
        return true;
    };
    ASSERT_TRUE(runToEnd(cmd));
    EXPECT_EQ(verified, (QStringList{"a.avi>renamed.avi", "b.avi>taken.avi"}));
    EXPECT_TRUE(QFileInfo::exists(path("renamed.avi")));
    EXPECT_FALSE(QFileInfo::exists(path("a.avi")));
    EXPECT_TRUE(QFileInfo::exists(path("b.avi"))) << "an existing name is never overwritten";
    // The renamed entry is expected to move to the end of the list with its new path and stay
    // selected, while b and taken.avi stay where they were.
    EXPECT_EQ(list.paths(), (QStringList{path("b.avi"), path("taken.avi"), path("renamed.avi")}));
    EXPECT_TRUE(list.items[2].selected);
    const QStringList errors = log.filter(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    // The error uses the full source path in ErrorMessage, followed by the rename failure's own
    // text naming the source and the target.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("error1 Cannot rename %1: cannot rename %1 to %2: ").arg(path("b.avi"), path("taken.avi"))))
        << errors[0].toStdString();
}

TEST_F(EngineTest, AbortSkipsTheNextFileAndAbortAllEndsTheRun)
{
    listFiles({"a.avi", "b.avi", "c.avi", "d.avi"});
    TFastcmd cmd;
    QStringList ran;
    int aborts = 0;
    // OnAbort is called for each Abort or AbortAll; what it throws does not stop the abort from
    // going ahead.
    cmd.OnAbort = [&](TCommandEngine *) {
        ++aborts;
        throw std::runtime_error("said, and the abort goes on");
    };
    cmd.OnExecution = [&](TAbstractListFichier *f, const QStringList &, TCommandEngine *ce, int) {
        ran << f->fileName();
        if (f->fileName() == QStringLiteral("a.avi"))
            QMetaObject::invokeMethod(ce, [&] { engine.Abort(); }, Qt::BlockingQueuedConnection);
        return TError();
    };
    ASSERT_TRUE(engine.ExecuteCommand(&cmd));
    QSignalSpy end(&engine, &TCommandEngine::OnEndCommand);
    ASSERT_TRUE(end.wait(20000));
    EXPECT_EQ(ran, (QStringList{"a.avi", "c.avi", "d.avi"}));

    // The aborted run left skipped b unmarked, so every file is selected again for the second run.
    for (auto &item : list.items)
        item.selected = true;
    ran.clear();
    cmd.OnExecution = [&](TAbstractListFichier *f, const QStringList &, TCommandEngine *ce, int) {
        ran << f->fileName();
        // AbortAll during the first file ends the whole run, so only a runs.
        QMetaObject::invokeMethod(ce, [&] { engine.AbortAll(); }, Qt::BlockingQueuedConnection);
        return TError();
    };
    ASSERT_TRUE(engine.ExecuteCommand(&cmd));
    // The same spy is reused; wait returns on the next end event, the one from the second run.
    ASSERT_TRUE(end.wait(20000));
    EXPECT_EQ(ran, QStringList{"a.avi"});
    EXPECT_EQ(aborts, 2);
}

} // namespace
