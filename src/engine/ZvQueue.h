#pragma once

// A circular queue of item numbers that hands out 1, 2, ... Size, 1, 2 ... and remembers the
// order they were issued in. Passes keep one for their logical buffers and one for their
// device buffers. When full, a new item pushes the oldest out.

#include <cstdint>
#include <deque>

class ZvQueue {
public:
    void Setup(int pNoOfBuffers);
    int NewItem();
    int NextItem() const;
    int Oldest() const;
    void Retire();
    int Latest() const;
    void* LatestObject() const;
    void setLatestObject(void* object);
    void* OldestObject() const;
    void setOldestObject(void* object);
    int Count() const { return static_cast<int>(items_.size()); }
    int Size() const { return size_; }
    // The pRelNo-th oldest item (1 = the oldest); 0 when there is none.
    int ItemNumber(int pRelNo) const;

private:
    struct Item {
        int number;
        void* object;
    };
    std::deque<Item> items_; // oldest first
    int size_ = 0;
    int lastIssued_ = 0;
};
