// Label texts that change faster than the screen is worth repainting, held until the next frame.
#pragma once
#include <QString>

#include <vector>

namespace zel {

// Each text is current at once for whoever reads it; the labels showing them are given the changed ones at
// most once per frame, so a burst of reply lines costs one repaint instead of one per line.
class ScreenTexts {
public:
    explicit ScreenTexts(int count) : texts_(std::size_t(count)), pending_(std::size_t(count), false) {}

    // True when i was not pending yet, so a frame has to be asked for.
    bool set(int i, const QString& text);
    bool pending(int i) const { return pending_[std::size_t(i)]; }
    const QString& text(int i) const { return texts_[std::size_t(i)]; }
    // Forget a pending text: the label was given its text directly.
    void settle(int i, const QString& text);
    // The slots changed since the last call, in order, each once.
    std::vector<int> take_changed();

private:
    std::vector<QString> texts_;
    std::vector<bool> pending_;
    std::vector<int> order_;
};

} // namespace zel
