/*
 * Sets up a fixture for command engine tests: a temporary folder of small files, a fake list, a
 * scripted answerer and a text log of every engine signal. The same fake list serves as both
 * source and destination, so outputs the engine adds show up beside the files it ran on. A test
 * creates files with listFiles or touch, queues replies in answerer.answers, starts a run with
 * runToEnd, and then checks the list, the questions asked and the log. The answerer and every log
 * handler also assert that they run on the owner's thread.
 */
#pragma once

// A file list, an answerer and an event log for driving the command engine.

#include "commands/commandengine.h"
#include "commands/commandfilelist.h"
#include "framework/listfichier.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

// Compares the running thread with the application's thread, so a QCoreApplication must exist
// before this is called.
inline bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Files in the order given; the list keeps that order.
class TFakeFileList final : public TCommandFileList
{
public:
    // Each item owns its record, so erasing an item or swapping its record destroys the old
    // record.
    struct TItem
    {
        std::unique_ptr<TAbstractListFichier> record;
        bool selected = false;
    };
    std::vector<TItem> items;
    // A value of -1 means there is no current item; fnSingle runs are refused in that state.
    int current = -1;
    bool enabled = true;
    // Holds every setEnabled value in call order, so a run shows as {false, true}: disabled at
    // start and enabled again at the end.
    std::vector<bool> enabledLog;

    // Only adds an entry and never creates the file; a path that was never touched is listed but
    // missing on disk.
    void add(const QString &path, bool selected)
    {
        items.push_back({std::make_unique<TSRFichier>(path), selected});
    }
    // Finds an item by exact full path with a linear search, and returns -1 when the path is not
    // listed.
    int indexOf(const QString &path) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].record->fullPath() == path)
                return int(i);
        return -1;
    }
    QStringList paths() const
    {
        QStringList out;
        for (const TItem &item : items)
            out << item.record->fullPath();
        return out;
    }

    int currentIndex() const override { return current; }
    int count() const override { return int(items.size()); }
    int selectedCount() const override
    {
        int n = 0;
        for (const TItem &item : items)
            n += item.selected ? 1 : 0;
        return n;
    }
    // These accessors use at(), so an index out of range throws std::out_of_range instead of
    // reading past the end.
    QString itemText(int index) const override { return items.at(size_t(index)).record->fileName(); }
    TAbstractListFichier *record(int index) const override { return items.at(size_t(index)).record.get(); }
    bool isSelected(int index) const override { return items.at(size_t(index)).selected; }
    void setSelected(int index, bool selected) override { items.at(size_t(index)).selected = selected; }
    // Marks every item whose record is this pointer; an unknown pointer changes nothing.
    void selectRecord(TAbstractListFichier *record) override
    {
        for (TItem &item : items)
            if (item.record.get() == record)
                item.selected = true;
    }
    // A non-negative index also selects that item; -1 only clears current and leaves selections
    // alone.
    void setCurrentIndex(int index) override
    {
        current = index;
        if (index >= 0)
            items.at(size_t(index)).selected = true;
    }
    void setEnabled(bool on) override
    {
        enabled = on;
        enabledLog.push_back(on);
    }
    void refreshActiveItem() override { ++activeRefreshes; }
    void refreshCounts() override { ++countRefreshes; }
    // A path that is already listed gets its record replaced in place, keeping its position and
    // selection and ignoring selected; the old record is destroyed. Only new paths are appended.
    void addFichier(std::unique_ptr<TAbstractListFichier> record, bool selected) override
    {
        const int existing = indexOf(record->fullPath());
        if (existing >= 0)
            items[size_t(existing)].record = std::move(record);
        else
            items.push_back({std::move(record), selected});
    }
    // Erases only the first item holding this record, which destroys it; an unknown pointer is
    // ignored.
    void removeFichier(TAbstractListFichier *record) override
    {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->record.get() == record) {
                items.erase(it);
                return;
            }
    }
    // The old record is destroyed when its slot takes the new one; if no item holds old, the new
    // record is destroyed when the parameter goes out of scope.
    void replaceFichier(TAbstractListFichier *old, std::unique_ptr<TAbstractListFichier> record) override
    {
        for (TItem &item : items)
            if (item.record.get() == old)
                item.record = std::move(record);
    }

    // These count calls, so a test can check that a udFinal run refreshes the counts only once.
    int activeRefreshes = 0;
    int countRefreshes = 0;
};

// Gives scripted answers, then Yes.
class TScriptedAnswerer final : public TCommandAnswerer
{
public:
    // Replies are taken front first; once the queue is empty every further question gets mrYes.
    std::deque<TModalResult> answers;
    QStringList questions;
    std::vector<bool> several;

    // Records the question text and the several-files flag before replying, so tests can check
    // both the wording and the count.
    TModalResult ConfirmCommand(const QString &question, bool manyFiles) override
    {
        EXPECT_TRUE(OnMainThread()) << "questions are asked on the owner's thread";
        questions << question;
        several.push_back(manyFiles);
        if (answers.empty())
            return mrYes;
        const TModalResult a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Every event the owner receives, as text, checked to arrive on the owner's thread.
inline QStringList *ConnectEventLog(TCommandEngine &engine, QStringList &log)
{
    // The handlers capture log by reference, so the log must outlive the engine's connections;
    // EngineTest declares log before engine to ensure this.
    const auto on = [&log](const QString &text) {
        EXPECT_TRUE(OnMainThread()) << "events reach the owner's thread";
        log << text;
    };
    // A null record is logged as "-", which is how an end event after ufRemove appears.
    const auto name = [](TAbstractListFichier *f) { return f ? f->fileName() : QStringLiteral("-"); };
    QObject::connect(&engine, &TCommandEngine::OnStartCommand, [on] { on(QStringLiteral("start")); });
    QObject::connect(&engine, &TCommandEngine::OnEndCommand, [on] { on(QStringLiteral("end")); });
    QObject::connect(&engine, &TCommandEngine::OnStartFichier, [on, name](TAbstractListFichier *f, const QStringList &, int p) {
        on(QStringLiteral("file %1 %2").arg(name(f)).arg(p));
    });
    QObject::connect(&engine, &TCommandEngine::OnEndFichier, [on, name](TAbstractListFichier *f, const QStringList &, int p) {
        on(QStringLiteral("done %1 %2").arg(name(f)).arg(p));
    });
    QObject::connect(&engine, &TCommandEngine::OnMessageCommand, [on](const QString &m) { on(QStringLiteral("msg ") + m); });
    // The error type is logged as its integer, so a per-file error reads "error1 ..." and a
    // whole-run error reads "error2 ...".
    QObject::connect(&engine, &TCommandEngine::OnErrorCommand, [on](const QString &m, TErrorType t) {
        on(QStringLiteral("error%1 %2").arg(int(t)).arg(m));
    });
    // Returns the same log it was given, so the caller can chain calls or keep the pointer.
    return &log;
}

// A folder of small files and an engine working on a list of them.
class EngineTest : public ::testing::Test
{
protected:
    // A failed ASSERT here stops the setup; the list is both source and destination, so results
    // listed by the engine land in list.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        engine.setSourceFichierListbox(&list);
        engine.setDestFichierListbox(&list);
        engine.setAnswerer(&answerer);
        ConnectEventLog(engine, log);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    // An ASSERT inside a void helper only returns from the helper. The file is truncated on open,
    // and the default content of one byte keeps it from being empty.
    void touch(const QString &name, const QByteArray &content = "x") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Files that exist, all selected.
    void listFiles(const QStringList &names)
    {
        for (const QString &n : names) {
            touch(n);
            list.add(path(n), true);
        }
    }
    // Returns false only when ExecuteCommand refuses to start. A waitForIdle timeout after 20000
    // ms is reported as a test failure, yet the method still returns true.
    bool runToEnd(tAbstractCmd &cmd, const QStringList &params = {})
    {
        if (!engine.ExecuteCommand(&cmd, params))
            return false;
        EXPECT_TRUE(engine.waitForIdle(20000));
        return true;
    }

    // Members are destroyed in reverse order, so engine goes first, before the log, answerer, list
    // and folder it refers to.
    QTemporaryDir dir;
    TFakeFileList list;
    TScriptedAnswerer answerer;
    QStringList log;
    TCommandEngine engine;
};
