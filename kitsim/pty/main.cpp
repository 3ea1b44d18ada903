// padscope-kitsim: the simulated kit on a pseudo-terminal, for trying and
// testing the utility's serial link without hardware. Prints the terminal's
// path on the first line of its output, serves it until SIGINT or SIGTERM.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "kitsim/pty/ptykit.h"
#include "kitsim/pty/serialkit.h"

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: padscope-kitsim [--mode N] [--period MS] [--link PATH]\n"
                 "  --mode N     firmware identity: 0, 1, 2, 4, 5, 6, 7 or unknown\n"
                 "               (default: KITSIM_DEVICE_MODE, else 1)\n"
                 "  --period MS  milliseconds between touch frames, 0 for none (default %d)\n"
                 "  --link PATH  also make PATH a symbolic link to the terminal, so that\n"
                 "               conf.ini can name the kit by a path that stays the same\n",
                 kitsim::SerialKit::DefaultTouchPeriodMs);
}

bool parseMode(const QByteArray& text, int* mode)
{
    // Case and surrounding space are ignored, so " Unknown " also selects the unknown identity.
    // Otherwise the text must be an integer from 0 to 8.
    const QByteArray v = text.trimmed().toLower();
    if (v == "unknown") {
        *mode = kitsim::Kit::UnknownDeviceMode;
        return true;
    }
    bool ok = false;
    *mode = v.toInt(&ok);
    return ok && *mode >= 0 && *mode <= 8;
}

// PATH may already be a link left by a kit that was killed: such a link
// (pointing into /dev/pts) is replaced. Anything else there is left alone.
bool makeLink(const QByteArray& link, const QByteArray& target)
{
    // lstat examines the link itself rather than what it points to, so a dangling link left by a
    // killed kit is still found.
    struct stat st;
    if (::lstat(link.constData(), &st) == 0) {
        char old[512] = {};
        // The buffer is zeroed and readlink is given one byte less, so old stays terminated.
        // Anything that is not a symbolic link gets n -1 and is refused.
        const ssize_t n = S_ISLNK(st.st_mode) ? ::readlink(link.constData(), old, sizeof old - 1) : -1;
        if (n < 0 || std::strncmp(old, "/dev/pts/", 9) != 0) {
            std::fprintf(stderr, "padscope-kitsim: %s exists and is not a kit's link; not replaced\n",
                         link.constData());
            return false;
        }
        ::unlink(link.constData());
    }
    // Also reached when nothing exists at the path, since lstat then fails.
    if (::symlink(target.constData(), link.constData()) != 0) {
        std::fprintf(stderr, "padscope-kitsim: cannot create %s: %s\n", link.constData(), std::strerror(errno));
        return false;
    }
    return true;
}

void removeLink(const QByteArray& link, const QByteArray& target)
{
    char now[512] = {};
    const ssize_t n = ::readlink(link.constData(), now, sizeof now - 1);
    // Removes the link only while it still names this kit's terminal, so a link another kit has
    // taken over since is left.
    if (n > 0 && target == QByteArray(now, int(n)))
        ::unlink(link.constData());
}

}

int main(int argc, char* argv[])
{
    int mode = 1;
    // Read before the arguments, so a --mode on the command line replaces it.
    if (!qEnvironmentVariableIsEmpty("KITSIM_DEVICE_MODE") && !parseMode(qgetenv("KITSIM_DEVICE_MODE"), &mode)) {
        std::fprintf(stderr, "padscope-kitsim: KITSIM_DEVICE_MODE must be 0..7 or unknown\n");
        return 2;
    }
    int period = kitsim::SerialKit::DefaultTouchPeriodMs;
    QByteArray link;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        // An option given as the last argument has no value and falls through to the usage error,
        // exit status 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--mode" && hasValue) {
            if (!parseMode(argv[++i], &mode)) {
                std::fprintf(stderr, "padscope-kitsim: --mode must be 0..7 or unknown\n");
                return 2;
            }
        } else if (arg == "--period" && hasValue) {
            bool ok = false;
            period = QByteArray(argv[++i]).toInt(&ok);
            if (!ok || period < 0 || period > 60000) {
                std::fprintf(stderr, "padscope-kitsim: --period must be 0..60000\n");
                return 2;
            }
        } else if (arg == "--link" && hasValue) {
            link = argv[++i];
        } else {
            usage(stderr);
            return 2;
        }
    }

    // Taken synchronously below, so that stopping happens on this thread and
    // never inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the kit is made, so any thread started after this inherits the mask. The
    // signals then stay pending for sigwait below instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kitsim::PtyKit kit(mode);
    kit.setTouchPeriod(period);
    QString error;
    if (!kit.start(&error)) {
        std::fprintf(stderr, "padscope-kitsim: no pseudo-terminal: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const QByteArray path = kit.path().toLocal8Bit();
    if (!link.isEmpty() && !makeLink(link, path))
        return 1;

    // The path goes out first and stdout is flushed, so a parent reading through a pipe gets it at
    // once.
    std::printf("%s\n", path.constData());
    if (!link.isEmpty())
        std::printf("link: %s -> %s\n", link.constData(), path.constData());
    std::printf("device mode %d, touch frame every %d ms; SIGINT or SIGTERM stops\n", mode, period);
    std::fflush(stdout);

    int received = 0;
    // sigwait returns 0 once a signal is taken and an error number otherwise, in which case the
    // loop just waits again.
    while (sigwait(&stopSignals, &received) != 0) {
    }
    // The link is removed only after the kit has stopped, and only when one was made.
    kit.stop();
    if (!link.isEmpty())
        removeLink(link, path);
    std::printf("stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
