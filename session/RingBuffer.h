// The newest items up to a fixed count: a push beyond it drops the oldest, so memory stays
// bounded however long the panel runs.
#pragma once

#include <cstddef>
#include <deque>

template <class T> class RingBuffer {
public:
    explicit RingBuffer(std::size_t capacity) : capacity_(capacity) {}

    void Push(T item) {
        if (capacity_ == 0) return;
        if (items_.size() == capacity_) items_.pop_front();
        items_.push_back(std::move(item));
    }
    void PopOldest() {
        if (!items_.empty()) items_.pop_front();
    }

    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    // 0 is the oldest.
    const T& operator[](std::size_t index) const { return items_[index]; }
    const T& Oldest() const { return items_.front(); }
    const T& Newest() const { return items_.back(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::size_t capacity_;
    std::deque<T> items_;
};
