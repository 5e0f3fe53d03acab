// The four background indexes of the item store and the passes that build them.
//
// ItemStartIndex (marker list): per item its text start.
// LastDescendantIndex (int32 per item): the item's last descendant, 0 when it has none.
// ParentIndex (int32 per item): the parent, -1 for a top-level item.
// PreviousSiblingIndex / NextSiblingIndex (int32 per item): the nearest earlier / the next item
// with the same parent; -1 / 0 when there is none.
//
// A pass runs on a worker (the store's pool, or a thread of its own) over a snapshot of the
// buffer. At most one pass of each kind runs (its gate); a request that arrives meanwhile makes
// the running pass start over with the newest snapshot. A finished pass leaves its result in
// the shared slot together with the size and revision of the buffer it read; the main thread
// takes it over only while the buffer still has that size and revision. A buffer whose levels
// fall below 0, or rise by more than one from an item to the next, gets no tree index at all
// (its lookups keep searching).
#include "components/tree_box_items.h"

#include "components/tree_box_bytes.h"
#include "framework/core/event_receiver.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace tree_bytes;

namespace {
// What a pass reads: its own copy of the buffer and of everything needed to walk it.
struct ItemSnapshot {
    ByteBuffer bytes;
    ByteBuffer separator;
    int32_t itemCount = 0;
    int32_t recordLength = 0;
    int32_t size = 0;
    int32_t revision = 0;
};

enum class PassOutcome { Complete, StartOver, Invalid };

// How often (in items) a pass looks for a newer request.
constexpr int32_t kPendingLookInterval = 256;

// Walks the items in order, calling visit(item, text start, level). withLevels also checks
// the level rule.
template <class Visit>
PassOutcome WalkItems(const ItemSnapshot& snapshot, bool withLevels, const std::function<bool()>& interrupted,
                      Visit&& visit)
{
    const uint8_t* data = snapshot.bytes.data();
    const auto size = int64_t(snapshot.bytes.size());
    const auto separatorLength = int64_t(snapshot.separator.size());
    int64_t textStart = 0;
    int32_t previousLevel = -1;
    for (int32_t item = 0; item < snapshot.itemCount; ++item) {
        if (item % kPendingLookInterval == 0 && interrupted())
            return PassOutcome::StartOver;
        const int64_t separator = FindForward(data, size, snapshot.separator.data(), separatorLength, textStart);
        if (separator < 0 || separator + separatorLength + snapshot.recordLength > size)
            return PassOutcome::Invalid;
        const int32_t level = ReadInt32(data, size, separator + separatorLength, -1);
        if (withLevels && (level < 0 || level > previousLevel + 1))
            return PassOutcome::Invalid;
        visit(item, textStart, level);
        previousLevel = level;
        textStart = separator + separatorLength + snapshot.recordLength;
    }
    return PassOutcome::Complete;
}

PassOutcome BuildItemStartIndex(const ItemSnapshot& snapshot, const std::function<bool()>& interrupted, ByteBuffer& out)
{
    out.reserve(size_t(snapshot.itemCount) * kMarkerEntryLength + 2);
    const PassOutcome outcome =
        WalkItems(snapshot, false, interrupted, [&](int32_t, int64_t textStart, int32_t) { AppendMarkerEntry(out, int32_t(textStart)); });
    AppendMarker(out);
    return outcome;
}

PassOutcome BuildLastDescendantIndex(const ItemSnapshot& snapshot, const std::function<bool()>& interrupted,
                                     ByteBuffer& out)
{
    out.assign(size_t(snapshot.itemCount) * 4, 0);
    std::vector<int32_t> stack; // per level: the last item seen at that level
    int32_t previousLevel = -1;
    // Items on the stack from `from` up to the previous level end their subtrees at the item on top.
    auto closeLevels = [&](int32_t from) {
        for (int32_t k = from; k < previousLevel; ++k)
            WriteInt32(out, 4 * int64_t(stack[size_t(k)]), stack[size_t(previousLevel)]);
    };
    const PassOutcome outcome = WalkItems(snapshot, true, interrupted, [&](int32_t item, int64_t, int32_t level) {
        if (int32_t(stack.size()) < level + 1)
            stack.push_back(-1);
        if (level < previousLevel)
            closeLevels(level);
        stack[size_t(level)] = item;
        previousLevel = level;
    });
    if (outcome == PassOutcome::Complete && previousLevel > 0)
        closeLevels(0);
    return outcome;
}

PassOutcome BuildParentIndex(const ItemSnapshot& snapshot, const std::function<bool()>& interrupted, ByteBuffer& out)
{
    out.reserve(size_t(snapshot.itemCount) * 4);
    std::vector<int32_t> stack{-1}; // stack[v + 1]: the last item of level v
    return WalkItems(snapshot, true, interrupted, [&](int32_t item, int64_t, int32_t level) {
        if (int32_t(stack.size()) < level + 2)
            stack.push_back(-1);
        stack[size_t(level + 1)] = item;
        AppendInt32(out, stack[size_t(level)]);
    });
}

PassOutcome BuildSiblingIndexes(const ItemSnapshot& snapshot, const std::function<bool()>& interrupted,
                                ByteBuffer& previous, ByteBuffer& next)
{
    previous.reserve(size_t(snapshot.itemCount) * 4);
    std::vector<int32_t> stack{-1}; // stack[v]: the last item of level v under the current parent
    int32_t previousLevel = -1;
    const PassOutcome outcome = WalkItems(snapshot, true, interrupted, [&](int32_t item, int64_t, int32_t level) {
        if (level < previousLevel) {
            for (int32_t k = level + 1; k <= previousLevel; ++k)
                stack[size_t(k)] = -1;
        } else if (int32_t(stack.size()) < level + 1) {
            stack.push_back(-1);
        }
        AppendInt32(previous, stack[size_t(level)]);
        stack[size_t(level)] = item;
        previousLevel = level;
    });
    if (outcome != PassOutcome::Complete)
        return outcome;
    next.assign(size_t(snapshot.itemCount) * 4, 0);
    for (int32_t item = 0; item < snapshot.itemCount; ++item) {
        if (item % kPendingLookInterval == 0 && interrupted())
            return PassOutcome::StartOver;
        const int32_t earlier = ReadInt32(previous, 4 * int64_t(item), -1);
        if (earlier != -1)
            WriteInt32(next, 4 * int64_t(earlier), item);
    }
    return PassOutcome::Complete;
}

PassOutcome BuildIndex(IndexKind kind, const ItemSnapshot& snapshot, const std::function<bool()>& interrupted,
                       ByteBuffer& first, ByteBuffer& second)
{
    switch (kind) {
    case IndexKind::ItemStart:
        return BuildItemStartIndex(snapshot, interrupted, first);
    case IndexKind::LastDescendant:
        return BuildLastDescendantIndex(snapshot, interrupted, first);
    case IndexKind::Parent:
        return BuildParentIndex(snapshot, interrupted, first);
    case IndexKind::Siblings:
        return BuildSiblingIndexes(snapshot, interrupted, first, second);
    }
    return PassOutcome::Invalid;
}

constexpr IndexKind kAllKinds[] = {IndexKind::ItemStart, IndexKind::LastDescendant, IndexKind::Parent,
                                   IndexKind::Siblings};
size_t SlotOf(IndexKind kind) { return size_t(kind) - 1; }
} // namespace

// Shared between the main thread and the passes; everything but the thread list is guarded by lock.
struct TreeIndexWorkers {
    struct Finished {
        bool ready = false;
        int32_t size = -1;
        int32_t revision = -1;
        ByteBuffer first;
        ByteBuffer second;
    };
    struct PassThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    std::mutex lock;
    std::shared_ptr<const ItemSnapshot> latest; // the newest buffer a pass was asked for
    Finished finished[4];
    std::atomic<bool> anyFinished{false};
    std::atomic<bool> stopping{false};
    std::vector<PassThread> threads; // main thread only

    std::shared_ptr<const ItemSnapshot> Latest()
    {
        std::lock_guard guard(lock);
        return latest;
    }
    void Post(std::shared_ptr<const ItemSnapshot> snapshot)
    {
        std::lock_guard guard(lock);
        latest = std::move(snapshot);
    }
    void Publish(IndexKind kind, const ItemSnapshot& snapshot, ByteBuffer first, ByteBuffer second)
    {
        std::lock_guard guard(lock);
        Finished& slot = finished[SlotOf(kind)];
        slot = {true, snapshot.size, snapshot.revision, std::move(first), std::move(second)};
        anyFinished = true;
    }

    // One run of a pass, starting over while newer requests come in.
    void RunPass(IndexKind kind, ChengFengDuiLieWeiYiLei& gate)
    {
        const std::function<bool()> interrupted = [&] { return stopping.load() || gate.TakePendingRequest(); };
        for (;;) {
            if (stopping)
                return;
            const std::shared_ptr<const ItemSnapshot> snapshot = Latest();
            if (!snapshot || snapshot->bytes.empty())
                return;
            ByteBuffer first;
            ByteBuffer second;
            const PassOutcome outcome = BuildIndex(kind, *snapshot, interrupted, first, second);
            if (outcome == PassOutcome::StartOver)
                continue;
            if (outcome == PassOutcome::Complete)
                Publish(kind, *snapshot, std::move(first), std::move(second));
            return;
        }
    }

    void JoinFinishedThreads()
    {
        for (auto at = threads.begin(); at != threads.end();) {
            if (at->finished->load()) {
                at->thread.join();
                at = threads.erase(at);
            } else {
                ++at;
            }
        }
    }
    void JoinAllThreads()
    {
        for (PassThread& pass : threads)
            pass.thread.join();
        threads.clear();
    }
};

// ---- Life of the store

TreeIndexWorkersHolder::TreeIndexWorkersHolder() : workers(std::make_unique<TreeIndexWorkers>()) {}
TreeIndexWorkersHolder::TreeIndexWorkersHolder(const TreeIndexWorkersHolder&) : TreeIndexWorkersHolder() {}
TreeIndexWorkersHolder::~TreeIndexWorkersHolder() = default;

TreeItemStore::TreeItemStore() = default;
TreeItemStore::TreeItemStore(const TreeItemStore&) = default;
TreeItemStore& TreeItemStore::operator=(const TreeItemStore&) = default;

TreeItemStore::~TreeItemStore() { StopIndexPasses(); }

void TreeItemStore::StopIndexPasses()
{
    TreeIndexWorkers& workers = *indexWorkers;
    workers.stopping = true;
    threadPool.StopThreadPoolWorkers();
    workers.JoinAllThreads();
    workers.stopping = false;
}

void TreeItemStore::WaitForIndexPasses()
{
    indexWorkers->JoinAllThreads();
    // Waiting tasks first: a task leaves the queue and counts as running in one step.
    while (threadPool.GetWorkerLimit() > 0 && (threadPool.GetWaitingTasks() > 0 || threadPool.GetRunningTasks() > 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AdoptFinishedIndexes();
}

void TreeItemStore::ResetIndexes()
{
    for (IndexKind kind : kAllKinds) {
        TreeIndexPass& pass = PassOf(kind);
        pass.done = 0;
        pass.restart = 0;
        pass.sizeSnapshot = -1;
        pass.revisionSnapshot = -1;
    }
    for (ByteBuffer* index : {&ItemStartIndex, &ParentIndex, &PreviousSiblingIndex, &NextSiblingIndex, &LastDescendantIndex})
        ByteBuffer().swap(*index);
}

// ---- Reading the indexes

TreeIndexPass& TreeItemStore::PassOf(IndexKind kind)
{
    switch (kind) {
    case IndexKind::ItemStart:
        return ItemStartIndexPass;
    case IndexKind::LastDescendant:
        return LastDescendantIndexPass;
    case IndexKind::Parent:
        return ParentIndexPass;
    case IndexKind::Siblings:
        break;
    }
    return SiblingIndexPass;
}

void TreeItemStore::AdoptFinishedIndexes()
{
    TreeIndexWorkers& workers = *indexWorkers;
    if (!workers.anyFinished.load())
        return;
    std::lock_guard guard(workers.lock);
    workers.anyFinished = false;
    for (IndexKind kind : kAllKinds) {
        TreeIndexWorkers::Finished& slot = workers.finished[SlotOf(kind)];
        if (!slot.ready)
            continue;
        slot.ready = false;
        TreeIndexPass& pass = PassOf(kind);
        if (slot.size != pass.sizeSnapshot || slot.revision != pass.revisionSnapshot)
            continue; // built for a buffer this store no longer holds
        switch (kind) {
        case IndexKind::ItemStart:
            ItemStartIndex = std::move(slot.first);
            break;
        case IndexKind::LastDescendant:
            LastDescendantIndex = std::move(slot.first);
            break;
        case IndexKind::Parent:
            ParentIndex = std::move(slot.first);
            break;
        case IndexKind::Siblings:
            PreviousSiblingIndex = std::move(slot.first);
            NextSiblingIndex = std::move(slot.second);
            break;
        }
        pass.done = 1;
        pass.restart = 0;
    }
}

bool TreeItemStore::IndexComplete(IndexKind kind)
{
    AdoptFinishedIndexes();
    const TreeIndexPass& pass = PassOf(kind);
    return pass.done == 1 && pass.sizeSnapshot == int32_t(ItemBuffer.size()) && pass.revisionSnapshot == bufferRevision;
}

bool TreeItemStore::IsItemIndexComplete() { return IndexComplete(IndexKind::ItemStart); }
bool TreeItemStore::IsParentIndexComplete() { return IndexComplete(IndexKind::Parent); }
bool TreeItemStore::IsSiblingIndexComplete() { return IndexComplete(IndexKind::Siblings); }
bool TreeItemStore::IsLastDescendantIndexComplete() { return IndexComplete(IndexKind::LastDescendant); }

int32_t TreeItemStore::GetItemStartOffset(int32_t item) const
{
    if (item < 0 || item > ItemsInStore() - 1)
        return -1;
    return MarkerElement(ItemStartIndex, item, 0);
}

int32_t TreeItemStore::GetParentIndex(int32_t item) const
{
    if (item < 0 || item > ItemsInStore() - 1)
        return -1;
    return ReadInt32(ParentIndex, 4 * int64_t(item), 0);
}

int32_t TreeItemStore::ItemIndexAtOffset(int32_t offset, int32_t fromItem, bool backwards)
{
    // Text starts rise strictly from item to item, so the list is searched by halves.
    const int32_t itemCount = ItemsInStore();
    const int64_t count = std::min<int64_t>(MarkerElementCount(ItemStartIndex), itemCount);
    int64_t low = 0;
    int64_t high = count;
    while (low < high) {
        const int64_t middle = (low + high) / 2;
        if (MarkerElement(ItemStartIndex, middle, INT32_MAX) < offset)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= count || MarkerElement(ItemStartIndex, low, -1) != offset)
        return itemCount;
    // Only matches on the searched side of fromItem count, as a search from there would find.
    if (fromItem >= 0 && (backwards ? low > fromItem : low < fromItem))
        return itemCount;
    return int32_t(low);
}

// ---- Starting passes

void TreeItemStore::BindPoolTask()
{
    BindHandler(threadPool.TaskDequeued, [this](ChengFengXianChengChiLei& sender, int32_t kind, int32_t, int32_t,
                                                const CWString&, const CWString&, const CWString&) {
        return RunIndexTask(sender, kind);
    });
}

int32_t TreeItemStore::StartItemIndexing()
{
    AdoptFinishedIndexes();
    if (!threadPool.TaskDequeued.IsBound())
        BindPoolTask(); // a copy's pool starts unbound
    const int32_t limit = threadPool.GetWorkerLimit();
    if (UseThreadPool != 0 && limit == 0)
        threadPool.SetThreadPoolWorkers(4);
    else if (UseThreadPool == 0 && limit != 0)
        threadPool.SetThreadPoolWorkers(0);
    indexWorkers->JoinFinishedThreads();

    const auto size = int32_t(ItemBuffer.size());
    bool posted = false;
    for (IndexKind kind : kAllKinds) {
        TreeIndexPass& pass = PassOf(kind);
        if (pass.sizeSnapshot == size && pass.revisionSnapshot == bufferRevision)
            continue;
        pass.done = 0;
        pass.restart = 1;
        pass.sizeSnapshot = size;
        pass.revisionSnapshot = bufferRevision;
        if (size == 0)
            continue; // nothing to index; the next buffer starts the pass again
        if (!posted) {
            auto snapshot = std::make_shared<ItemSnapshot>();
            snapshot->bytes = ItemBuffer;
            snapshot->separator = ItemSeparator;
            snapshot->itemCount = ItemsInStore();
            snapshot->recordLength = RecordLength;
            snapshot->size = size;
            snapshot->revision = bufferRevision;
            indexWorkers->Post(std::move(snapshot));
            posted = true;
        }
        StartIndexPass(kind);
    }
    return 1;
}

void TreeItemStore::StartIndexPass(IndexKind kind)
{
    if (UseThreadPool != 0 && threadPool.GetWorkerLimit() != 0) {
        threadPool.AddThreadPoolTask(int32_t(kind), 0, 0, u"", u"", u"");
        return;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, kind, finished] {
        RunIndexPass(kind);
        finished->store(true);
    });
    indexWorkers->threads.push_back({std::move(thread), std::move(finished)});
}

int32_t TreeItemStore::RunIndexTask(ChengFengXianChengChiLei& sender, int32_t kind)
{
    if (&sender != &threadPool || kind < 1 || kind > 4)
        return 0;
    RunIndexPass(IndexKind(kind));
    return 0;
}

void TreeItemStore::RunIndexPass(IndexKind kind)
{
    ChengFengDuiLieWeiYiLei& gate = PassOf(kind).gate;
    UniqueQueueHold hold(gate);
    if (!hold.Entered())
        return; // the running pass starts over for the newest buffer
    do {
        indexWorkers->RunPass(kind, gate);
    } while (hold.FinishRun());
}
