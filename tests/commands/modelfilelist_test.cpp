// The command engine working on the file list model: reloaded and renamed
// files keep their place in the list's order, their selection and the active file.

#include "commands/commands.h"
#include "commands/graphcmd.h"
#include "commands/modelfilelist.h"
#include "enginefixture.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace {

class ModelEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The same adapter is both source and destination, so whatever the engine lists after a
        // run lands in the same model the command read from.
        engine.setSourceFichierListbox(&adapter);
        engine.setDestFichierListbox(&adapter);
        engine.setAnswerer(&answerer);
        // Each file is written before its record is added, so every record points at a file that
        // exists; the true argument adds it selected.
        for (const char *name : {"b.avi", "a.avi", "c.avi"}) {
            QFile f(path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            model.AddFichier(std::make_unique<TSRFichier>(path(name)), true);
        }
        // The reload test relies on this making b the active file: it checks that the active path
        // is still b.avi afterwards.
        model.SetActive(1); // b
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < model.count(); ++i)
            out << model.record(i)->fileName();
        return out;
    }
    // True only when the engine accepts the command and then goes idle within 20000 ms; if
    // ExecuteCommand refuses, the && skips waitForIdle.
    bool run(tAbstractCmd &cmd)
    {
        return engine.ExecuteCommand(&cmd, {}) && engine.waitForIdle(20000);
    }

    // Members are built in declaration order and destroyed in reverse: model must come before
    // adapter, whose initializer takes it, and engine, declared last, is destroyed before the
    // adapter and answerer it was given.
    QTemporaryDir dir;
    TFichierListModel model;
    TModelFileList adapter{model};
    TScriptedAnswerer answerer;
    TCommandEngine engine;
};

// Reload replaces every record: the list comes back sorted, all three stay selected, and the
// active path is b again, though held by a new record object.
TEST_F(ModelEngineTest, ReloadedRecordsTakeTheirItemsAndTheActiveFile)
{
    TAbstractListFichier *oldActive = model.activeRecord();
    QSignalSpy active(&model, &TFichierListModel::OnActiveChange);
    QSignalSpy enabled(&model, &TFichierListModel::enabledChanged);
    TFastcmd cmd;
    cmd.UpdateFile = ufReload;
    ASSERT_TRUE(run(cmd));
    EXPECT_EQ(names(), (QStringList{"a.avi", "b.avi", "c.avi"}));
    EXPECT_EQ(model.selectedCount(), 3);
    ASSERT_NE(model.activeRecord(), nullptr);
    EXPECT_EQ(model.activeRecord()->fullPath(), path("b.avi"));
    EXPECT_NE(model.activeRecord(), oldActive);
    ASSERT_GE(active.size(), 1);
    // The last signal carries the new record, so listeners do not keep pointing at the replaced
    // one.
    EXPECT_EQ(active.last().at(0).value<TAbstractListFichier *>(), model.activeRecord());
    // enabledChanged fires exactly twice: once when the model is disabled for the run and once
    // when it is enabled again.
    EXPECT_EQ(enabled.size(), 2); // disabled for the run, enabled again
    EXPECT_TRUE(model.isEnabled());
}

TEST_F(ModelEngineTest, RenamedFilesMoveToTheirNewPlace)
{
    // Only index 0 is selected; the expected zb.avi shows the active b is renamed as well.
    model.SelectAll(false);
    model.setSelected(0, true); // a, and the active b
    TRenameCmd cmd;
    // The destination puts a z before the file name, in the same folder; the other arguments are
    // ignored.
    cmd.OnDestination = [this](TAbstractListFichier *f, const QStringList &, int) {
        return path(QStringLiteral("z") + f->fileName());
    };
    ASSERT_TRUE(run(cmd));
    // za.avi and zb.avi sort after c.avi, so the renamed pair moves to the end and keeps its
    // selection at indexes 1 and 2.
    EXPECT_EQ(names(), (QStringList{"c.avi", "za.avi", "zb.avi"}));
    EXPECT_TRUE(model.isSelected(1) && model.isSelected(2));
    // The engine drops a renamed file's entry and lists the new name: the
    // active file moved on to a listed one.
    ASSERT_NE(model.activeRecord(), nullptr);
    EXPECT_GE(model.IndexOf(model.activeRecord()), 0);
    // The cache drops the old paths of both renamed files.
    EXPECT_EQ(model.cache().find(path("a.avi")), nullptr);
    EXPECT_EQ(model.cache().find(path("b.avi")), nullptr);
}

// After a run the list shows the user's selection and active file again,
// whatever the command did to the list on the way; a renamed or replaced file
// keeps its place in the selection under its new name.
TEST(ModelEngineSelection, EveryKindOfCommandLeavesTheUsersSelectionAndActiveFile)
{
    // One row per update mode: rename runs a TRenameCmd, and every other row runs a Tcmd with that
    // UpdateFile value.
    struct TCase
    {
        const char *kind;
        TUpdateFile update;
        bool rename;
        QStringList listed;   // after the run
        QStringList selected; // after the run
        QString active;
    };
    // The start is always a to e, with a and e selected and c active. With add, each _out file is
    // listed after its source and the sources keep the selection. With replace and rename, the
    // outputs take their sources' places. With remove, a, c and e are dropped, leaving b and d,
    // and b ends up selected and active.
    const TCase cases[] = {
        {"reload", ufReload, false, {"a", "b", "c", "d", "e"}, {"a", "c", "e"}, "c"},
        {"add", ufAdd, false, {"a", "a_out", "b", "c", "c_out", "d", "e", "e_out"}, {"a", "c", "e"}, "c"},
        {"replace", ufReplace, false, {"a_out", "b", "c_out", "d", "e_out"}, {"a_out", "c_out", "e_out"}, "c_out"},
        {"rename", ufNone, true, {"a_out", "b", "c_out", "d", "e_out"}, {"a_out", "c_out", "e_out"}, "c_out"},
        {"remove", ufRemove, false, {"b", "d"}, {"b"}, "b"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.kind);
        // Every case builds its own folder, model and engine, so one case's list or report cannot
        // leak into the next.
        QTemporaryDir dir;
        const auto path = [&](const QString &name) { return dir.filePath(name + QStringLiteral(".avi")); };
        TFichierListModel model;
        TModelFileList adapter{model};
        TScriptedAnswerer answerer;
        TCommandEngine engine;
        engine.setSourceFichierListbox(&adapter);
        engine.setDestFichierListbox(&adapter);
        engine.setAnswerer(&answerer);
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            QFile f(path(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // Files are added unselected here; the selection is set explicitly below.
            model.AddFichier(std::make_unique<TSRFichier>(f.fileName()), false);
        }
        // SetActive comes before the selection calls, so c stays active while unselected and only
        // a and e are selected.
        model.SetActive(2); // c, with a and e selected and its neighbours not
        model.SelectAll(false);
        model.setSelected(0, true);
        model.setSelected(4, true);

        // Maps c.avi to c_out.avi in the same folder, the name the expected tables use.
        const auto out = [&](TAbstractListFichier *f) {
            return path(QFileInfo(f->fullPath()).completeBaseName() + QStringLiteral("_out"));
        };
        std::unique_ptr<tAbstractCmd> cmd;
        if (c.rename) {
            auto rename = std::make_unique<TRenameCmd>();
            rename->OnDestination = [&](TAbstractListFichier *f, const QStringList &, int) { return out(f); };
            cmd = std::move(rename);
        } else {
            auto produce = std::make_unique<Tcmd>();
            produce->UpdateFile = c.update;
            produce->OnDestination = [&](TAbstractListFichier *f, const QStringList &, int) { return out(f); };
            produce->OnExecution = [&](TAbstractListFichier *f, const QString &destination, const QStringList &,
                                       TCommandEngine *, int) {
                // Only add and replace need a real output file; for reload and remove, OnExecution
                // copies nothing and just returns a default TError.
                if (c.update != ufReload && c.update != ufRemove)
                    QFile::copy(f->fullPath(), destination);
                return TError();
            };
            cmd = std::move(produce);
        }
        cmd->Nombre = fnSelect;
        ASSERT_TRUE(engine.ExecuteCommand(cmd.get(), {}) && engine.waitForIdle(20000));

        QStringList listed, selected;
        for (int i = 0; i < model.count(); ++i) {
            // completeBaseName strips .avi, so the names compare directly with the table's
            // entries.
            const QString name = QFileInfo(model.record(i)->fullPath()).completeBaseName();
            listed << name;
            if (model.isSelected(i))
                selected << name;
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(selected, c.selected);
        ASSERT_NE(model.activeRecord(), nullptr);
        EXPECT_EQ(model.activeRecord()->fullPath(), path(c.active));
    }
}

} // namespace
