/*
 * Keeps one map from channel to tile behind static functions, and offers it to other code through
 * a lookup object installed on registration.
 */
#include "liveview/previewregistry.h"

#include "devices/kvlivepreviewlookup.h"
#include "liveview/previewvideo.h"

#include <QMap>

namespace {

QMap<KVGroupChannel*, PreviewVideo*>& registry()
{
    // Made on first use, so the order in which global objects are constructed does not matter.
    static QMap<KVGroupChannel*, PreviewVideo*> previews;
    return previews;
}

// The distributor finds tiles through this while any channel is registered.
class RegistryLookup : public KVLivePreviewLookup
{
public:
    // Returns the tile as its base type, sparing callers the PreviewVideo class.
    KVLiveTile* findPreview(KVGroupChannel* channel) const override
    {
        return PreviewRegistry::findPreview(channel);
    }
};

void installLookup()
{
    static RegistryLookup lookup;
    // Runs on every registration, so a lookup replaced meanwhile is put back.
    if (KVLivePreviewLookup::instance() != &lookup)
        KVLivePreviewLookup::setInstance(&lookup);
}

} // namespace

PreviewVideo* PreviewRegistry::findPreview(KVGroupChannel* channel)
{
    return registry().value(channel, nullptr);
}

void PreviewRegistry::registerPreview(KVGroupChannel* channel, PreviewVideo* preview)
{
    installLookup();
    if (!registry().contains(channel))
        registry().insert(channel, preview);
}

void PreviewRegistry::unregisterPreview(KVGroupChannel* channel)
{
    registry().remove(channel);
}

int PreviewRegistry::count()
{
    return int(registry().size());
}
