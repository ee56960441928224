// tarvex-cli's Ctrl+C (and closed terminal) handling: the first signal stops the engine's run, the
// second ends the process at once; the previous handlers come back after.

#include "app/cli_interrupt.h"
#include "commands/commandengine.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Passing null as the new action reads the current handler without changing it.
void (*CurrentHandler(int signo))(int)
{
    struct sigaction current = {};
    sigaction(signo, nullptr, &current);
    return current.sa_handler;
}

// Sets a signal's handler for the lifetime of the object.
class TDisposition
{
public:
    // Installs the handler with an empty mask and no flags and saves the previous action. The
    // destructor puts that action back, so each test leaves dispositions as it found them.
    TDisposition(int signo, void (*handler)(int)) : m_signo(signo)
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signo, &action, &m_saved);
    }
    ~TDisposition() { sigaction(m_signo, &m_saved, nullptr); }
    TDisposition(const TDisposition &) = delete;
    TDisposition &operator=(const TDisposition &) = delete;

private:
    int m_signo;
    struct sigaction m_saved = {};
};

TEST(CliInterrupt, FirstSignalAbortsTheRunAndTheHandlersComeBack)
{
    // SIGHUP: the terminal was closed.
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        // All three signals are reset to their defaults on each pass, giving a known baseline that
        // does not depend on the test runner.
        const TDisposition intDefault(SIGINT, SIG_DFL), termDefault(SIGTERM, SIG_DFL), hupDefault(SIGHUP, SIG_DFL);
        const auto previousInt = CurrentHandler(SIGINT);
        const auto previousTerm = CurrentHandler(SIGTERM);
        const auto previousHup = CurrentHandler(SIGHUP);
        TCommandEngine engine;
        {
            const auto watch = cli::AbortAllOnInterrupt(engine);
            ASSERT_TRUE(watch->installed());
            EXPECT_FALSE(engine.AbortedAll());
            // raise delivers the signal to this thread before it returns.
            std::raise(signo);
            // The watch ends after the watcher has handled what was signalled before.
        }
        // After the watch is destroyed, the engine must have been aborted, and each handler must
        // be the one saved before the watch.
        EXPECT_TRUE(engine.AbortedAll());
        EXPECT_EQ(CurrentHandler(SIGINT), previousInt);
        EXPECT_EQ(CurrentHandler(SIGTERM), previousTerm);
        EXPECT_EQ(CurrentHandler(SIGHUP), previousHup);
    }
}

TEST(CliInterrupt, WatchWithoutSignalLeavesTheEngineAlone)
{
    TCommandEngine engine;
    {
        const auto watch = cli::AbortAllOnInterrupt(engine);
        ASSERT_TRUE(watch->installed());
    }
    EXPECT_FALSE(engine.AbortedAll());
}

TEST(CliInterrupt, IgnoredSignalStaysIgnored)
{
    // With SIGINT ignored, the watch must leave that disposition in place, so the raised signal is
    // dropped and the engine stays untouched.
    const TDisposition ignored(SIGINT, SIG_IGN);
    TCommandEngine engine;
    {
        const auto watch = cli::AbortAllOnInterrupt(engine);
        EXPECT_EQ(CurrentHandler(SIGINT), SIG_IGN);
        std::raise(SIGINT);
    }
    EXPECT_FALSE(engine.AbortedAll());
    EXPECT_EQ(CurrentHandler(SIGINT), SIG_IGN);
}

TEST(CliInterruptDeathTest, SecondSignalExitsAtOnce)
{
    // The threadsafe style runs the child by re-executing the test binary, which suits a process
    // that has a watcher thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected codes are 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15)
    // gives 143. Reaching std::abort would give a different status and fail the check.
    for (const auto &[signo, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        EXPECT_EXIT(
            {
                const TDisposition byDefault(signo, SIG_DFL);
                TCommandEngine engine;
                const auto watch = cli::AbortAllOnInterrupt(engine);
                std::raise(signo);
                std::raise(signo);
                std::abort();
            },
            testing::ExitedWithCode(status), "")
            << signo;
    }
}

} // namespace
