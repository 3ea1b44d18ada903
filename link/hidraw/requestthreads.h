#pragma once
// The request threads of the open devices, one per device handle, each with a
// descriptor of its own. hidapi does not say when it closes a handle, and the
// handle's address may come back for the next device opened, so a thread is
// kept only while it serves the same node: a bridge unplugged and plugged back
// onto the same /dev/hidrawN gets a new node (a new inode), and with it a new
// thread and descriptor. Threads that sat idle end by themselves and are
// dropped here on the next look-up, so closed handles leave nothing behind
// for longer than a thread's idle lifetime.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <unordered_map>

#include "link/hidraw/requestthread.h"

namespace hidraw {

// One instance of a device node (or any open file).
struct NodeIdentity
{
    dev_t fileSystem = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const NodeIdentity& other) const
    {
        return fileSystem == other.fileSystem && inode == other.inode && device == other.device;
    }
};
std::optional<NodeIdentity> identityOf(int fd);
std::optional<NodeIdentity> identityOf(const char* path);

class RequestThreads
{
public:
    explicit RequestThreads(int idleLifetimeMs = RequestThread::DefaultIdleLifetimeMs);

    // The thread for `device` while it serves `node`. A new one, on the
    // descriptor that openDescriptor() returns, when there is none, when the
    // one there has ended, or when it serves another node (the old one is
    // retired). Null when openDescriptor() fails or no thread can be started.
    std::shared_ptr<RequestThread> threadFor(const void* device, const NodeIdentity& node,
                                             const std::function<int()>& openDescriptor);

    // Devices with a thread that has not ended.
    size_t size() const;

private:
    struct Entry
    {
        NodeIdentity node;
        std::shared_ptr<RequestThread> thread;
    };
    const int idleLifetimeMs;
    mutable std::mutex mutex; // guards entries
    std::unordered_map<const void*, Entry> entries;
};

}
