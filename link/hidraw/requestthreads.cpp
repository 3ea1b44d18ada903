/*
 * Keeps one request thread per device handle address and ties it to the identity of the node it
 * serves. identityOf() takes the filesystem, inode and device numbers from fstat() or stat(), so
 * an open descriptor and a path give values that can be compared. threadFor() first drops the
 * threads that have ended. It reuses an entry only when the identity matches. Otherwise it retires
 * the old thread and starts a new one.
 */
#include "link/hidraw/requestthreads.h"

#include <sys/stat.h>

namespace hidraw {

namespace {
NodeIdentity identityFrom(const struct stat& status)
{
    NodeIdentity identity;
    identity.fileSystem = status.st_dev;
    identity.inode = status.st_ino;
    identity.device = status.st_rdev;
    return identity;
}
}

std::optional<NodeIdentity> identityOf(int fd)
{
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

std::optional<NodeIdentity> identityOf(const char* path)
{
    struct stat status {};
    if (!path || ::stat(path, &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

RequestThreads::RequestThreads(int idleLifetimeMs)
    : idleLifetimeMs(idleLifetimeMs)
{
}

std::shared_ptr<RequestThread> RequestThreads::threadFor(const void* device, const NodeIdentity& node,
                                                         const std::function<int()>& openDescriptor)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = entries.begin(); it != entries.end();) {
        // Ended threads are pruned on each look-up, so nothing needs to tell this map when a
        // handle closes.
        if (it->second.thread->ended())
            it = entries.erase(it);
        else
            ++it;
    }
    auto found = entries.find(device);
    if (found != entries.end()) {
        if (found->second.node == node)
            return found->second.thread;
        found->second.thread->retire();
        entries.erase(found);
    }
    // openDescriptor() is called only when a new thread is needed. A negative descriptor makes
    // start() return null, no entry is kept, and the next call tries again.
    std::shared_ptr<RequestThread> thread = RequestThread::start(openDescriptor(), idleLifetimeMs);
    if (thread)
        entries.emplace(device, Entry{node, thread});
    return thread;
}

size_t RequestThreads::size() const
{
    std::lock_guard<std::mutex> lock(mutex);
    size_t alive = 0;
    for (const auto& entry : entries)
        alive += entry.second.thread->ended() ? 0 : 1;
    return alive;
}

}
