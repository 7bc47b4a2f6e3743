#pragma once

#include <QString>

// What the local settings dialog needs of the local record index and the disk-space monitor,
// which live in later areas: the local files area implements this and installs itself while it
// exists. Until one is installed the dialog sees no open local playback page, tests no drive
// and has no index to rebuild.
class KVLocalFilesBridge
{
public:
    virtual ~KVLocalFilesBridge() = default;

    static KVLocalFilesBridge* instance() { return s_instance; }
    static void setInstance(KVLocalFilesBridge* bridge) { s_instance = bridge; }
    // Installs the bridge to the local record index model and the disk-space monitor class for
    // the rest of the run; one line for the area that has both:
    // KVLocalFilesBridge::install<KVTreeModel, KVLocalDiskInfo>().
    template <typename TreeModel, typename DiskInfo> static void install();

    // The local playback page exists: the record folder must not change under it.
    virtual bool localPlaybackOpen() const = 0;
    // The free-space test of the disk-space monitor on the drive of path, against the limit
    // stored now; true when the drive is short of space.
    virtual bool checkDiskFree(const QString& path) = 0;
    // The record folder was saved: the local record index rebuilds its channel tree.
    virtual void recordVideoFilePathChange() = 0;

private:
    static inline KVLocalFilesBridge* s_instance = nullptr;
};

// The bridge over the index model's instance (its local-playback flag and its rebuild slot) and
// a disk-space monitor object made on the stack only for one test, as the monitor allows.
template <typename TreeModel, typename DiskInfo> class KVLocalFilesBridgeOf final : public KVLocalFilesBridge
{
public:
    bool localPlaybackOpen() const override { return TreeModel::instance()->m_localPlaybackOpen != 0; }
    bool checkDiskFree(const QString& path) override
    {
        DiskInfo probe;
        return probe.checkDiskFree(path);
    }
    void recordVideoFilePathChange() override { TreeModel::instance()->recordVideoFilePathChange(); }
};

template <typename TreeModel, typename DiskInfo> void KVLocalFilesBridge::install()
{
    static KVLocalFilesBridgeOf<TreeModel, DiskInfo> bridge;
    setInstance(&bridge);
}
