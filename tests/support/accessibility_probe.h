// Listens to what widgets tell assistive tools, as a screen reader would, without a platform bridge.
#pragma once
#include "ui/readouts.h"

#include <QAccessible>
#include <QObject>
#include <QString>

#include <vector>

namespace zel::test {

// Stands in for the accessibility bridge of the widgets it is attached to (offscreen there is none, so Qt would
// count as never listening): says whether a tool listens and records every notice it is sent.
class AccessibilityProbe {
public:
    struct Notice {
        QObject* object;
        QString old_text;
        QString text;
    };

    bool listening = true;
    std::vector<Notice> notices;

    void attach(TextNotices& n) {
        n.listening = [this] { return listening; };
        n.send = [this](QAccessibleEvent* e) {
            Notice notice{e->object(), {}, {}};
            if (e->type() == QAccessible::TextUpdated) {
                const auto* t = static_cast<QAccessibleTextUpdateEvent*>(e);
                notice.old_text = t->textRemoved();
                notice.text = t->textInserted();
            }
            notices.push_back(notice);
        };
    }

    // The notices about o, in order.
    std::vector<Notice> about(const QObject* o) const {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.object == o) out.push_back(n);
        return out;
    }
};

} // namespace zel::test
