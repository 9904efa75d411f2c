// Label texts held until the next frame.
#include "ui/screen_texts.h"

namespace zel {

bool ScreenTexts::set(int i, const QString& text) {
    texts_[std::size_t(i)] = text;
    // The text is stored even when the slot is already pending, so later sets in one frame just
    // overwrite it; only the first set queues the slot.
    if (pending_[std::size_t(i)]) return false;
    pending_[std::size_t(i)] = true;
    order_.push_back(i);
    return true;
}

void ScreenTexts::settle(int i, const QString& text) {
    texts_[std::size_t(i)] = text;
    // The slot stays in order_, but take_changed skips it because pending is now false.
    pending_[std::size_t(i)] = false;
}

std::vector<int> ScreenTexts::take_changed() {
    std::vector<int> out;
    out.reserve(order_.size());
    for (int i : order_)
        if (pending_[std::size_t(i)]) {
            pending_[std::size_t(i)] = false;
            out.push_back(i);
        }
    order_.clear();
    return out;
}

} // namespace zel
