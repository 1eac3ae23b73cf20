#pragma once
// A list of pointers that keeps the order they joined in and lets any one of them go in
// constant time: each element knows its place in the list (the member `Slot` of its type), the
// one that goes leaves a hole, and the holes are filled in, the rest keeping their order, once
// they are half of the list. Walking it skips the holes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

template <class T, uint32_t T::*Slot>
class SlotList {
public:
    class iterator {
    public:
        iterator(T* const* at, T* const* end) : at_(at), end_(end) { skipHoles(); }
        T* operator*() const { return *at_; }
        iterator& operator++() {
            ++at_;
            skipHoles();
            return *this;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        void skipHoles() {
            while (at_ != end_ && !*at_) ++at_;
        }
        T* const* at_;
        T* const* end_;
    };
    iterator begin() const { return {items_.data(), items_.data() + items_.size()}; }
    iterator end() const { return {items_.data() + items_.size(), items_.data() + items_.size()}; }
    bool empty() const { return items_.size() == holes_; }
    size_t size() const { return items_.size() - holes_; }
    // The i-th element: at once without holes, else by a walk.
    T* at(size_t i) const {
        if (!holes_) return items_[i];
        for (T* t : *this)
            if (i-- == 0) return t;
        return nullptr;
    }

    void push_back(T* t) {
        t->*Slot = static_cast<uint32_t>(items_.size());
        items_.push_back(t);
    }
    void erase(T* t) {
        items_[t->*Slot] = nullptr;
        if (++holes_ * 2 > items_.size()) eraseWhere([](const T*) { return false; });
    }
    // Drops the elements that answer true, and the holes, in one pass.
    template <class Gone>
    void eraseWhere(Gone gone) {
        std::erase_if(items_, [&](const T* t) { return !t || gone(t); });
        for (size_t i = 0; i < items_.size(); ++i) items_[i]->*Slot = static_cast<uint32_t>(i);
        holes_ = 0;
    }
    // Takes the last element off (nullptr when it is empty).
    T* popBack() {
        while (!items_.empty()) {
            T* t = items_.back();
            items_.pop_back();
            if (t) return t;
            --holes_;
        }
        return nullptr;
    }

private:
    std::vector<T*> items_;
    uint32_t holes_ = 0;
};

}  // namespace tb
