/*
 * Outstanding numbers sit in a deque, oldest first, while the last number issued is kept apart
 * from it, so the count round the circle carries on even after every item has been retired.
 */
#include "engine/ZvQueue.h"

void ZvQueue::Setup(int pNoOfBuffers) {
    size_ = pNoOfBuffers > 0 ? pNoOfBuffers : 0;
    items_.clear();
    lastIssued_ = 0;
}

// With size 3, a last number of 2 gives 3, and 3 gives 3 % 3 + 1 = 1.
int ZvQueue::NextItem() const { return size_ == 0 ? 0 : lastIssued_ % size_ + 1; }

int ZvQueue::NewItem() {
    if (size_ == 0) return 0;
    lastIssued_ = NextItem();
    // The oldest goes first, its object pointer with it, so the count never passes the size.
    if (Count() == size_) items_.pop_front();
    items_.push_back({lastIssued_, nullptr});
    return lastIssued_;
}

int ZvQueue::Oldest() const { return items_.empty() ? 0 : items_.front().number; }

void ZvQueue::Retire() {
    if (!items_.empty()) items_.pop_front();
}

int ZvQueue::Latest() const { return items_.empty() ? 0 : items_.back().number; }

void* ZvQueue::LatestObject() const { return items_.empty() ? nullptr : items_.back().object; }

void ZvQueue::setLatestObject(void* object) {
    if (!items_.empty()) items_.back().object = object;
}

void* ZvQueue::OldestObject() const { return items_.empty() ? nullptr : items_.front().object; }

void ZvQueue::setOldestObject(void* object) {
    if (!items_.empty()) items_.front().object = object;
}

int ZvQueue::ItemNumber(int pRelNo) const {
    if (pRelNo < 1 || pRelNo > Count()) return 0;
    return items_[static_cast<std::size_t>(pRelNo - 1)].number;
}
